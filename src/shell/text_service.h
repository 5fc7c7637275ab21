#pragma once
// The desktop's text service on the session bus: other programs (a file
// manager's action, a keyboard tool, a script) send text with
// `SaveText(s)` of the interface app.velmarin.desktop.Services at
// /app/velmarin/desktop, and it is saved like a selection.
//
// Main thread only.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velmarin::shell {

inline constexpr std::string_view kServicesInterface = "app.velmarin.desktop.Services";
inline constexpr std::string_view kServicesPath = "/app/velmarin/desktop";

class TextService {
 public:
  // Exports the interface on `connection`; `on_text` receives each text.
  static Result<TextService> export_on(GDBusConnection* connection, std::function<void(const std::string&)> on_text);
  TextService(TextService&& other) noexcept;
  TextService& operator=(TextService&&) = delete;
  ~TextService();

 private:
  struct Receiver {
    std::function<void(const std::string&)> on_text;
  };
  TextService(GDBusConnection* connection, guint registration, std::unique_ptr<Receiver> receiver);

  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  std::unique_ptr<Receiver> receiver_;
};

}  // namespace velmarin::shell
