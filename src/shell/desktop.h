#pragma once
// velmarin-desktop: the tray application. One GtkApplication, unique on the
// session bus; a second start hands its arguments (velmarin:// links) to
// the first and ends. Closing windows never ends it; the tray's Quit, a
// restart, SIGTERM, SIGINT, SIGHUP and the end of the session do, through
// one orderly exit. The windows live in a process of their own
// (velmarin-windows, see window_host.h).

namespace velmarin::shell {

// Runs the desktop until it quits; the process's exit status.
int run_desktop(int argc, char** argv);

}  // namespace velmarin::shell
