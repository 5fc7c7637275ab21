#include "shell/icons.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <ranges>
#include <utility>
#include <vector>

namespace velmarin::embedded {
std::vector<std::pair<std::string_view, std::string_view>> app_icons();
}

namespace velmarin::shell {
namespace {

std::string_view embedded_icon(std::string_view path) {
  for (const auto& [name, bytes] : embedded::app_icons()) {
    if (name == path) return bytes;
  }
  return {};
}

}  // namespace

Result<GObjectPtr<GdkPixbuf>> decode_png(std::string_view png) {
  auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GError* raw_error = nullptr;
  if (!loader ||
      !gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), &raw_error) ||
      !gdk_pixbuf_loader_close(loader.get(), &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(error ? std::string(error->message) : "no PNG loader");
  }
  return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader.get()))));
}

std::string_view app_icon_png(int size) { return embedded_icon("/" + std::to_string(size) + ".png"); }

std::string_view symbolic_icon_svg() { return embedded_icon("/symbolic.svg"); }

void use_app_icon_for_windows() {
  GList* current = gtk_window_get_default_icon_list();
  const bool set = current != nullptr;
  g_list_free(current);
  if (set) return;
  // Each size travels with every window as 4 bytes a pixel; 256 would add a
  // quarter of a megabyte to each for docks that scale from 128 well enough.
  GList* images = nullptr;
  for (const int size : {16, 32, 48, 64, 128}) {
    if (auto image = decode_png(app_icon_png(size))) images = g_list_append(images, image->release());
  }
  gtk_window_set_default_icon_list(images);
  g_list_free_full(images, g_object_unref);
}

bool tray_prefers_symbolic_icons(std::string_view current_desktop) {
  for (const auto part : current_desktop | std::views::split(':')) {
    const std::string_view name(part.begin(), part.end());
    if (name == "GNOME" || name == "KDE") return true;
  }
  return false;
}

}  // namespace velmarin::shell
