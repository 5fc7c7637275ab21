#pragma once
// Handing a start's request to the desktop process that already runs the
// store, over the session bus that process noted (instance_lock.h): its
// links, its action, or a plain launch that shows the main window.

#include <chrono>
#include <string>

#include "core/result.h"
#include "shell/instance_lock.h"
#include "shell/start_options.h"
#include "shell/startup_notification.h"

namespace velmarin::shell {

// The action of the running app that receives a start's links.
inline constexpr const char* kOpenLinksAction = "open-links";

// How long a start waits for the holder to appear on its bus: it notes its
// bus a moment before it owns its name there.
inline constexpr std::chrono::seconds kHandoverWait{15};

// Whether a start with `options` asks the running app for anything: the
// login entry's start of an app that already runs does not.
bool asks_running_app(const StartOptions& options);

// Passes `options` to the app on the holder's bus. The launch's startup
// notification id and activation token go along, so the window the app
// opens may take the focus and the launcher's feedback ends.
Result<void> hand_over(const LockHolder& holder, const StartOptions& options, const LaunchIds& launch);

}  // namespace velmarin::shell
