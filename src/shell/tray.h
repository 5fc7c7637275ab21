#pragma once
// The tray icon and its menu (an AppIndicator, shown by every panel that
// speaks the StatusNotifierItem protocol; GNOME needs its AppIndicator
// extension).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velmarin::shell {

inline constexpr std::string_view kTrayId = "main-tray";
inline constexpr std::string_view kTrayTitle = "Velmarin \u2014 Memory Layer";

// One entry of the menu; an empty id is a separator.
struct TrayEntry {
  std::string id;
  std::string label;
};

// The menu in its order. The shortcut letters name the global shortcuts;
// they are plain text, not menu accelerators.
std::vector<TrayEntry> tray_menu();

// The PNG mark the tray shows.
std::string_view tray_icon_png();

// The icon the tray item names: one of the drawings written into a folder
// the host is pointed at, or, when none could be written, the one installed
// in the user's icon theme under the application id. `symbolic` picks the
// one-colour variant.
struct TrayIcon {
  std::string name;
  std::string directory;  // empty: the icon theme's
};
TrayIcon choose_tray_icon(const std::optional<std::string>& written_to, bool symbolic);

// Builds the tray. `on_item` receives the id of each chosen entry, on the
// main thread. The icon is written, once decoded, into `icon_directory`,
// or the session's runtime folder when that cannot be written; with
// neither the tray names the installed icon. Fails with the toolkit's
// error; an icon that cannot be decoded fails with "failed to load tray
// icon" and the decoding error.
class Tray {
 public:
  static Result<Tray> build(const std::string& icon_directory, std::function<void(const std::string& id)> on_item);
  Tray(Tray&&) noexcept;
  Tray& operator=(Tray&&) noexcept;
  ~Tray();

 private:
  struct Parts;
  explicit Tray(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace velmarin::shell
