#pragma once
// The application's icon as the program carries it: PNG drawings of one
// SVG in the usual sizes, the tray's 41-pixel one, and a one-colour
// symbolic variant. Installed copies live in the user's icon theme under
// the application id (scripts/install).

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/gobject.h"

namespace velmarin::shell {

// The icon at `size` pixels (16, 22, 24, 32, 41, 48, 64, 128 or 256) as PNG
// bytes; empty for another size.
std::string_view app_icon_png(int size);
// The symbolic variant as SVG text.
std::string_view symbolic_icon_svg();

// The image of PNG bytes, or the decoder's error.
Result<GObjectPtr<GdkPixbuf>> decode_png(std::string_view png);

// Makes the icon every window's own (the window manager's _NET_WM_ICON):
// the desktop shell's default window icon, in several sizes so that title
// bars, task switchers and docks each find a sharp one. Main thread only;
// does nothing while a default icon is set.
void use_app_icon_for_windows();

// Whether a session's tray draws symbolic icons in its panel's own text
// colour, which keeps a one-colour mark legible on dark and light panels
// alike: GNOME's and KDE Plasma's do. `current_desktop` is
// XDG_CURRENT_DESKTOP, a colon-separated list.
bool tray_prefers_symbolic_icons(std::string_view current_desktop);

}  // namespace velmarin::shell
