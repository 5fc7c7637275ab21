#pragma once
// Child processes for the tests: the helper under test, Xvfb, openbox and
// the X11 fixture.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmarin::testing {

// Environment changes for a child: a value sets the variable, nothing
// removes it. Everything else is inherited.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

struct Finished {
  int exit_status = -1;  // -1 when ended by a signal
  std::string out;
  std::string err;
};

// Runs a program to its end and collects both of its outputs.
Finished run_program(const std::vector<std::string>& argv, const EnvironmentChanges& environment);

// A process that runs while the test needs it; terminated and reaped on
// destruction. Its standard output can be read line by line.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const EnvironmentChanges& environment, bool pipe_stdout);
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of standard output, without its line feed; nothing at its
  // end or when the time runs out.
  std::optional<std::string> read_line(std::chrono::milliseconds time_limit);
  bool running();

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;
};

}  // namespace velmarin::testing
