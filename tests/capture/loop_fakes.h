#pragma once
// Fakes of the desktop and the embedding model for the capture loop.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/ambient.h"
#include "platform/platform.h"

namespace velmarin::capture::testing {

class FakeDesktop final : public platform::DesktopBridge {
 public:
  std::string app = "Unknown";
  std::optional<std::string> clipboard;
  // The screen's answer; the default is an error.
  std::function<Result<OrderedJson>()> screen = [] { return Result<OrderedJson>(fail("no screen")); };
  int screen_reads = 0;
  // Whether the desktop tells screen changes (the X Damage extension); when
  // it does, show() and draw() count as drawing on the screen.
  bool tells_changes = false;
  bool drawn = true;

  std::string active_app_name() override { return app; }
  std::optional<std::string> read_clipboard() override { return clipboard; }
  Result<OrderedJson> capture_screen_ocr() override {
    ++screen_reads;
    return screen();
  }

  platform::ScreenChange take_screen_change() override {
    if (!tells_changes) return platform::ScreenChange::unknown;
    return std::exchange(drawn, false) ? platform::ScreenChange::changed : platform::ScreenChange::unchanged;
  }

  void show(std::string text, std::string app_name) {
    screen = [text, app_name] { return Result<OrderedJson>(OrderedJson{{"text", text}, {"appName", app_name}}); };
    drawn = true;
  }
};

// A ready embedder that maps every text to one chosen vector, and tasks run
// at once on the caller's thread.
inline AmbientServices inline_services(Clock& clock, std::vector<double> query_vector, bool ready = true) {
  AmbientServices services;
  services.embedder_ready = [ready] { return ready; };
  services.embed_query = [query_vector](std::string_view) { return Result<std::vector<double>>(query_vector); };
  services.spawn = [](PopupKind, std::function<void()> work) { work(); };
  services.clock = &clock;
  return services;
}

}  // namespace velmarin::capture::testing
