#include "shell/text_service.h"

#include <memory>

#include "shell/gobject.h"

namespace velmarin::shell {
namespace {

constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='app.velmarin.desktop.Services'>"
    "    <method name='SaveText'><arg type='s' name='text' direction='in'/></method>"
    "  </interface>"
    "</node>";

}  // namespace

Result<TextService> TextService::export_on(GDBusConnection* connection,
                                           std::function<void(const std::string&)> on_text) {
  if (!connection) return fail("no session bus connection");
  GError* raw_error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &raw_error);
  if (!node) {
    GErrorPtr error(raw_error);
    return fail(error ? error->message : "invalid interface description");
  }
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer data) {
        if (g_strcmp0(method, "SaveText") != 0) return;
        const gchar* text = nullptr;
        g_variant_get(parameters, "(&s)", &text);
        static_cast<Receiver*>(data)->on_text(text ? text : "");
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      nullptr,
      nullptr,
      {}};
  auto receiver = std::make_unique<Receiver>(Receiver{std::move(on_text)});
  const std::string path(kServicesPath);
  const guint registration = g_dbus_connection_register_object(connection, path.c_str(), node->interfaces[0], &vtable,
                                                               receiver.get(), nullptr, &raw_error);
  g_dbus_node_info_unref(node);
  if (registration == 0) {
    GErrorPtr error(raw_error);
    return fail(error ? error->message : "could not export the text service");
  }
  return TextService(connection, registration, std::move(receiver));
}

TextService::TextService(GDBusConnection* connection, guint registration, std::unique_ptr<Receiver> receiver)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      registration_(registration),
      receiver_(std::move(receiver)) {}

TextService::TextService(TextService&& other) noexcept
    : connection_(other.connection_), registration_(other.registration_), receiver_(std::move(other.receiver_)) {
  other.connection_ = nullptr;
  other.registration_ = 0;
}

TextService::~TextService() {
  if (!connection_) return;
  g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

}  // namespace velmarin::shell
