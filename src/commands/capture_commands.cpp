// Typed captures, screen reading, meetings, permissions and the ambient
// snooze.

#include "capture/ambient.h"
#include "capture/meeting.h"
#include "capture/selection.h"
#include "commands/answers.h"
#include "commands/command_groups.h"
#include "platform/platform.h"

namespace velmarin::commands {
namespace {

Result<OrderedJson> capture_text(db::Database& db, const ArgumentReader& arguments) {
  auto text = arguments.text("text");
  if (!text) return text.take_error();
  auto source = arguments.text("source");
  if (!source) return source.take_error();
  auto metadata = arguments.optional_text("metadata");
  if (!metadata) return metadata.take_error();
  return answer(capture::capture_text(db, *text, *source, *metadata));
}

// The helper's answer as it printed it; nothing is stored.
Result<OrderedJson> run_ocr_capture(const CommandCall& call) {
  if (auto app = call.app(); !app) return app.take_error();
  return platform::platform_capture_screen_ocr();
}

Result<OrderedJson> start_meeting(const CommandCall& call) {
  auto app = call.app();
  if (!app) return app.take_error();
  auto state = call.meeting_state();
  if (!state) return state.take_error();
  auto metadata = call.arguments().optional_text("metadata");
  if (!metadata) return metadata.take_error();
  auto started = capture::start_meeting(*metadata, **state, **app);
  if (!started) return started.take_error();
  return capture::to_json(*started);
}

Result<OrderedJson> stop_meeting(const CommandCall& call) {
  auto app = call.app();
  if (!app) return app.take_error();
  auto state = call.meeting_state();
  if (!state) return state.take_error();
  auto db = call.db();
  if (!db) return db.take_error();
  auto stopped = capture::stop_meeting(**app, **state, **db);
  if (!stopped) return stopped.take_error();
  return capture::to_json(*stopped);
}

Result<OrderedJson> get_meeting_status(const CommandCall& call) {
  auto state = call.meeting_state();
  if (!state) return state.take_error();
  auto status = capture::get_meeting_status(**state);
  if (!status) return status.take_error();
  return capture::to_json(*status);
}

// A count too large for the clock snoozes until the end of time.
Result<OrderedJson> snooze_ambient(const CommandCall& call) {
  auto minutes = call.arguments().unsigned_integer("minutes");
  if (!minutes) return minutes.take_error();
  capture::snooze_ambient(*minutes);
  return OrderedJson(nullptr);
}

Result<OrderedJson> check_screen_permission(const CommandCall& call) {
  if (auto app = call.app(); !app) return app.take_error();
  return OrderedJson(platform::check_screen_capture_permission());
}

Result<OrderedJson> check_mic_permission(const CommandCall&) { return OrderedJson(platform::check_mic_permission()); }

Result<OrderedJson> open_privacy_settings(const CommandCall& call) {
  auto setting = call.arguments().text("setting");
  if (!setting) return setting.take_error();
  return answer(platform::open_privacy_settings(*setting));
}

}  // namespace

std::vector<CommandEntry> capture_commands() {
  return {
      {"capture_text", Lane::quick, with_store(capture_text)},
      {"run_ocr_capture", Lane::slow, run_ocr_capture},
      {"start_meeting", Lane::meeting, start_meeting},
      {"stop_meeting", Lane::meeting, stop_meeting},
      {"get_meeting_status", Lane::quick, get_meeting_status},
      {"snooze_ambient", Lane::quick, snooze_ambient},
      // These ask the display or the sound server, which may be slow to answer.
      {"check_screen_permission", Lane::slow, check_screen_permission},
      {"check_mic_permission", Lane::slow, check_mic_permission},
      {"open_privacy_settings", Lane::slow, open_privacy_settings},
  };
}

}  // namespace velmarin::commands
