#pragma once
// A private pulseaudio daemon for tests: its own runtime folder, home and
// socket, a null sink, and the sources a test asks for. PULSE_SERVER points
// the client library at it while the object lives.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace velmarin::testing {

class PulseServer {
 public:
  // `modules`: extra configuration lines (load-module ..., set-default-source ...).
  explicit PulseServer(const std::vector<std::string>& lines) {
    char pattern[] = "/tmp/velmarin-pulse-XXXXXX";
    root_ = ::mkdtemp(pattern);
    std::filesystem::create_directories(root_ / "run");
    std::filesystem::create_directories(root_ / "home");
    socket_ = root_ / "run" / "native";
    {
      std::ofstream config(root_ / "default.pa");
      config << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_.string() << "\n";
      config << "load-module module-null-sink sink_name=speakers\n";
      for (const std::string& line : lines) config << line << "\n";
    }
    std::string runtime = "XDG_RUNTIME_DIR=" + (root_ / "run").string();
    std::string home = "HOME=" + (root_ / "home").string();
    std::vector<std::string> env_text = {runtime, home, "PATH=/usr/bin:/bin"};
    std::vector<char*> env;
    for (auto& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string config_path = (root_ / "default.pa").string();
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--system=false",
                                     "--disallow-exit",
                                     "--use-pid-file=no",
                                     "--log-target=stderr",
                                     "-F",
                                     config_path};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string log_path = (root_ / "log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The daemon never outlives the test, even one that crashes.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      int log_fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int null_fd = ::open("/dev/null", O_RDWR);
      ::dup2(null_fd, STDIN_FILENO);
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(log_fd, STDERR_FILENO);
      ::execvpe("pulseaudio", argv.data(), env.data());
      ::_exit(127);
    }
    started_ = pid_ > 0;
    ::setenv("PULSE_SERVER", ("unix:" + socket_.string()).c_str(), 1);
    for (int i = 0; started_ && i < 200 && !std::filesystem::exists(socket_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ready_ = std::filesystem::exists(socket_);
  }

  ~PulseServer() {
    ::unsetenv("PULSE_SERVER");
    if (started_) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  bool ready() const { return ready_; }
  // A paused server accepts connections and never answers them, like a
  // sound server that hangs.
  void pause() { ::kill(pid_, SIGSTOP); }
  void resume() { ::kill(pid_, SIGCONT); }
  std::string log() const {
    std::ifstream in(root_ / "log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path socket_;
  pid_t pid_ = 0;
  bool started_ = false;
  bool ready_ = false;
};

// Configuration lines for the usual cases.
inline std::vector<std::string> sine_microphone(int rate = 48000) {
  return {"load-module module-sine-source source_name=mic frequency=440 rate=" + std::to_string(rate),
          "set-default-source mic"};
}
inline std::vector<std::string> silent_microphone() {
  return {"load-module module-null-source source_name=quiet channels=2 rate=44100", "set-default-source quiet"};
}
inline std::vector<std::string> only_a_monitor() { return {"set-default-source speakers.monitor"}; }

}  // namespace velmarin::testing
