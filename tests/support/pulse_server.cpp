#include "support/pulse_server.h"

#include <fstream>
#include <iterator>

#include "support/eventually.h"

namespace velmarin::testing {

PulseServer::PulseServer(const std::vector<std::string>& lines) {
  const std::filesystem::path root = root_.path();
  std::filesystem::create_directories(root / "run");
  std::filesystem::create_directories(root / "home");
  const std::filesystem::path socket = root / "run" / "native";
  {
    std::ofstream config(root / "default.pa");
    config << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket.string() << "\n";
    config << "load-module module-null-sink sink_name=speakers\n";
    for (const std::string& line : lines) config << line << "\n";
  }
  daemon_.emplace(std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                           "--system=false", "--disallow-exit", "--use-pid-file=no",
                                           "--log-target=stderr", "-F", (root / "default.pa").string()},
                  ChildOptions{.environment = {{"XDG_RUNTIME_DIR", (root / "run").string()},
                                               {"HOME", (root / "home").string()},
                                               {"PATH", "/usr/bin:/bin"}},
                               .inherit_environment = false,
                               .stderr_file = root / "log"});
  environment_.set("PULSE_SERVER", "unix:" + socket.string());
  ready_ = eventually([&] { return std::filesystem::exists(socket); });
}

std::string PulseServer::log() const {
  std::ifstream in(root_.path() / "log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> sine_microphone(int rate) {
  return {"load-module module-sine-source source_name=mic frequency=440 rate=" + std::to_string(rate),
          "set-default-source mic"};
}

std::vector<std::string> silent_microphone() {
  return {"load-module module-null-source source_name=quiet channels=2 rate=44100", "set-default-source quiet"};
}

std::vector<std::string> only_a_monitor() { return {"set-default-source speakers.monitor"}; }

}  // namespace velmarin::testing
