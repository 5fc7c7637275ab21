#include "session_bus.h"

#include <stdexcept>
#include <thread>

namespace velmarin::shell::testing {
namespace {

constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

GVariant* call(const std::string& bus_name, const std::string& path, const char* interface, const char* method,
               GVariant* parameters, const GVariantType* reply_type) {
  struct Outcome {
    bool done = false;
    GVariant* reply = nullptr;
  } outcome;
  g_dbus_connection_call(
      session_bus(), bus_name.c_str(), path.c_str(), interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
      30000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        out->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        out->done = true;
      },
      &outcome);
  pump_bus_until([&] { return outcome.done; });
  return outcome.reply;
}

void read_entries(GVariant* layout, std::vector<MenuEntry>& entries) {
  GVariantIter* children = nullptr;
  gint32 id = 0;
  GVariant* properties = nullptr;
  g_variant_get(layout, "(i@a{sv}av)", &id, &properties, &children);
  GVariant* child = nullptr;
  while (g_variant_iter_next(children, "v", &child)) {
    gint32 child_id = 0;
    GVariant* child_properties = nullptr;
    GVariantIter* grandchildren = nullptr;
    g_variant_get(child, "(i@a{sv}av)", &child_id, &child_properties, &grandchildren);
    MenuEntry entry{.id = child_id};
    const gchar* text = nullptr;
    if (g_variant_lookup(child_properties, "label", "&s", &text)) entry.label = text;
    if (g_variant_lookup(child_properties, "type", "&s", &text)) entry.separator = g_strcmp0(text, "separator") == 0;
    gboolean visible = TRUE;
    if (!g_variant_lookup(child_properties, "visible", "b", &visible) || visible) entries.push_back(entry);
    g_variant_iter_free(grandchildren);
    g_variant_unref(child_properties);
    g_variant_unref(child);
  }
  g_variant_iter_free(children);
  g_variant_unref(properties);
}

// A text or object path property of the tray item; empty when unreadable.
std::string item_property(const TrayItem& item, const char* name) {
  GVariant* reply = call(item.bus_name, item.path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"));
  if (!reply) return {};
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string text = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

}  // namespace

GDBusConnection* session_bus() {
  static GDBusConnection* connection = [] {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) throw std::runtime_error("no session bus: run the test under dbus-run-session");
    return bus;
  }();
  return connection;
}

bool pump_bus_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool name_has_owner(const std::string& name) {
  GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"));
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

std::optional<pid_t> owner_pid(const std::string& name) {
  GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"));
  if (!reply) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<pid_t>(pid);
}

bool TrayWatcher::registered_by(pid_t pid) {
  for (const auto& item : items_) {
    if (owner_pid(item.bus_name) == pid) {
      const TrayItem own = item;
      items_ = {own};
      return true;
    }
  }
  return false;
}

TrayWatcher::TrayWatcher() {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer data) {
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
          const gchar* service = nullptr;
          g_variant_get(parameters, "(&s)", &service);
          TrayItem item{sender, "/StatusNotifierItem"};
          if (service && service[0] == '/') item.path = service;
          static_cast<TrayWatcher*>(data)->items_.push_back(item);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
         gpointer) -> GVariant* {
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
        if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        return g_variant_new_strv(nullptr, 0);
      },
      nullptr,
      {}};
  registration_ = g_dbus_connection_register_object(session_bus(), "/StatusNotifierWatcher", node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  owner_ = g_bus_own_name_on_connection(session_bus(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                        nullptr, nullptr, nullptr, nullptr);
  pump_bus_until([] { return name_has_owner("org.kde.StatusNotifierWatcher"); });
}

TrayWatcher::~TrayWatcher() {
  g_bus_unown_name(owner_);
  g_dbus_connection_unregister_object(session_bus(), registration_);
}

std::vector<MenuEntry> TrayWatcher::menu(const TrayItem& item) {
  std::vector<MenuEntry> entries;
  const std::string path = item_property(item, "Menu");
  if (path.empty()) return entries;
  const gchar* no_properties[] = {nullptr};
  GVariant* layout = call(item.bus_name, path, "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii^as)", 0, -1, no_properties), G_VARIANT_TYPE("(u(ia{sv}av))"));
  if (!layout) return entries;
  GVariant* root = g_variant_get_child_value(layout, 1);
  read_entries(root, entries);
  g_variant_unref(root);
  g_variant_unref(layout);
  return entries;
}

std::string TrayWatcher::title(const TrayItem& item) { return item_property(item, "Title"); }

std::string TrayWatcher::property(const TrayItem& item, const std::string& name) {
  return item_property(item, name.c_str());
}

void TrayWatcher::click(const TrayItem& item, int id) {
  const std::string path = item_property(item, "Menu");
  if (path.empty()) return;
  GVariant* reply = call(item.bus_name, path, "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr);
  if (reply) g_variant_unref(reply);
}

bool save_text(const std::string& text) {
  GVariant* reply = call("app.velmarin.desktop", "/app/velmarin/desktop", "app.velmarin.desktop.Services", "SaveText",
                         g_variant_new("(s)", text.c_str()), nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

bool signal_session_client(const std::string& signal) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&arguments, "v", g_variant_new_uint32(0));  // the signal's flags
  GVariant* reply = call(
      "org.gnome.SessionManager", "/org/gnome/SessionManager/Client1", "org.freedesktop.DBus.Mock", "EmitSignal",
      g_variant_new("(sssav)", "org.gnome.SessionManager.ClientPrivate", signal.c_str(), "u", &arguments), nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace velmarin::shell::testing
