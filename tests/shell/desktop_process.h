#pragma once
// velmarin-desktop run as the user runs it, for the process tests: its own
// HOME with a prepared store, both outputs in one log file, and its exit
// status.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmarin::shell::testing {

class DesktopProcess {
 public:
  // Starts `argv` with the test's environment plus `environment` (a value
  // sets, none removes), stdout and stderr appended to `log`.
  DesktopProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::optional<std::string>>& environment,
                 const std::filesystem::path& log);
  ~DesktopProcess();
  DesktopProcess(const DesktopProcess&) = delete;
  DesktopProcess& operator=(const DesktopProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;
  // The exit status once it has ended (-1 for a signal), none when it still
  // runs after `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The whole text of a file, empty when it does not exist.
std::string read_file(const std::filesystem::path& file);

}  // namespace velmarin::shell::testing
