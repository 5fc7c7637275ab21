#pragma once
// The five global shortcuts: Super+Shift and a letter key named by its
// position on a US keyboard, so they stay on the same keys whatever layout
// is active. Grabbed on the X server's root window; a held key acts once.
//
// Main thread only.

#include <gdk/gdk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmarin::shell {

struct ShortcutKey {
  std::string key_name;  // the key's XKB name: its position, not its letter
  std::string label;     // "Super+Shift+R"
  std::string action;    // what the desktop does: a tray entry's id
};

// In the order they are registered.
std::vector<ShortcutKey> global_shortcuts();

struct ShortcutFailure {
  std::string label;
  std::string error;
};

// Called with the action of a pressed shortcut and the key's event time.
using ShortcutHandler = std::function<void(const std::string& action, guint32 time)>;

class Shortcuts {
 public:
  // Grabs every shortcut it can; the ones another program holds are left
  // out and reported in `failures`.
  Shortcuts(std::vector<ShortcutKey> shortcuts, ShortcutHandler on_press, std::vector<ShortcutFailure>& failures);
  ~Shortcuts();
  Shortcuts(const Shortcuts&) = delete;
  Shortcuts& operator=(const Shortcuts&) = delete;

 private:
  struct Grab {
    ShortcutKey shortcut;
    int keycode = 0;
    bool held = false;  // pressed and not yet released
  };
  static GdkFilterReturn filter(GdkXEvent* event, GdkEvent*, gpointer data);
  GdkFilterReturn handle(void* xevent);

  ShortcutHandler on_press_;
  std::vector<Grab> grabs_;
  unsigned int num_lock_ = 0;  // the modifier Num Lock sets
};

}  // namespace velmarin::shell
