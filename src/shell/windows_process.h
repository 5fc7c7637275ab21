#pragma once
// velmarin-windows: the process that holds the desktop's windows and the
// web engine. velmarin-desktop starts it with its end of a stream socket
// as file descriptor kWindowsChannelFd and tells it, one JSON object per line:
//
//   {"open": label, "url", "theme", "user_time", "startup_id"}
//   {"close": label}
//   {"event": name, "payload"}      sent to every page
//   {"keep": name, "payload"}       sent to every main window once ready
//   {"reply": window id, "message"} a page's answer, sent as it is
//
// and hears from it:
//
//   {"call": the page's message, the JSON object it posted, "window": window id}
//   {"relaunch": true}, {"open_login_page": true}
//   {"windows": open windows, "handled": open requests handled so far}
//   {"copy_text": text}             the clipboard text this process owns as
//                                   its last window closes, for the desktop
//                                   to own from then on
//
// The process ends when the desktop closes its end. Its end of the line is
// close-on-exec, so no process it starts holds the line.

#include "core/web_assets.h"

namespace velmarin::shell {

// Runs the windows until the desktop lets go; the process's exit status.
int run_windows_process(AssetTable assets);

}  // namespace velmarin::shell
