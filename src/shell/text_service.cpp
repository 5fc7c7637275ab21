#include "shell/text_service.h"

#include <atomic>
#include <memory>
#include <utility>

#include "capture/selection.h"
#include "db/database.h"
#include "shell/gobject.h"

namespace velmarin::shell {
namespace {

constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='app.velmarin.desktop.Services'>"
    "    <method name='SaveText'><arg type='s' name='text' direction='in'/></method>"
    "  </interface>"
    "</node>";

constexpr const char* kUnanswered = "The text was not saved";

// One call waiting for its answer; it owns the invocation until then.
class PendingCall {
 public:
  explicit PendingCall(GDBusMethodInvocation* invocation) : invocation_(invocation) {}
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;
  ~PendingCall() { answer(fail(kUnanswered)); }

  void answer(const Result<void>& outcome) {
    GDBusMethodInvocation* invocation = invocation_.exchange(nullptr);
    if (!invocation) return;
    // Both return functions take over the invocation and may be called on
    // any thread.
    if (outcome) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                                    outcome.error().c_str());
    }
  }

 private:
  std::atomic<GDBusMethodInvocation*> invocation_;
};

}  // namespace

Result<TextService> TextService::export_on(GDBusConnection* connection,
                                           std::function<void(const std::string&, ServiceAnswer)> on_text) {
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
        auto call = std::make_shared<PendingCall>(invocation);
        if (g_strcmp0(method, "SaveText") != 0) return;
        const gchar* text = nullptr;
        g_variant_get(parameters, "(&s)", &text);
        static_cast<Receiver*>(data)->on_text(text ? text : "",
                                              [call](Result<void> outcome) { call->answer(outcome); });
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

Result<TextService> offer_text_service(GDBusConnection* connection, std::shared_ptr<db::Database> db) {
  return TextService::export_on(connection, [db](const std::string& text, ServiceAnswer answer) {
    capture::handle_service_text(text.c_str(), db, std::move(answer));
  });
}

}  // namespace velmarin::shell
