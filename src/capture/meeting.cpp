#include "capture/meeting.h"

#include <thread>

#include "capture/ingest.h"
#include "core/log.h"
#include "core/paths.h"

namespace velmarin::capture {
namespace {

// What a stop takes out of the state.
struct StoppedRecording {
  std::string recording_id;
  std::string audio_path;
  std::uint64_t duration_secs = 0;
  std::shared_ptr<RecordingOutcome> outcome;
};

std::uint64_t whole_seconds_since(const std::optional<SteadyTime>& start, Clock& clock) {
  if (!start) return 0;
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock.steady_now() - *start).count();
  return elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
}

// Sets the stop flag and resets the state to idle. Caller holds the lock.
StoppedRecording take_recording(MeetingState& state, Clock& clock) {
  StoppedRecording stopped;
  if (state.stop_flag) state.stop_flag->request_stop();
  stopped.duration_secs = whole_seconds_since(state.started_at, clock);
  stopped.recording_id = state.recording_id.value_or("");
  stopped.audio_path = state.audio_path ? state.audio_path->string() : "";
  stopped.outcome = std::move(state.outcome);
  state.is_recording = false;
  state.recording_id.reset();
  state.started_at.reset();
  state.audio_path.reset();
  state.stop_flag.reset();
  state.outcome.reset();
  return stopped;
}

// Caller holds the lock.
void mark_recording(MeetingState& state, RecordingHandle handle, Clock& clock) {
  state.is_recording = true;
  state.recording_id = handle.recording_id;
  state.started_at = clock.steady_now();
  state.audio_path = handle.audio_path;
  state.stop_flag = handle.stop_flag;
  state.outcome = handle.outcome;
}

// Waits until the recorder has finished the file, so nothing reads it half
// written; an error when it failed or did not finish in time.
Result<void> wait_for_file(const StoppedRecording& stopped) {
  if (!stopped.outcome) return ok();
  auto saved = stopped.outcome->wait(kFinalizeLimit);
  if (!saved) return fail("the recorder did not finish writing the file in time");
  return *saved;
}

MeetingRecordingInfo info_of(const StoppedRecording& stopped) {
  return {stopped.recording_id, stopped.audio_path, stopped.duration_secs};
}

// Keeps a finished recording as a raw item with its transcribe job, both
// or neither.
Result<void> save_recording(db::Database& db, const StoppedRecording& stopped) {
  if (auto saved = wait_for_file(stopped); !saved) return saved;
  auto ingested = ingest_meeting(db, info_of(stopped));
  if (!ingested) return ingested.take_error();
  return ok();
}

// The stop path of the toggle, after the state was reset.
void finish_stop(const MeetingContext& context, const StoppedRecording& stopped) {
  AppHandle& app = *context.app;
  // A recording that no raw item names would never be transcribed: the user
  // hears that it failed, whichever step lost it.
  auto saved = save_recording(*context.db, stopped);
  if (saved) {
    log_info("Meeting", "Stopped: " + std::to_string(stopped.duration_secs) + "s \u2192 transcribe queued");
  } else {
    log_error("Meeting", "Failed to save recording: " + saved.error());
  }
  app.close_window(std::string(kIndicatorLabel));
  if (saved) {
    app.notify("Meeting ended", std::to_string(stopped.duration_secs) + "s recorded \u2014 transcribing...");
  } else {
    app.notify("Meeting failed", "Could not save the recording: " + saved.error());
  }
  app.emit("meeting_stopped",
           OrderedJson{{"duration_secs", stopped.duration_secs}, {"recording_id", stopped.recording_id}});
}

void run_monitor(MeetingContext context, std::string recording_id, StopFlag flag);

void start_from_toggle(const MeetingContext& context) {
  Clock& clock = *context.clock;
  auto data_dir = app_data_directory();
  if (!data_dir) {
    log_error("Meeting", "No data dir: " + data_dir.error());
    return;
  }
  auto handle = start_recording(*data_dir, clock);
  if (!handle) {
    log_error("Meeting", "Failed to start recording: " + handle.error());
    context.app->notify("Meeting failed", handle.error());
    return;
  }
  const std::string recording_id = handle->recording_id;
  StopFlag flag = handle->stop_flag;
  {
    std::lock_guard lock(context.state->mutex);
    mark_recording(*context.state, std::move(*handle), clock);
  }
  log_info("Meeting", "Started recording: " + recording_id);
  context.app->open_window({std::string(kIndicatorLabel), "/"});
  context.app->notify("Meeting started", std::string(kMeetingStartedBody));
  context.app->emit("meeting_started", OrderedJson{{"recording_id", recording_id}});
  std::thread(run_monitor, context, recording_id, flag).detach();
}

// Watches one recording: when its recorder stops itself (silence), runs the
// stop path for it. Leaves alone any recording started after its own.
void run_monitor(MeetingContext context, std::string recording_id, StopFlag flag) {
  try {
    std::stop_source never;
    while (true) {
      context.clock->sleep_for(kMonitorInterval, never.get_token());
      {
        std::lock_guard lock(context.state->mutex);
        if (!context.state->is_recording || context.state->recording_id != recording_id) {
          log_info("Meeting", "Monitor: recording already stopped, exiting monitor");
          return;
        }
      }
      if (!flag.stop_requested()) continue;
      auto_stop(context, recording_id);
      return;
    }
  } catch (const std::exception& error) {
    log_error("Meeting", std::string("Monitor failed: ") + error.what());
  }
}

}  // namespace

OrderedJson to_json(const MeetingStatus& status) {
  OrderedJson json;
  json["is_recording"] = status.is_recording;
  json["recording_id"] = status.recording_id ? OrderedJson(*status.recording_id) : OrderedJson(nullptr);
  json["elapsed_secs"] = status.elapsed_secs ? OrderedJson(*status.elapsed_secs) : OrderedJson(nullptr);
  return json;
}

OrderedJson to_json(const StartMeetingResult& result) { return OrderedJson{{"recording_id", result.recording_id}}; }

OrderedJson to_json(const StopMeetingResult& result) {
  OrderedJson json;
  json["recording_id"] = result.recording_id;
  json["duration_secs"] = result.duration_secs;
  json["raw_item_id"] = result.raw_item_id;
  return json;
}

bool is_meeting_active(MeetingState* state) {
  if (!state) return false;
  std::lock_guard lock(state->mutex);
  return state->is_recording;
}

void auto_stop(const MeetingContext& context, const std::string& recording_id) {
  if (!context.state || !context.app || !context.db) return;
  std::lock_guard start_lock(context.state->start_mutex);
  StoppedRecording stopped;
  {
    std::lock_guard lock(context.state->mutex);
    if (!context.state->is_recording || context.state->recording_id != recording_id) {
      log_info("Meeting", "Monitor: auto-stop flag set but already stopped, exiting");
      return;
    }
    log_info("Meeting", "Auto-stop detected \u2014 triggering stop");
    stopped = take_recording(*context.state, *context.clock);
  }
  finish_stop(context, stopped);
}

void toggle_meeting(const MeetingContext& context) {
  if (!context.state || !context.app) return;
  try {
    std::lock_guard start_lock(context.state->start_mutex);
    bool recording = false;
    {
      std::lock_guard lock(context.state->mutex);
      recording = context.state->is_recording;
    }
    if (!recording) {
      start_from_toggle(context);
      return;
    }
    if (!context.db) return;
    StoppedRecording stopped;
    {
      std::lock_guard lock(context.state->mutex);
      stopped = take_recording(*context.state, *context.clock);
    }
    finish_stop(context, stopped);
  } catch (const std::exception& error) {
    log_error("Meeting", std::string("Toggle failed: ") + error.what());
  }
}

Result<MeetingStatus> get_meeting_status(MeetingState& state, Clock& clock) {
  std::lock_guard lock(state.mutex);
  MeetingStatus status;
  status.is_recording = state.is_recording;
  status.recording_id = state.recording_id;
  if (state.started_at) status.elapsed_secs = whole_seconds_since(state.started_at, clock);
  return status;
}

Result<StartMeetingResult> start_meeting(const std::optional<std::string>& metadata, MeetingState& state,
                                         AppHandle& app, Clock& clock) {
  // Only the start lock is held while the microphone comes up (up to five
  // seconds), so the status poll and the capture loop never wait on it.
  std::lock_guard start_lock(state.start_mutex);
  if (is_meeting_active(&state)) return fail("Already recording a meeting");
  auto data_dir = app_data_directory();
  if (!data_dir) return fail("No data dir: " + data_dir.error());
  auto handle = start_recording(*data_dir, clock);
  if (!handle) return handle.take_error();
  const std::string recording_id = handle->recording_id;
  {
    std::lock_guard lock(state.mutex);
    mark_recording(state, std::move(*handle), clock);
  }
  log_info("Meeting", "Started recording: " + recording_id);
  app.emit("meeting_started", OrderedJson{{"metadata", metadata ? OrderedJson(*metadata) : OrderedJson(nullptr)},
                                          {"recording_id", recording_id}});
  return StartMeetingResult{recording_id};
}

Result<StopMeetingResult> stop_meeting(AppHandle& app, MeetingState& state, db::Database& db, Clock& clock) {
  StoppedRecording stopped;
  {
    std::lock_guard lock(state.mutex);
    if (!state.is_recording) return fail(std::string(kNotRecording));
    stopped = take_recording(state, clock);
  }
  if (auto saved = wait_for_file(stopped); !saved) return fail("Could not save the recording: " + saved.error());

  IngestStep failed_step = IngestStep::raw_item;
  auto raw_item_id = ingest_meeting(db, info_of(stopped), &failed_step);
  if (!raw_item_id) {
    return fail(
        (failed_step == IngestStep::raw_item ? "Failed to insert raw item: " : "Failed to queue transcribe job: ") +
        raw_item_id.error());
  }
  log_info("Meeting", "Stopped recording: " + stopped.recording_id + " (" + std::to_string(stopped.duration_secs) +
                          "s) \u2192 raw_item " + *raw_item_id);
  app.emit("meeting_stopped", OrderedJson{{"duration_secs", stopped.duration_secs},
                                          {"raw_item_id", *raw_item_id},
                                          {"recording_id", stopped.recording_id}});
  return StopMeetingResult{stopped.recording_id, stopped.duration_secs, *raw_item_id};
}

}  // namespace velmarin::capture
