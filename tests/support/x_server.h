#pragma once
// A private X server (Xvfb on a free display number) for one test, with the
// optional window manager and the X11 fixture program.

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "support/processes.h"
#include "x11/display.h"

namespace velmarin::testing {

struct ScreenSize {
  int width = 1024;
  int height = 768;
  int depth = 24;
};

class XServer {
 public:
  // `options` go on Xvfb's command line (e.g. "-extension", "DAMAGE").
  explicit XServer(ScreenSize size = {}, const std::vector<std::string>& options = {});

  const std::string& name() const { return name_; }
  // The test's own connection to the server.
  Display* display() const { return connection_.get(); }
  // DISPLAY set to this server; Wayland and X authority variables removed.
  EnvironmentChanges environment() const;

 private:
  Child xvfb_;
  std::string name_;
  x11::DisplayPtr connection_;
};

// Starts openbox on the server and waits until it manages windows.
Child start_window_manager(const XServer& server);

// Starts xcompmgr and waits until it has taken the screen's compositing
// manager selection, that is until it redirects and paints the windows.
Child start_compositing_manager(const XServer& server);

struct FixtureWindows {
  Child process;
  std::vector<Window> windows;
};

// Starts the X11 fixture with `arguments` and waits for its "ready" line.
FixtureWindows start_fixture(const XServer& server, const std::vector<std::string>& arguments);

// The text the fixture offers for "--text-size N": letters a to z, over and
// over.
inline std::string fixture_text(std::size_t size) {
  std::string text;
  for (std::size_t k = 0; k < size; ++k) text.push_back(static_cast<char>('a' + k % 26));
  return text;
}

}  // namespace velmarin::testing
