#pragma once
// The capture loop that runs without being asked: every 2 seconds it may
// look at the clipboard (every 3rd pass), the frontmost application (every
// 2nd) and the screen's text (every 4th in a meeting, 10th in a productive
// application, 30th otherwise), filters what it reads and stores it as raw
// items for triage, with the popup tasks of ambient.h on top. A screen that
// nothing was drawn on since its last read is not read again: its last text
// takes the same road once more, which costs no helper run. Nor is the
// screen read while a skipped application is in front.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "capture/ambient.h"
#include "capture/meeting.h"
#include "core/app_handle.h"
#include "core/clock.h"
#include "db/database.h"
#include "platform/platform.h"

namespace velmarin::capture {

inline constexpr std::chrono::seconds kPassInterval{2};
inline constexpr std::uint32_t kHourlyCaptureLimit = 30;

struct PassiveLoopContext {
  std::shared_ptr<AppHandle> app;
  std::shared_ptr<db::Database> db;  // no store: passes do nothing
  std::shared_ptr<MeetingState> meeting;
  platform::DesktopBridge* bridge = &platform::linux_bridge();
  AmbientServices services = default_ambient_services();
  Clock* clock = &system_clock();
};

// The loop's state and one pass of it. Not thread-safe: one thread runs it.
class PassiveCapture {
 public:
  explicit PassiveCapture(PassiveLoopContext context);

  // One wake-up: everything after the 2-second sleep.
  void pass();

  std::uint32_t tick() const { return tick_; }
  std::uint32_t captures_this_hour() const { return captures_this_hour_; }
  const std::string& current_app() const { return current_app_; }

 private:
  void check_clipboard();
  void check_frontmost_app();
  void read_screen();
  void handle_screen_text(const std::string& text, const std::string& app);
  // `app` becomes the current application; false when it is skipped (and
  // then said so in the early passes).
  bool enter_app(const std::string& app);
  void capture_writing(const std::string& app, const std::string& cleaned);
  void start_ambient(const std::string& content, bool meeting);
  bool store(std::string_view content, std::string_view source, std::string_view app, std::string_view type);
  PopupTask popup_task() const;

  PassiveLoopContext context_;
  PopupShared shared_;
  std::uint32_t tick_ = 0;
  std::string current_app_;
  std::string last_clipboard_;
  std::map<std::string, std::string> previous_text_;
  std::map<std::string, std::string> last_stored_;
  // The answer of the last successful screen read, given again while the
  // screen stays unchanged and its application stays in front.
  struct ScreenRead {
    std::string text;
    std::string app;
  };
  std::optional<ScreenRead> last_read_;
  std::uint32_t captures_this_hour_ = 0;
  SteadyTime hour_start_;  // steady: a clock set back never stretches the hour
  bool meeting_ = false;
  std::uint32_t interval_ = 30;
  bool verbose_ = false;
};

// Runs passes every 2 seconds until `stop` is requested.
void passive_capture_loop(PassiveLoopContext context, std::stop_token stop);

}  // namespace velmarin::capture
