#pragma once
// Child processes of the tests (the programs under test, fake servers, Xvfb,
// openbox, pulseaudio): the one place that starts, reads and ends them.
//
// A child is asked to end with its owner, and also when the thread that
// started it ends (a test that crashes leaves no server behind): start
// children from the test's own thread.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_environment.h"

namespace velmarin::testing {

struct ChildOptions {
  // Applied on top of this process's environment, or on top of nothing
  // when `inherit_environment` is false.
  EnvironmentChanges environment;
  bool inherit_environment = true;
  // Standard output goes to a pipe that `read_line` reads; otherwise it is
  // discarded.
  bool pipe_stdout = false;
  // Where standard error goes: a file, the test's own standard error, or
  // (neither given) nowhere.
  std::optional<std::filesystem::path> stderr_file;
  bool keep_stderr = false;
  // Both outputs appended to one file, in the order written (a program's
  // log as a user would see it); overrides the two choices above.
  std::optional<std::filesystem::path> output_file;
};

struct Finished {
  int exit_status = -1;  // -1 when ended by a signal
  std::string out;
  std::string err;
};

// Runs a program to its end and collects both of its outputs.
Finished run_program(const std::vector<std::string>& argv, const EnvironmentChanges& environment);

// The running (not yet reaped ones left out) children of `parent` whose
// name (the kernel's, cut to 15 bytes) begins with `name`, by process id.
std::vector<pid_t> running_children(pid_t parent, std::string_view name);

// A process that runs while the test needs it. The destructor asks it to
// end (SIGTERM), kills it when it has not ended after ten seconds, and
// reaps it.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const ChildOptions& options);
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of standard output, without its line feed; nothing at its
  // end or when the time runs out.
  std::optional<std::string> read_line(std::chrono::milliseconds time_limit);
  bool running();
  // Sends `signal` (SIGSTOP and SIGCONT pause and resume a server).
  void signal(int signal) const;
  // The exit status once the process has ended (-1 when a signal ended
  // it); nothing when it still runs after `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);
  // Asks the process to end and waits for it, with the safety net as the
  // limit (the destructor kills one that is still running).
  std::optional<int> terminate();

 private:
  // Collects the exit status once the process has ended, without waiting.
  bool ended();

  pid_t pid_ = -1;
  std::optional<int> status_;
  int stdout_fd_ = -1;
  std::string pending_;
};

}  // namespace velmarin::testing
