#pragma once
// The session bus as the process tests see it: name owners, the tests' own
// StatusNotifierWatcher (where the desktop's tray registers), the tray's
// exported menu, and the desktop's text service. Calls run the test's
// GLib loop while they wait, so the watcher can answer.

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmarin::shell::testing {

GDBusConnection* session_bus();

// Runs the default main context until `condition` holds; false after the
// safety-net limit.
bool pump_bus_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

bool name_has_owner(const std::string& name);

// The process that owns a bus name; none when nobody does.
std::optional<pid_t> owner_pid(const std::string& name);

struct TrayItem {
  std::string bus_name;
  std::string path;
};

struct MenuEntry {
  int id = 0;
  std::string label;  // empty for separators
  bool separator = false;
};

class TrayWatcher {
 public:
  TrayWatcher();
  ~TrayWatcher();
  // The items registered so far, in order.
  const std::vector<TrayItem>& items() const { return items_; }
  void forget_items() { items_.clear(); }
  // Whether `pid` has registered an item; if so, its item comes first and
  // those of other processes (one that ended while its registration was
  // still on its way) are forgotten.
  bool registered_by(pid_t pid);

  static std::vector<MenuEntry> menu(const TrayItem& item);
  static std::string title(const TrayItem& item);
  // A text property of the item ("IconName", "IconThemePath").
  static std::string property(const TrayItem& item, const std::string& name);
  static void click(const TrayItem& item, int id);

 private:
  guint owner_ = 0;
  guint registration_ = 0;
  std::vector<TrayItem> items_;
};

// Calls SaveText on the desktop's text service.
bool save_text(const std::string& text);

// Has the session manager of session_manager.py send `signal`
// ("QueryEndSession", "EndSession") to the client the desktop registered.
bool signal_session_client(const std::string& signal);

}  // namespace velmarin::shell::testing
