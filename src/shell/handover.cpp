#include "shell/handover.h"

#include <gio/gio.h>

#include "core/constants.h"
#include "shell/gobject.h"

namespace velmarin::shell {
namespace {

constexpr const char* kApplicationInterface = "org.freedesktop.Application";

std::string error_text(GError* raw) {
  GErrorPtr error(raw);
  return error ? error->message : "unknown error";
}

std::string object_path() {
  std::string path = "/" + std::string(kAppIdentifier);
  for (char& c : path) {
    if (c == '.') c = '/';
  }
  return path;
}

GVariant* platform_data(const LaunchIds& launch) {
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  if (!launch.startup_id.empty()) {
    g_variant_builder_add(&data, "{sv}", "desktop-startup-id", g_variant_new_string(launch.startup_id.c_str()));
  }
  if (!launch.activation_token.empty()) {
    g_variant_builder_add(&data, "{sv}", "activation-token", g_variant_new_string(launch.activation_token.c_str()));
  }
  return g_variant_builder_end(&data);
}

// The method and its parameters for `options`; no method when the start
// asks for nothing (the login entry's start of an app that already runs).
std::pair<const char*, GVariant*> request_for(const StartOptions& options, const LaunchIds& launch) {
  if (options.action) {
    return {"ActivateAction", g_variant_new("(s@av@a{sv})", options.action->c_str(),
                                            g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0), platform_data(launch))};
  }
  if (!options.links.empty()) {
    GVariantBuilder links;
    g_variant_builder_init(&links, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& link : options.links) g_variant_builder_add(&links, "s", link.c_str());
    GVariant* parameter = g_variant_new_variant(g_variant_builder_end(&links));
    return {"ActivateAction",
            g_variant_new("(s@av@a{sv})", kOpenLinksAction, g_variant_new_array(G_VARIANT_TYPE_VARIANT, &parameter, 1),
                          platform_data(launch))};
  }
  if (!asks_running_app(options)) return {nullptr, nullptr};
  return {"Activate", g_variant_new("(@a{sv})", platform_data(launch))};
}

// Waits until the app owns its name on `bus`, up to kHandoverWait.
bool wait_for_owner(GDBusConnection* bus) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  bool owned = false;
  bool timed_out = false;
  const guint watch = g_bus_watch_name_on_connection(
      bus, std::string(kAppIdentifier).c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr,
      &owned, nullptr);
  GSource* timeout = g_timeout_source_new_seconds(kHandoverWait.count());
  g_source_set_callback(
      timeout,
      [](gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out, nullptr);
  g_source_attach(timeout, context);
  while (!owned && !timed_out) g_main_context_iteration(context, TRUE);
  g_source_destroy(timeout);
  g_source_unref(timeout);
  g_bus_unwatch_name(watch);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return owned;
}

}  // namespace

bool asks_running_app(const StartOptions& options) {
  return options.action || !options.links.empty() || !options.minimized;
}

Result<void> hand_over(const LockHolder& holder, const StartOptions& options, const LaunchIds& launch) {
  const auto [method, parameters] = request_for(options, launch);
  if (!method) return {};
  if (holder.bus_address.empty()) {
    g_variant_unref(g_variant_ref_sink(parameters));
    return fail("it has noted no session bus");
  }
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      holder.bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_error));
  if (!bus) {
    g_variant_unref(g_variant_ref_sink(parameters));
    return fail("its session bus " + holder.bus_address + " cannot be reached: " + error_text(raw_error));
  }
  if (!wait_for_owner(bus.get())) {
    g_variant_unref(g_variant_ref_sink(parameters));
    return fail("it does not answer on its session bus " + holder.bus_address);
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), std::string(kAppIdentifier).c_str(), object_path().c_str(), kApplicationInterface, method, parameters,
      nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<int>(std::chrono::milliseconds(kHandoverWait).count()), nullptr,
      &raw_error);
  if (!reply) return fail("it did not take the request: " + error_text(raw_error));
  g_variant_unref(reply);
  g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  return {};
}

}  // namespace velmarin::shell
