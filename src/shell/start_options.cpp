#include "shell/start_options.h"

#include "core/constants.h"
#include "shell/deep_links.h"

namespace velmarin::shell {

const std::vector<DesktopAction>& desktop_actions() {
  static const std::vector<DesktopAction> actions = {
      {"open", "Open Velmarin", "open_main"},
      {"quick-capture", "Quick Capture", "capture"},
      {"save-selection", "Save Selection", "save_selection"},
      {"ask-ai", "Ask AI", "ask"},
      {"toggle-meeting", "Start/Stop Meeting", "meeting"},
      // Where no tray shows the icon (GNOME without an extension), the
      // entry's menu and the command line are the only ways to end the app.
      {"quit", "Quit Velmarin", "quit"},
  };
  return actions;
}

const DesktopAction* find_desktop_action(std::string_view name) {
  for (const auto& action : desktop_actions()) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

const DesktopAction* find_desktop_action_for_tray(std::string_view tray_id) {
  for (const auto& action : desktop_actions()) {
    if (action.tray_id == tray_id) return &action;
  }
  return nullptr;
}

std::string start_usage() {
  std::string names;
  for (const auto& action : desktop_actions()) names += (names.empty() ? "" : ", ") + action.name;
  return "usage: velmarin-desktop [--minimized] [--action NAME] [velmarin://LINK...]\n"
         "       velmarin-desktop --help | --version\n"
         "  NAME is one of: " +
         names;
}

std::string version_text() { return "velmarin-desktop " + std::string(kVersion); }

Result<StartOptions> parse_start_options(const std::vector<std::string>& arguments) {
  StartOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--minimized") {
      options.minimized = true;
      continue;
    }
    if (argument == "--help" || argument == "--version") {
      (argument == "--help" ? options.help : options.version) = true;
      continue;
    }
    std::optional<std::string> action;
    if (argument == "--action") {
      if (i + 1 == arguments.size()) return fail("--action needs the name of an action");
      action = arguments[++i];
    } else if (argument.starts_with("--action=")) {
      action = std::string(argument.substr(9));
    } else if (argument.starts_with("-")) {
      return fail("Unknown option " + std::string(argument));
    } else {
      // Refused here, before it travels: the running app would read a
      // huge one whole on its main thread only to refuse it there.
      if (argument.size() > kDeepLinkLimit) {
        return fail("A link of " + std::to_string(argument.size()) + " bytes is longer than the limit of " +
                    std::to_string(kDeepLinkLimit));
      }
      options.links.emplace_back(argument);
      continue;
    }
    if (!find_desktop_action(*action)) return fail("Unknown action \"" + *action + "\"");
    if (options.action) return fail("Only one --action at a time");
    options.action = std::move(action);
  }
  return options;
}

bool opens_main_window(const StartOptions& options, bool first_start, bool tray_host) {
  if (options.action || !options.links.empty() || options.minimized) return false;
  return !first_start || !tray_host;
}

}  // namespace velmarin::shell
