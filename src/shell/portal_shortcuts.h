#pragma once
// The five global shortcuts through the desktop portal's GlobalShortcuts
// interface, where the session offers it (KDE Plasma 5.27 and later,
// GNOME 48 and later). On Wayland the X key grabs work only while an X
// window has the focus; the portal's shortcuts work everywhere, on the keys
// the user confirms in the desktop's own dialog.
//
// Main thread only.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/shortcuts.h"

namespace velmarin::shell {


// Whether the session's desktop portal offers GlobalShortcuts.
bool portal_offers_global_shortcuts(GDBusConnection* bus);

// The portal's preferred trigger for a shortcut: "LOGO+SHIFT+r".
std::string portal_trigger(const ShortcutKey& shortcut);

class PortalShortcuts {
 public:
  // Asks the portal for a session and binds `shortcuts` in it. `on_bound`
  // gets the triggers the desktop gave them ("Quick Capture: Shift+Meta+R");
  // `on_failed` gets the reason when the portal refused or failed, so that
  // the caller can fall back to X grabs. Neither runs after destruction.
  PortalShortcuts(GDBusConnection* bus, std::vector<ShortcutKey> shortcuts, ShortcutHandler on_press,
                  std::function<void(const std::vector<std::string>& triggers)> on_bound,
                  std::function<void(const std::string& reason)> on_failed);
  ~PortalShortcuts();
  PortalShortcuts(const PortalShortcuts&) = delete;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

 private:
  using ResponseHandler = void (PortalShortcuts::*)(guint32 code, GVariant* results);
  // Calls `method` with a request whose Response goes to `handler`.
  void request(const char* method, GVariant* parameters_without_options, ResponseHandler handler);
  void on_session(guint32 code, GVariant* results);
  void on_bound(guint32 code, GVariant* results);
  void fail(const std::string& reason);
  static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self);
  static void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self);

  GDBusConnection* bus_;
  std::vector<ShortcutKey> shortcuts_;
  ShortcutHandler on_press_;
  std::function<void(const std::vector<std::string>&)> on_bound_;
  std::function<void(const std::string&)> on_failed_;
  GCancellable* cancellable_;
  std::string session_;
  std::string request_token_;
  ResponseHandler pending_ = nullptr;
  guint response_subscription_ = 0;
  guint activated_subscription_ = 0;
  int next_token_ = 0;
};

}  // namespace velmarin::shell
