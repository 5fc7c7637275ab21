#include "support/velmarin_capture.h"

namespace velmarin::testing {

namespace {

std::vector<std::string> helper_command(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{VELMARIN_CAPTURE_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace

Finished run_helper(const XServer& server, const std::vector<std::string>& arguments, const EnvironmentChanges& extra) {
  EnvironmentChanges environment = server.environment();
  for (const auto& [name, value] : extra) environment[name] = value;
  return run_program(helper_command(arguments), environment);
}

Finished run_helper_without_display(const std::vector<std::string>& arguments) {
  return run_program(helper_command(arguments),
                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"XAUTHORITY", std::nullopt}});
}

}  // namespace velmarin::testing
