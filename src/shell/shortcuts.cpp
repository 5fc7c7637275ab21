#include "shell/shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <cstring>

namespace velmarin::shell {
namespace {

constexpr unsigned int kModifiers = Mod4Mask | ShiftMask;

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

int keycode_for_key_name(Display* display, const std::string& name) {
  XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (!keyboard) return 0;
  int found = 0;
  if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names && keyboard->names->keys) {
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && !found; ++code) {
      if (std::strncmp(keyboard->names->keys[code].name, name.c_str(), XkbKeyNameLength) == 0) found = code;
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return found;
}

// The shortcut must work with Caps Lock and Num Lock on, so each of their
// combinations is grabbed too.
std::vector<unsigned int> modifier_variants(unsigned int num_lock) {
  return {kModifiers, kModifiers | LockMask, kModifiers | num_lock, kModifiers | LockMask | num_lock};
}

std::string describe_x_error(Display* display, int code) {
  char text[256] = {};
  XGetErrorText(display, code, text, sizeof(text));
  return text;
}

}  // namespace

std::vector<ShortcutKey> global_shortcuts() {
  return {
      {"AD04", "Super+Shift+R", "capture"}, {"AC02", "Super+Shift+S", "save_selection"},
      {"AC01", "Super+Shift+A", "ask"},     {"AD09", "Super+Shift+O", "open_main"},
      {"AB07", "Super+Shift+M", "meeting"},
  };
}

Shortcuts::Shortcuts(std::vector<ShortcutKey> shortcuts, ShortcutHandler on_press,
                     std::vector<ShortcutFailure>& failures)
    : on_press_(std::move(on_press)) {
  Display* display = x_display();
  if (!display) {
    for (const auto& shortcut : shortcuts) failures.push_back({shortcut.label, "no X11 display"});
    return;
  }
  GdkDisplay* gdk_display = gdk_display_get_default();
  Bool detectable = False;
  // Without this a held key sends a release before every repeated press.
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  num_lock_ = XkbKeysymToModifiers(display, XK_Num_Lock);
  const unsigned int num_lock = num_lock_;
  const Window root = DefaultRootWindow(display);

  for (auto& shortcut : shortcuts) {
    const int keycode = keycode_for_key_name(display, shortcut.key_name);
    if (keycode == 0) {
      failures.push_back({shortcut.label, "the keyboard has no key " + shortcut.key_name});
      continue;
    }
    gdk_x11_display_error_trap_push(gdk_display);
    for (const unsigned int modifiers : modifier_variants(num_lock)) {
      XGrabKey(display, keycode, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    if (const int error = gdk_x11_display_error_trap_pop(gdk_display); error != 0) {
      gdk_x11_display_error_trap_push(gdk_display);
      for (const unsigned int modifiers : modifier_variants(num_lock)) XUngrabKey(display, keycode, modifiers, root);
      gdk_x11_display_error_trap_pop_ignored(gdk_display);
      failures.push_back({shortcut.label, describe_x_error(display, error)});
      continue;
    }
    grabs_.push_back({std::move(shortcut), keycode});
  }
  gdk_window_add_filter(nullptr, filter, this);
}

Shortcuts::~Shortcuts() {
  gdk_window_remove_filter(nullptr, filter, this);
  Display* display = x_display();
  if (!display) return;
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  for (const auto& grab : grabs_) {
    for (const unsigned int modifiers : modifier_variants(num_lock_)) {
      XUngrabKey(display, grab.keycode, modifiers, DefaultRootWindow(display));
    }
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

GdkFilterReturn Shortcuts::filter(GdkXEvent* event, GdkEvent*, gpointer data) {
  return static_cast<Shortcuts*>(data)->handle(event);
}

GdkFilterReturn Shortcuts::handle(void* raw) {
  auto* event = static_cast<XEvent*>(raw);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const XKeyEvent& key = event->xkey;
  // Keys typed into the app's own windows pass by untouched.
  if (key.window != DefaultRootWindow(key.display)) return GDK_FILTER_CONTINUE;
  for (auto& grab : grabs_) {
    if (static_cast<int>(key.keycode) != grab.keycode) continue;
    if (event->type == KeyRelease) {
      grab.held = false;
      return GDK_FILTER_REMOVE;
    }
    if ((key.state & ~(LockMask | num_lock_)) != kModifiers) return GDK_FILTER_CONTINUE;
    // Auto-repeat of a held key sends presses only; it acts once.
    if (grab.held) return GDK_FILTER_REMOVE;
    grab.held = true;
    on_press_(grab.shortcut.action, static_cast<guint32>(key.time));
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace velmarin::shell
