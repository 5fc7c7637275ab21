#pragma once
// What a start of velmarin-desktop asks for: its command line, the actions
// a launcher or a keyboard setting can ask the running app for, and what a
// start with nothing to do opens. No GTK here, so the rules are tested on
// plain values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velmarin::shell {

// An action a start can ask for (`--action NAME`), also offered as a
// desktop action of the app's menu entry and bound as a global shortcut.
struct DesktopAction {
  std::string name;         // "quick-capture": the command line's, the entry's and the portal's id
  std::string description;  // "Quick Capture"
  std::string tray_id;      // the tray entry whose action it runs
};

// In the tray menu's order.
const std::vector<DesktopAction>& desktop_actions();
const DesktopAction* find_desktop_action(std::string_view name);
const DesktopAction* find_desktop_action_for_tray(std::string_view tray_id);

struct StartOptions {
  bool minimized = false;             // the login entry's start: the tray only
  bool help = false;                  // "--help": the usage text, and nothing starts
  bool version = false;               // "--version": the version, and nothing starts
  std::optional<std::string> action;  // a name of desktop_actions()
  std::vector<std::string> links;     // everything else: velmarin:// links
};

// Reads the arguments after the program's name: "--minimized",
// "--action NAME" (or "--action=NAME"), "--help", "--version" and links.
// An unknown option or action, or a link longer than deep links may be,
// fails with the text the user sees.
Result<StartOptions> parse_start_options(const std::vector<std::string>& arguments);

// The command line's usage text.
std::string start_usage();

// What "--version" prints.
std::string version_text();

// Whether a start that asks for no action and hands no links opens the
// main window. A second start is the user launching the app again: it
// shows the window. A first start shows it only where no tray host would
// show the icon, since there is nothing else to see; the login entry's
// "--minimized" keeps every start in the tray.
bool opens_main_window(const StartOptions& options, bool first_start, bool tray_host);

}  // namespace velmarin::shell
