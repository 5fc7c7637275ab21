#include "shell/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "shell/gobject.h"

namespace velmarin::embedded {
std::vector<std::pair<std::string_view, std::string_view>> tray_icon();
}

namespace velmarin::shell {
namespace {

constexpr std::string_view kIconName = "velmarin-tray";

struct MenuHandler {
  std::function<void(const std::string&)> on_item;
};

void on_activate(GtkMenuItem* item, gpointer data) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velmarin-id"));
  if (id) static_cast<MenuHandler*>(data)->on_item(id);
}

// Decodes the mark and writes it where the indicator looks for it.
Result<void> write_icon(const std::string& directory) {
  const std::string_view png = tray_icon_png();
  auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GError* raw_error = nullptr;
  if (!loader ||
      !gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), &raw_error) ||
      !gdk_pixbuf_loader_close(loader.get(), &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(std::string("failed to load tray icon: ") + (error ? error->message : "no PNG loader"));
  }
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  g_mkdir_with_parents(directory.c_str(), 0700);
  const std::string file = directory + "/" + std::string(kIconName) + ".png";
  if (!gdk_pixbuf_save(image, file.c_str(), "png", &raw_error, nullptr)) {
    GErrorPtr error(raw_error);
    return fail("Could not write the tray icon: " + std::string(error ? error->message : ""));
  }
  return {};
}

}  // namespace

struct Tray::Parts {
  MenuHandler handler;
  GObjectPtr<GtkWidget> menu;  // a sunk reference
  GObjectPtr<AppIndicator> indicator;
};

std::string_view tray_icon_png() { return embedded::tray_icon().front().second; }

std::vector<TrayEntry> tray_menu() {
  return {
      {"open_main", "Open Velmarin  Super+Shift+O"},
      {"", ""},
      {"capture", "Quick Capture"},
      {"save_selection", "Save Selection  Super+Shift+S"},
      {"ask", "Ask AI"},
      {"meeting", "Start Meeting  Super+Shift+M"},
      {"meeting_notes", "Transcripts"},
      {"", ""},
      {"settings", "Settings"},
      {"", ""},
      {"quit", "Quit Velmarin"},
  };
}

Result<Tray> Tray::build(const std::string& icon_directory, std::function<void(const std::string& id)> on_item) {
  if (auto written = write_icon(icon_directory); !written) return written.take_error();
  auto parts = std::make_unique<Parts>();
  parts->handler.on_item = std::move(on_item);
  parts->menu.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  for (const auto& entry : tray_menu()) {
    GtkWidget* item =
        entry.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.label.c_str());
    if (!entry.id.empty()) {
      g_object_set_data_full(G_OBJECT(item), "velmarin-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), &parts->handler);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(parts->menu.get()), item);
  }
  gtk_widget_show_all(parts->menu.get());

  const std::string id(kTrayId);
  const std::string icon(kIconName);
  parts->indicator = adopt(app_indicator_new_with_path(
      id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_directory.c_str()));
  if (!parts->indicator) return fail("Could not create the tray icon");
  const std::string title(kTrayTitle);
  app_indicator_set_title(parts->indicator.get(), title.c_str());
  app_indicator_set_menu(parts->indicator.get(), GTK_MENU(parts->menu.get()));
  app_indicator_set_status(parts->indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
  return Tray(std::move(parts));
}

Tray::Tray(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
Tray::Tray(Tray&&) noexcept = default;
Tray& Tray::operator=(Tray&&) noexcept = default;
Tray::~Tray() = default;

}  // namespace velmarin::shell
