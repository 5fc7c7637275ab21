#pragma once
// Real GTK windows and WebKit views in the test process, on a private Xvfb
// with openbox: the shell's windows and bridge serving a fixture page, and
// the screen as the X server has it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// After the test framework, whose names the X11 macros would replace.
#include <gdk/gdkx.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "gtk_on_xvfb.h"
#include "shell/gobject.h"
#include "support/processes.h"
#include "support/scoped_environment.h"
#include "support/x_server.h"

namespace velmarin::shell::testing {

// A picture of the whole screen as the X server had it.
class Picture {
 public:
  explicit Picture(GObjectPtr<GdkPixbuf> pixels) : pixels_(std::move(pixels)) {}
  // The colour of one pixel as 0xRRGGBB.
  unsigned long pixel(int x, int y) const;
  // Whether the rectangle is one colour: nothing has been painted there.
  bool uniform(int x, int y, int width, int height) const;
  void save(const std::string& file) const;
  // Saves the rectangle (clipped to the screen) as a PNG.
  void save_part(const std::string& file, int x, int y, int width, int height) const;

 private:
  GObjectPtr<GdkPixbuf> pixels_;
};

// The X server and window manager every test of the file shares, set up
// once with GTK on it.
class Screen {
 public:
  static Screen& get();
  const velmarin::testing::XServer& server() const { return gtk_.server(); }
  Display* display() const;
  Window active_window() const;
  // The top-level X window the window manager shows for a GTK window.
  static Window xid(GtkWindow* window);
  // The window's frame-less position and size as the X server has them.
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry geometry(Window window) const;
  std::vector<std::string> net_wm_state(Window window) const;
  Picture capture() const;
  // Real key events from the X server, as a user types them: xdotool with
  // `arguments` ("type", "some text"; "key", "Return").
  void keys(const std::vector<std::string>& arguments) const;
  // Saves the whole screen as a PNG, for a person to look at.
  void save_screenshot(const std::string& file) const { capture().save(file); }
  // The colour of one pixel of the screen as 0xRRGGBB.
  unsigned long pixel(int x, int y) const;

 private:
  Screen();
  GtkOnXvfb gtk_;
  velmarin::testing::Child window_manager_;
};

// The web processes WebKit started for this process's views.
std::vector<int> web_processes();

}  // namespace velmarin::shell::testing
