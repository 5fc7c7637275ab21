#include "capture/ingest.h"

#include "jobs/capture_metadata.h"
#include "jobs/payloads.h"
#include "jobs/sources.h"

namespace velmarin::capture {

Result<Ingested> ingest_text(db::Database& db, std::string_view content, std::string_view source_type,
                             const std::optional<std::string>& metadata) {
  auto id = db.insert_raw_item(content, source_type, std::nullopt, metadata);
  if (!id) return id.take_error();
  auto job = db.queue_job(jobs::kTriageJob, jobs::triage_payload(*id));
  return Ingested{*id, job ? ok() : Result<void>(job.take_error())};
}

Result<Ingested> ingest_meeting(db::Database& db, const MeetingRecordingInfo& recording) {
  const std::string content = jobs::meeting_placeholder(recording.duration_secs);
  const std::string metadata = jobs::write_capture_metadata({.capture_type = std::string(jobs::kMeetingCapture),
                                                             .audio_path = recording.audio_path,
                                                             .recording_id = recording.recording_id,
                                                             .duration_secs = recording.duration_secs});
  auto id = db.insert_raw_item(content, jobs::kMeetingSource, std::string("audio"), metadata);
  if (!id) return id.take_error();
  auto job =
      db.queue_job(jobs::kTranscribeJob, jobs::transcribe_payload(recording.audio_path, *id, recording.recording_id));
  return Ingested{*id, job ? ok() : Result<void>(job.take_error())};
}

}  // namespace velmarin::capture
