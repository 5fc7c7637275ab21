#include "shell/portal_shortcuts.h"

#include <cctype>
#include <utility>

#include "shell/gobject.h"
#include "shell/start_options.h"

namespace velmarin::shell {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionToken = "velmarin";
constexpr int kPortalTimeoutMs = 5000;

// A request's object path, which the portal derives from the caller's
// unique name and the token: known before the call, so the answer cannot
// arrive before the subscription to it.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// The shortcut's description: the name of its desktop action.
std::string description_of(const ShortcutKey& shortcut) {
  const auto* action = find_desktop_action_for_tray(shortcut.action);
  return action ? action->description : shortcut.label;
}

std::string id_of(const ShortcutKey& shortcut) {
  const auto* action = find_desktop_action_for_tray(shortcut.action);
  return action ? action->name : shortcut.action;
}

}  // namespace

bool portal_offers_global_shortcuts(GDBusConnection* bus) {
  if (!bus) return false;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

std::string portal_trigger(const ShortcutKey& shortcut) {
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(shortcut.label.back())));
  return std::string("LOGO+SHIFT+") + letter;
}

PortalShortcuts::PortalShortcuts(GDBusConnection* bus, std::vector<ShortcutKey> shortcuts, ShortcutHandler on_press,
                                 std::function<void(const std::vector<std::string>&)> on_bound,
                                 std::function<void(const std::string&)> on_failed)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      shortcuts_(std::move(shortcuts)),
      on_press_(std::move(on_press)),
      on_bound_(std::move(on_bound)),
      on_failed_(std::move(on_failed)),
      cancellable_(g_cancellable_new()) {
  activated_subscription_ =
      g_dbus_connection_signal_subscribe(bus_, kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_activated, this, nullptr);
  request("CreateSession", nullptr, &PortalShortcuts::on_session);
}

PortalShortcuts::~PortalShortcuts() {
  g_cancellable_cancel(cancellable_);
  if (response_subscription_) g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
  g_dbus_connection_signal_unsubscribe(bus_, activated_subscription_);
  if (!session_.empty()) {
    // Closing the session releases the shortcuts at once; nothing waits
    // for the answer.
    g_dbus_connection_call(bus_, kPortalName, session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }
  g_object_unref(cancellable_);
  g_object_unref(bus_);
}

void PortalShortcuts::request(const char* method, GVariant* parameters_without_options, ResponseHandler handler) {
  request_token_ = "velmarin" + std::to_string(++next_token_);
  if (response_subscription_) g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
  response_subscription_ = g_dbus_connection_signal_subscribe(bus_, kPortalName, kRequestInterface, "Response",
                                                              request_path(bus_, request_token_).c_str(), nullptr,
                                                              G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr);
  pending_ = handler;

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(request_token_.c_str()));
  if (!parameters_without_options) {
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(kSessionToken));
  }
  GVariantBuilder parameters;
  g_variant_builder_init(&parameters, G_VARIANT_TYPE_TUPLE);
  if (parameters_without_options) {
    GVariantIter iter;
    g_variant_iter_init(&iter, parameters_without_options);
    while (GVariant* child = g_variant_iter_next_value(&iter)) {
      g_variant_builder_add_value(&parameters, child);
      g_variant_unref(child);
    }
    g_variant_unref(g_variant_ref_sink(parameters_without_options));
  }
  g_variant_builder_add_value(&parameters, g_variant_builder_end(&options));

  g_dbus_connection_call(
      bus_, kPortalName, kPortalPath, kShortcutsInterface, method, g_variant_builder_end(&parameters),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* raw_error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
        GErrorPtr error(raw_error);
        if (reply) {
          g_variant_unref(reply);
          return;
        }
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        static_cast<PortalShortcuts*>(self)->fail(error->message);
      },
      this);
}

void PortalShortcuts::on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GVariant* parameters, gpointer data) {
  auto* self = static_cast<PortalShortcuts*>(data);
  guint32 code = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  const ResponseHandler handler = std::exchange(self->pending_, nullptr);
  if (handler) (self->*handler)(code, results);
  g_variant_unref(results);
}

void PortalShortcuts::on_session(guint32 code, GVariant* results) {
  const gchar* session = nullptr;
  if (code != 0 || !g_variant_lookup(results, "session_handle", "&s", &session)) {
    fail(code == 1 ? "the session was refused" : "no session was created");
    return;
  }
  session_ = session;
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& shortcut : shortcuts_) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(description_of(shortcut).c_str()));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                          g_variant_new_string(portal_trigger(shortcut).c_str()));
    g_variant_builder_add(&shortcuts, "(s@a{sv})", id_of(shortcut).c_str(), g_variant_builder_end(&properties));
  }
  request("BindShortcuts", g_variant_new("(oa(sa{sv})s)", session_.c_str(), &shortcuts, ""),
          &PortalShortcuts::on_bound);
}

void PortalShortcuts::on_bound(guint32 code, GVariant* results) {
  if (code != 0) {
    fail(code == 1 ? "the user did not confirm them" : "the portal could not bind them");
    return;
  }
  std::vector<std::string> triggers;
  GVariant* bound = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  if (bound) {
    GVariantIter iter;
    g_variant_iter_init(&iter, bound);
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
      const gchar* trigger = nullptr;
      std::string line = id;
      for (const auto& shortcut : shortcuts_) {
        if (id_of(shortcut) == id) line = description_of(shortcut);
      }
      if (g_variant_lookup(properties, "trigger_description", "&s", &trigger)) line += std::string(": ") + trigger;
      triggers.push_back(line);
      g_variant_unref(properties);
    }
    g_variant_unref(bound);
  }
  if (on_bound_) on_bound_(triggers);
}

void PortalShortcuts::fail(const std::string& reason) {
  pending_ = nullptr;
  // The failure may end this object through the caller's fallback.
  if (auto on_failed = std::move(on_failed_)) on_failed(reason);
}

void PortalShortcuts::on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
  auto* self = static_cast<PortalShortcuts*>(data);
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  guint64 timestamp = 0;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, nullptr);
  if (self->session_ != session) return;
  for (const auto& shortcut : self->shortcuts_) {
    // The portal's time is not the X server's: the window is presented
    // with the server's current time.
    if (id_of(shortcut) == id) self->on_press_(shortcut.action, GDK_CURRENT_TIME);
  }
}

}  // namespace velmarin::shell
