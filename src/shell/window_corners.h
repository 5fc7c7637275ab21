#pragma once
// The frameless windows' rounded panels on X11. Where a compositing manager
// runs, such a window gets the screen's visual with an alpha channel and a
// clear background, so its panel's rounded corners show what lies behind
// it. Where none runs, a window cannot be see-through: its page draws a
// square panel instead, and no wedge of its background shows in the
// corners. The page learns which from its identity ("corners") and, when a
// compositing manager starts or stops while it is open, from a script.
//
// Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/window_layouts.h"

namespace velmarin::shell {

// Makes a frameless window see-through where the screen is composited
// now; must come before the window is realized. Answers the corners its
// page draws.
PanelCorners make_see_through(GtkWindow* window);

// The corners a built frameless window's page draws now: rounded while it
// is see-through and the screen composited.
PanelCorners corners_now(GtkWindow* window);

// The view's own background, seen until the page paints: clear behind
// rounded corners, else `colour` (#rrggbb).
void set_view_background(WebKitWebView* view, std::string_view colour, PanelCorners corners);

// Tells an open page to draw `corners` from now on, with its view's
// background (`colour` where opaque) to match.
void show_corners(WebKitWebView* view, std::string_view colour, PanelCorners corners);

}  // namespace velmarin::shell
