#include "support/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "support/eventually.h"

extern char** environ;

namespace velmarin::testing {

namespace {

using namespace std::chrono_literals;

std::vector<std::string> child_environment(const ChildOptions& options) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; options.inherit_environment && *entry != nullptr; ++entry) {
    std::string text = *entry;
    auto equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : options.environment) {
    if (value)
      merged[name] = *value;
    else
      merged.erase(name);
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

// The program's file: a name without a slash is looked up in the child's
// PATH, found before the fork because the child may only exec.
std::string program_file(const std::string& program, const std::vector<std::string>& environment) {
  if (program.find('/') != std::string::npos) return program;
  std::string search = "/usr/bin:/bin";
  for (const std::string& entry : environment) {
    if (entry.starts_with("PATH=")) search = entry.substr(5);
  }
  for (std::size_t start = 0; start <= search.size();) {
    std::size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    const std::filesystem::path candidate = std::filesystem::path(search.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  throw std::runtime_error("cannot find " + program);
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {ends[0], ends[1]};
}

int open_or_throw(const char* file, int flags) {
  const int fd = ::open(file, flags | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::runtime_error(std::string("cannot open ") + file + ": " + std::generic_category().message(errno));
  return fd;
}

// Starts `argv` with the given descriptors as its standard output and
// error. Everything the child needs is made before the fork: after it, the
// child only calls what is safe in a copy of a threaded process.
pid_t spawn(const std::vector<std::string>& argv, const ChildOptions& options, int stdout_fd, int stderr_fd) {
  std::vector<std::string> env = child_environment(options);
  const std::string file = program_file(argv.at(0), env);
  std::vector<std::string> args = argv;
  auto arg_pointers = pointers(args);
  auto env_pointers = pointers(env);
  const int null_fd = open_or_throw("/dev/null", O_RDWR);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(stdout_fd >= 0 ? stdout_fd : null_fd, STDOUT_FILENO);
    if (stderr_fd >= 0 || !options.keep_stderr) ::dup2(stderr_fd >= 0 ? stderr_fd : null_fd, STDERR_FILENO);
    ::execve(file.c_str(), arg_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  ::close(null_fd);
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::generic_category().message(errno));
  return pid;
}

int exit_status_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

int wait_exit_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return exit_status_of(status);
}

}  // namespace

Finished run_program(const std::vector<std::string>& argv, const EnvironmentChanges& environment) {
  Pipe out = make_pipe();
  Pipe err = make_pipe();
  const pid_t pid = spawn(argv, {.environment = environment}, out.write, err.write);
  ::close(out.write);
  ::close(err.write);
  Finished finished;
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&finished.out, &finished.err};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  finished.exit_status = wait_exit_status(pid);
  return finished;
}

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (options.output_file) {
    const int output_fd = open_or_throw(options.output_file->c_str(), O_WRONLY | O_CREAT | O_APPEND);
    pid_ = spawn(argv, options, output_fd, output_fd);
    ::close(output_fd);
    return;
  }
  const int stderr_fd =
      options.stderr_file ? open_or_throw(options.stderr_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC) : -1;
  if (options.pipe_stdout) {
    Pipe out = make_pipe();
    pid_ = spawn(argv, options, out.write, stderr_fd);
    ::close(out.write);
    stdout_fd_ = out.read;
  } else {
    pid_ = spawn(argv, options, -1, stderr_fd);
  }
  if (stderr_fd >= 0) ::close(stderr_fd);
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), status_(other.status_), stdout_fd_(other.stdout_fd_), pending_(std::move(other.pending_)) {
  other.pid_ = -1;
  other.stdout_fd_ = -1;
}

Child::~Child() {
  if (pid_ > 0 && !ended()) {
    ::kill(pid_, SIGTERM);
    // A paused child must run again to handle it.
    ::kill(pid_, SIGCONT);
    // Xvfb and pulseaudio clean up their sockets on SIGTERM; one that hangs
    // must not hang the test run.
    if (!wait(10s)) {
      ::kill(pid_, SIGKILL);
      wait_exit_status(pid_);
    }
  }
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

bool Child::ended() {
  if (status_) return true;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  status_ = exit_status_of(status);
  return true;
}

bool Child::running() { return pid_ > 0 && !ended(); }

void Child::signal(int signal) const {
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

std::optional<int> Child::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  eventually([&] { return ended(); }, limit);
  return status_;
}

std::optional<int> Child::terminate() {
  signal(SIGTERM);
  return wait(kSafetyNet);
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  while (true) {
    if (auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || stdout_fd_ < 0) return std::nullopt;
    pollfd fd{stdout_fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t count = ::read(stdout_fd_, buffer, sizeof buffer);
    if (count <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(count));
  }
}

std::vector<pid_t> running_children(pid_t parent, std::string_view name) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold spaces and parentheses.
    const auto name_start = line.find('(');
    const auto name_end = line.rfind(')');
    if (name_start == std::string::npos || name_end == std::string::npos) continue;
    std::istringstream rest(line.substr(name_end + 2));
    char state = 0;
    pid_t parent_id = 0;
    rest >> state >> parent_id;
    const std::string_view process_name(line.data() + name_start + 1, name_end - name_start - 1);
    if (parent_id == parent && state != 'Z' && process_name.starts_with(name)) {
      found.push_back(static_cast<pid_t>(std::stoi(line)));
    }
  }
  return found;
}

}  // namespace velmarin::testing
