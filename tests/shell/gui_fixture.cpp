#include "gui_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmarin::shell::testing {

std::vector<int> web_processes() {
  const auto found = velmarin::testing::running_children(getpid(), "WebKitWebProces");
  return {found.begin(), found.end()};
}

Screen& Screen::get() {
  static Screen screen;
  return screen;
}

Screen::Screen() : gtk_({1600, 1000, 24}), window_manager_(velmarin::testing::start_window_manager(gtk_.server())) {}

Display* Screen::display() const { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

Window Screen::xid(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native ? gdk_x11_window_get_xid(native) : 0;
}

Window Screen::active_window() const {
  Display* x = display();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window active = 0;
  if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    if (count == 1) active = *reinterpret_cast<Window*>(data);
    XFree(data);
  }
  return active;
}

Screen::Geometry Screen::geometry(Window window) const {
  Display* x = display();
  XWindowAttributes attributes{};
  XGetWindowAttributes(x, window, &attributes);
  int root_x = 0, root_y = 0;
  Window child = 0;
  XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &root_x, &root_y, &child);
  return {root_x, root_y, attributes.width, attributes.height};
}

std::vector<std::string> Screen::net_wm_state(Window window) const {
  Display* x = display();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> states;
  if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(x, atoms[i]);
      states.emplace_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return states;
}

Picture Screen::capture() const {
  GdkWindow* root = gdk_get_default_root_window();
  return Picture(
      adopt(gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root))));
}

void Screen::keys(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto typed = velmarin::testing::run_program(argv, gtk_.server().environment());
  if (typed.exit_status != 0) throw std::runtime_error("xdotool failed: " + typed.err);
}

unsigned long Picture::pixel(int x, int y) const {
  if (!pixels_ || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixels_.get()) ||
      y >= gdk_pixbuf_get_height(pixels_.get())) {
    return ~0ul;
  }
  const guchar* at = gdk_pixbuf_read_pixels(pixels_.get()) + y * gdk_pixbuf_get_rowstride(pixels_.get()) +
                     x * gdk_pixbuf_get_n_channels(pixels_.get());
  return static_cast<unsigned long>(at[0]) << 16 | static_cast<unsigned long>(at[1]) << 8 | at[2];
}

bool Picture::uniform(int x, int y, int width, int height) const {
  const unsigned long first = pixel(x, y);
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      if (pixel(column, row) != first) return false;
    }
  }
  return true;
}

void Picture::save(const std::string& file) const {
  if (pixels_) gdk_pixbuf_save(pixels_.get(), file.c_str(), "png", nullptr, nullptr);
}

void Picture::save_part(const std::string& file, int x, int y, int width, int height) const {
  if (!pixels_) return;
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + width, gdk_pixbuf_get_width(pixels_.get()));
  const int bottom = std::min(y + height, gdk_pixbuf_get_height(pixels_.get()));
  if (right <= left || bottom <= top) return;
  auto part = adopt(gdk_pixbuf_new_subpixbuf(pixels_.get(), left, top, right - left, bottom - top));
  gdk_pixbuf_save(part.get(), file.c_str(), "png", nullptr, nullptr);
}

unsigned long Screen::pixel(int x, int y) const {
  Display* connection = display();
  XImage* image = XGetImage(connection, DefaultRootWindow(connection), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return value;
}

}  // namespace velmarin::shell::testing
