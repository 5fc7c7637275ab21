#include "x11/display.h"

#include <X11/Xatom.h>

#include <mutex>

namespace velmarin::x11 {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

ErrorHandler previous_handler = nullptr;

// Traps nest per thread: each thread talks to the server through its own
// Display, and Xlib calls the error handler on the thread that reads the
// error off that connection.
thread_local ErrorTrap* innermost_trap = nullptr;

void install_error_handler() {
  static std::once_flag installed;
  std::call_once(installed, [] { previous_handler = XSetErrorHandler(trap_error); });
}

// Property reads ask for this many 32-bit units at a time.
constexpr long kPropertyChunk = 1 << 16;

}  // namespace

int trap_error(Display* display, XErrorEvent* event) {
  for (ErrorTrap* trap = innermost_trap; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display && event->serial >= trap->first_serial_) {
      trap->failed_ = true;
      return 0;
    }
  }
  if (previous_handler != nullptr) return previous_handler(display, event);
  return 0;
}

void DisplayCloser::operator()(Display* display) const {
  if (display != nullptr) XCloseDisplay(display);
}

DisplayPtr open_display(const char* name) {
  install_error_handler();
  return DisplayPtr(XOpenDisplay(name));
}

void XFreeDeleter::operator()(void* memory) const {
  if (memory != nullptr) XFree(memory);
}

ErrorTrap::ErrorTrap(Display* display)
    : display_(display), first_serial_(NextRequest(display)), outer_(innermost_trap) {
  install_error_handler();
  innermost_trap = this;
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  innermost_trap = outer_;
}

bool ErrorTrap::failed() {
  XSync(display_, False);
  return failed_;
}

OwnedWindow::~OwnedWindow() {
  if (window_ == None) return;
  ErrorTrap trap(display_);
  XDestroyWindow(display_, window_);
}

Atom intern_atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

std::optional<Property> read_property(Display* display, Window window, Atom property, bool delete_after) {
  ErrorTrap trap(display);
  Property result;
  long offset = 0;
  while (true) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* raw = nullptr;
    // Delete only with the last piece, or the rest would be gone.
    int status = XGetWindowProperty(display, window, property, offset, kPropertyChunk, False, AnyPropertyType, &type,
                                    &format, &count, &bytes_after, &raw);
    XPtr<unsigned char> data(raw);
    if (status != Success || trap.failed() || type == None) return std::nullopt;
    result.type = type;
    result.format = format;
    if (format == 8) {
      result.bytes.append(reinterpret_cast<const char*>(data.get()), count);
      offset += static_cast<long>(count / 4);
    } else {
      // Xlib hands 16- and 32-bit items out as arrays of short and long.
      for (unsigned long i = 0; i < count; ++i) {
        result.items.push_back(format == 16 ? reinterpret_cast<unsigned short*>(data.get())[i]
                                            : reinterpret_cast<unsigned long*>(data.get())[i]);
      }
      offset += static_cast<long>(count * static_cast<unsigned long>(format) / 32);
    }
    if (bytes_after == 0) break;
    if (format == 8 && count % 4 != 0) {
      // The server only stops short of a 32-bit boundary at the end.
      return std::nullopt;
    }
  }
  if (delete_after) XDeleteProperty(display, window, property);
  if (trap.failed()) return std::nullopt;
  return result;
}

std::optional<unsigned long> read_cardinal(Display* display, Window window, Atom property, Atom type) {
  auto value = read_property(display, window, property);
  if (!value || value->type != type || value->format != 32 || value->items.empty()) {
    return std::nullopt;
  }
  return value->items.front();
}

std::vector<Window> read_window_list(Display* display, Window window, Atom property) {
  auto value = read_property(display, window, property);
  if (!value || value->type != XA_WINDOW || value->format != 32) return {};
  return {value->items.begin(), value->items.end()};
}

}  // namespace velmarin::x11
