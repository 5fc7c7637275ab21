#include "shell/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "core/constants.h"
#include "core/log.h"
#include "shell/gobject.h"
#include "shell/icons.h"

namespace velmarin::shell {
namespace {

constexpr std::string_view kIconName = "velmarin-tray";
constexpr std::string_view kSymbolicSuffix = "-symbolic";

struct MenuHandler {
  std::function<void(const std::string&)> on_item;
};

void on_activate(GtkMenuItem* item, gpointer data) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velmarin-id"));
  if (id) static_cast<MenuHandler*>(data)->on_item(id);
}

// Writes both drawings of the mark into `directory`, where the tray host
// looks for them by name.
bool write_icons(GdkPixbuf* image, const std::string& directory) {
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) return false;
  const std::string name(kIconName);
  const std::string_view svg = symbolic_icon_svg();
  return gdk_pixbuf_save(image, (directory + "/" + name + ".png").c_str(), "png", nullptr, nullptr) &&
         g_file_set_contents((directory + "/" + name + std::string(kSymbolicSuffix) + ".svg").c_str(), svg.data(),
                             static_cast<gssize>(svg.size()), nullptr);
}

// A folder of this session that is always ours to write: the runtime
// folder (a temporary one of GLib's when the session has none).
std::string runtime_icon_directory() {
  return std::string(g_get_user_runtime_dir()) + "/" + std::string(kAppIdentifier) + "/icons";
}

}  // namespace

TrayIcon choose_tray_icon(const std::optional<std::string>& written_to, bool symbolic) {
  const std::string suffix = symbolic ? std::string(kSymbolicSuffix) : "";
  if (!written_to) return {.name = std::string(kAppIdentifier) + suffix, .directory = ""};
  return {.name = std::string(kIconName) + suffix, .directory = *written_to};
}

struct Tray::Parts {
  MenuHandler handler;
  GObjectPtr<GtkWidget> menu;  // a sunk reference
  GObjectPtr<AppIndicator> indicator;
};

std::string_view tray_icon_png() { return app_icon_png(41); }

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
  auto image = decode_png(tray_icon_png());
  if (!image) return fail("failed to load tray icon: " + image.error());
  // A data folder we cannot write must not keep the app from starting.
  std::optional<std::string> written;
  for (const auto& directory : {icon_directory, runtime_icon_directory()}) {
    if (write_icons(image->get(), directory)) {
      written = directory;
      break;
    }
  }
  const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
  const TrayIcon icon = choose_tray_icon(written, tray_prefers_symbolic_icons(desktop ? desktop : ""));
  if (!written) {
    log_error("Init", "Could not write the tray icon; the tray shows the icon theme's " + icon.name);
  }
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

  if (!icon.directory.empty()) {
    // Without a tray host the indicator falls back to a GTK status icon and
    // looks for our folder in the icon theme's search path; its loop reads
    // past the end of that list when the folder is missing, so it is there
    // from the start.
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icon.directory.c_str());
  }
  const std::string id(kTrayId);
  parts->indicator =
      adopt(icon.directory.empty()
                ? app_indicator_new(id.c_str(), icon.name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                : app_indicator_new_with_path(id.c_str(), icon.name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                              icon.directory.c_str()));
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
