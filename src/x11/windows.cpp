#include "x11/windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "x11/display.h"

namespace velmarin::x11 {

namespace {

bool belongs_to(Display* display, Window window, Atom pid_atom, long pid) {
  auto value = read_cardinal(display, window, pid_atom, XA_CARDINAL);
  return value && static_cast<long>(*value) == pid;
}

std::vector<Window> top_level_windows(Display* display) {
  ErrorTrap trap(display);
  Window root_return = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) {
    return {};
  }
  XPtr<Window> owned(children);
  return {children, children + count};
}

bool is_viewable(Display* display, Window window) {
  ErrorTrap trap(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) return false;
  return attributes.map_state == IsViewable;
}

void request_activation(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = intern_atom(display, "_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  // Source 2: a request on the user's behalf, which window managers honour
  // without focus-stealing prevention.
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = 0;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void raise_and_focus(Display* display, Window window) {
  XRaiseWindow(display, window);
  // Only a viewable window can take the focus.
  if (is_viewable(display, window)) {
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  }
}

}  // namespace

bool has_window_manager(Display* display) {
  Atom check = intern_atom(display, "_NET_SUPPORTING_WM_CHECK");
  auto child = read_cardinal(display, DefaultRootWindow(display), check, XA_WINDOW);
  if (!child || *child == None) return false;
  auto self = read_cardinal(display, static_cast<Window>(*child), check, XA_WINDOW);
  return self && *self == *child;
}

std::vector<Window> windows_of_process(Display* display, long pid) {
  if (display == nullptr || pid < 1) return {};
  Atom pid_atom = intern_atom(display, "_NET_WM_PID");
  std::vector<Window> candidates =
      has_window_manager(display)
          ? read_window_list(display, DefaultRootWindow(display), intern_atom(display, "_NET_CLIENT_LIST"))
          : top_level_windows(display);
  std::vector<Window> found;
  for (Window window : candidates) {
    if (belongs_to(display, window, pid_atom, pid)) found.push_back(window);
  }
  return found;
}

void activate_windows(Display* display, const std::vector<Window>& windows) {
  if (display == nullptr || windows.empty()) return;
  ErrorTrap trap(display);
  bool managed = has_window_manager(display);
  for (Window window : windows) {
    if (managed) {
      request_activation(display, window);
    } else {
      raise_and_focus(display, window);
    }
  }
  XSync(display, False);
}

}  // namespace velmarin::x11
