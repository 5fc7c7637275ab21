#include "capture/ingest.h"

#include "worker/payloads.h"

namespace velmarin::capture {

std::string capture_metadata(const Json& object) { return to_compact(object); }

std::string app_capture_metadata(std::string_view app_name, std::string_view capture_type) {
  return capture_metadata(Json{{"app_name", app_name}, {"capture_type", capture_type}});
}

Result<Ingested> ingest_text(db::Database& db, std::string_view content, std::string_view source_type,
                             const std::optional<std::string>& metadata) {
  auto id = db.insert_raw_item(content, source_type, std::nullopt, metadata);
  if (!id) return id.take_error();
  auto job = db.queue_job(worker::kTriageJob, worker::triage_payload(*id));
  return Ingested{*id, job ? ok() : Result<void>(job.take_error())};
}

Result<Ingested> ingest_meeting(db::Database& db, const MeetingRecordingInfo& recording) {
  const std::string content = "Meeting recording (" + std::to_string(recording.duration_secs) + " seconds)";
  const std::string metadata = capture_metadata(Json{{"audio_path", recording.audio_path},
                                                     {"capture_type", "meeting"},
                                                     {"duration_secs", recording.duration_secs},
                                                     {"recording_id", recording.recording_id}});
  auto id = db.insert_raw_item(content, kMeetingSource, std::string("audio"), metadata);
  if (!id) return id.take_error();
  auto job = db.queue_job(worker::kTranscribeJob,
                          worker::transcribe_payload(recording.audio_path, *id, recording.recording_id));
  return Ingested{*id, job ? ok() : Result<void>(job.take_error())};
}

}  // namespace velmarin::capture
