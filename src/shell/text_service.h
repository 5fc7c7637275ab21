#pragma once
// The desktop's text service on the session bus: other programs (a file
// manager's action, a keyboard tool, a script) send text with
// `SaveText(s)` of the interface app.velmarin.desktop.Services at
// /app/velmarin/desktop, and it is saved like a selection. The call is
// answered once the text and its triage job are committed to the store,
// or with an error saying why the text was not saved, so an answer never
// stands for a text that a crash could still lose.
//
// Main thread only; the answer may be sent from any thread.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velmarin::db {
class Database;
}

namespace velmarin::shell {

inline constexpr std::string_view kServicesInterface = "app.velmarin.desktop.Services";
inline constexpr std::string_view kServicesPath = "/app/velmarin/desktop";

// Answers one call: success, or the D-Bus error
// org.freedesktop.DBus.Error.Failed with the failure's text. Callable once,
// from any thread; a call whose answer is dropped unsent is answered with a
// failure.
using ServiceAnswer = std::function<void(Result<void>)>;

class TextService {
 public:
  // Exports the interface on `connection`; `on_text` receives each text
  // with the answer to send once it is handled.
  static Result<TextService> export_on(GDBusConnection* connection,
                                       std::function<void(const std::string&, ServiceAnswer)> on_text);
  TextService(TextService&& other) noexcept;
  TextService& operator=(TextService&&) = delete;
  ~TextService();

 private:
  struct Receiver {
    std::function<void(const std::string&, ServiceAnswer)> on_text;
  };
  TextService(GDBusConnection* connection, guint registration, std::unique_ptr<Receiver> receiver);

  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  std::unique_ptr<Receiver> receiver_;
};

// The service as the desktop offers it: each text saved into `db` as a
// selection sent through the service.
Result<TextService> offer_text_service(GDBusConnection* connection, std::shared_ptr<db::Database> db);

}  // namespace velmarin::shell
