#pragma once
// Meeting recordings started and stopped by the user: the shortcut and tray
// toggle (with indicator window, notifications and an auto-stop monitor)
// and the three commands of the user interface. A finished recording
// becomes a raw item with a "transcribe" job once its file is complete.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture/recorder.h"
#include "core/app_handle.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/result.h"
#include "db/database.h"

namespace velmarin::capture {

inline constexpr std::string_view kIndicatorLabel = "meeting-indicator";
inline constexpr std::string_view kMeetingStartedBody = "Recording audio \u2014 press Super+Shift+M to stop";
// How long a stop waits for the recorder to finish writing its file.
inline constexpr std::chrono::seconds kFinalizeLimit{5};
inline constexpr std::chrono::seconds kMonitorInterval{5};
inline constexpr std::string_view kNotRecording = "Not currently recording";

// The one recording state of the process. All five recording fields are
// set together by a start and cleared together by a stop, under `mutex`.
struct MeetingState {
  std::mutex mutex;
  bool is_recording = false;
  std::optional<std::string> recording_id;
  std::optional<SteadyTime> started_at;  // durations never jump with the wall clock
  std::optional<std::filesystem::path> audio_path;
  std::optional<StopFlag> stop_flag;
  // How the recorder of the current recording ended; a stop waits on it.
  std::shared_ptr<RecordingOutcome> outcome;

  // Held (before `mutex`) by every start and toggle, so two quick toggles
  // never both start a recorder.
  std::mutex start_mutex;
};

struct MeetingStatus {
  bool is_recording = false;
  std::optional<std::string> recording_id;
  std::optional<std::uint64_t> elapsed_secs;
};

struct StartMeetingResult {
  std::string recording_id;
};

struct StopMeetingResult {
  std::string recording_id;
  std::uint64_t duration_secs = 0;
  std::string raw_item_id;
};

OrderedJson to_json(const MeetingStatus& status);
OrderedJson to_json(const StartMeetingResult& result);
OrderedJson to_json(const StopMeetingResult& result);

// Whether a meeting is being recorded now; false without a state.
bool is_meeting_active(MeetingState* state);

// Everything the toggle and its monitor need; the monitor outlives the
// call, so the parts are shared. `clock` must live as long as the process.
struct MeetingContext {
  std::shared_ptr<AppHandle> app;
  std::shared_ptr<MeetingState> state;
  std::shared_ptr<db::Database> db;
  Clock* clock = &system_clock();
};

// Starts a recording when none runs, stops the running one otherwise.
// Reports through notifications, events and log lines, never to a caller.
void toggle_meeting(const MeetingContext& context);

// What a recording's monitor does once the recorder stopped by itself: runs
// the toggle's stop path for `recording_id`, unless that recording was
// stopped meanwhile (a later recording is never stopped for it).
void auto_stop(const MeetingContext& context, const std::string& recording_id);

Result<MeetingStatus> get_meeting_status(MeetingState& state, Clock& clock = system_clock());
Result<StartMeetingResult> start_meeting(const std::optional<std::string>& metadata, MeetingState& state,
                                         AppHandle& app, Clock& clock = system_clock());
Result<StopMeetingResult> stop_meeting(AppHandle& app, MeetingState& state, db::Database& db,
                                       Clock& clock = system_clock());

}  // namespace velmarin::capture
