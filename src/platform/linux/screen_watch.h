#pragma once
// Whether anything was drawn on an X screen since the last look, from the X
// server's Damage extension on the root window. Drawing into any window
// damages the root as well, and so does a compositing manager's painting of
// the screen, so both kinds of desktop are covered. Asking costs one round
// trip to the server and no pixels.
//
// Threading: one thread at a time; the watch owns its own connection.

#include <memory>

#include "platform/platform.h"

namespace velmarin::platform {

class ScreenWatch {
 public:
  // Watches the X server named by `display_name` (or $DISPLAY when null).
  // Null when there is no reachable server or it lacks the Damage or XFixes
  // extension.
  static std::unique_ptr<ScreenWatch> open(const char* display_name = nullptr);
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  // changed when something was drawn since the last call (the first call
  // always answers changed), unchanged when nothing was. Drawing that
  // happens after this call counts for the next one.
  ScreenChange take();

 private:
  struct Connection;
  explicit ScreenWatch(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace velmarin::platform
