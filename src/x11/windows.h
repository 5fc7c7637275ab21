#pragma once
// Finding the windows of a process and bringing them to the front.

#include <X11/Xlib.h>

#include <vector>

namespace velmarin::x11 {

// True when an EWMH window manager runs: the root's
// _NET_SUPPORTING_WM_CHECK names a live window that names itself.
bool has_window_manager(Display* display);

// The windows whose _NET_WM_PID is `pid`: from the window manager's
// _NET_CLIENT_LIST in its order, or, without a window manager, from the
// top-level windows in stacking order (bottom first). A `pid` below 1 has no
// windows.
std::vector<Window> windows_of_process(Display* display, long pid);

// Activates and raises every window in order, so the last one ends up on
// top with the input focus: through _NET_ACTIVE_WINDOW requests when a
// window manager runs, by raising and focusing directly otherwise.
void activate_windows(Display* display, const std::vector<Window>& windows);

}  // namespace velmarin::x11
