#include "shell/window_corners.h"

#include <string>

namespace velmarin::shell {
namespace {

// Rounded where `visual` has an alpha channel and `screen` is composited.
PanelCorners corners_for(GdkScreen* screen, GdkVisual* visual) {
  const bool see_through = visual && gdk_visual_get_depth(visual) == 32 && gdk_screen_is_composited(screen);
  return see_through ? PanelCorners::rounded : PanelCorners::square;
}

}  // namespace

PanelCorners make_see_through(GtkWindow* window) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  const PanelCorners corners = corners_for(screen, visual);
  if (corners != PanelCorners::rounded) return corners;
  gtk_widget_set_visual(GTK_WIDGET(window), visual);
  // GTK leaves the window's pixels to us: clear where the view is clear.
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  return corners;
}

PanelCorners corners_now(GtkWindow* window) {
  return corners_for(gtk_widget_get_screen(GTK_WIDGET(window)), gtk_widget_get_visual(GTK_WIDGET(window)));
}

void set_view_background(WebKitWebView* view, std::string_view colour, PanelCorners corners) {
  GdkRGBA background{};
  if (corners != PanelCorners::rounded) gdk_rgba_parse(&background, std::string(colour).c_str());
  webkit_web_view_set_background_color(view, &background);
}

void show_corners(WebKitWebView* view, std::string_view colour, PanelCorners corners) {
  set_view_background(view, colour, corners);
  const std::string name(corners_name(corners));
  const std::string script = "if (window.__VELMARIN__) window.__VELMARIN__.corners = '" + name +
                             "';\ndocument.documentElement.dataset.corners = '" + name + "';";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace velmarin::shell
