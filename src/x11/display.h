#pragma once
// Owning handles for Xlib resources, a scoped trap for X protocol errors and
// typed reads of window properties.

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmarin::x11 {

struct DisplayCloser {
  void operator()(Display* display) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Connects to the X server named by `name`, or by $DISPLAY when `name` is
// null. Null when there is no reachable X server (unset $DISPLAY, a
// Wayland-only session, a refused connection). Installs the library's X error
// handler, so a failed request never ends the process.
DisplayPtr open_display(const char* name = nullptr);

// Memory that Xlib hands out and XFree releases.
struct XFreeDeleter {
  void operator()(void* memory) const;
};
template <class T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// The library's Xlib error handler (installed by open_display and ErrorTrap).
int trap_error(Display* display, XErrorEvent* event);

// Catches the X errors caused by the requests made while it lives, instead of
// Xlib's default handler, which ends the process. Errors of other displays
// or outside any trap go to the handler that was installed before ours.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server to answer every request so far; true when one of
  // them failed since the trap was set.
  bool failed();

 private:
  friend int trap_error(Display*, XErrorEvent*);
  Display* display_;
  unsigned long first_serial_;
  bool failed_ = false;
  ErrorTrap* outer_;
};

// A window this process created; destroyed with its owner.
class OwnedWindow {
 public:
  OwnedWindow(Display* display, Window window) : display_(display), window_(window) {}
  ~OwnedWindow();
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;
  Window get() const { return window_; }

 private:
  Display* display_;
  Window window_;
};

Atom intern_atom(Display* display, const char* name);

// One window property as the server holds it. `format` is 8, 16 or 32;
// format 8 data is in `bytes`, formats 16 and 32 in `items`.
struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;
  std::vector<unsigned long> items;
};

// The whole property, read in pieces; nothing when the window or the
// property does not exist. With `delete_after` the property is removed once
// read (the selection protocols use this as their acknowledgement).
std::optional<Property> read_property(Display* display, Window window, Atom property, bool delete_after = false);

// The first 32-bit value of a property of the given type (CARDINAL, WINDOW).
std::optional<unsigned long> read_cardinal(Display* display, Window window, Atom property, Atom type);
std::vector<Window> read_window_list(Display* display, Window window, Atom property);

}  // namespace velmarin::x11
