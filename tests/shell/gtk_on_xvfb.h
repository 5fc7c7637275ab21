#pragma once
// GTK and WebKit on a private Xvfb, for the shell's window tests and its
// benchmark: the display, the GTK loop run until something holds, and
// scripts run in a page.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "main_loop.h"
#include "support/scoped_environment.h"
#include "support/x_server.h"

namespace velmarin::shell::testing {

// A private X server with GTK set up on it as the desktop does (X11 only,
// no OpenGL in GDK), without the accessibility bus. GTK, WebKit and the programs they start find the display through
// the environment while this lives.
class GtkOnXvfb {
 public:
  explicit GtkOnXvfb(velmarin::testing::ScreenSize size);
  const velmarin::testing::XServer& server() const { return server_; }

 private:
  velmarin::testing::XServer server_;
  velmarin::testing::ScopedEnvironment display_environment_;
};

// Evaluates `script` in the view's page and answers its value as JSON text
// (the script's value must survive JSON.stringify).
std::optional<std::string> evaluate(WebKitWebView* view, const std::string& script);

}  // namespace velmarin::shell::testing
