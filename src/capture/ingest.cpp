#include "capture/ingest.h"

#include "core/log.h"
#include "core/stored_text.h"
#include "jobs/capture_metadata.h"
#include "jobs/payloads.h"
#include "jobs/sources.h"

namespace velmarin::capture {
namespace {

struct CaptureRows {
  std::string_view content;
  std::string_view source_type;
  std::optional<std::string> content_type;
  std::optional<std::string> metadata;
  std::string_view job_type;
  // The job's payload, given the new raw item's id.
  std::function<std::string(const std::string&)> payload_for;
};

Result<std::string> write_capture(db::Database& db, const CaptureRows& rows, IngestStep* failed_step) {
  std::string raw_item_id;
  IngestStep step = IngestStep::raw_item;
  auto written = db.write_capture([&](db::Database::CaptureWriter& writer) -> Result<void> {
    auto id = writer.insert_raw_item(rows.content, rows.source_type, rows.content_type, rows.metadata);
    if (!id) return id.take_error();
    raw_item_id = *id;
    step = IngestStep::job;
    auto job = writer.queue_job(rows.job_type, rows.payload_for(raw_item_id));
    if (!job) return job.take_error();
    return ok();
  });
  if (!written) {
    if (failed_step) *failed_step = step;
    return written.take_error();
  }
  return raw_item_id;
}

}  // namespace

Result<std::string> ingest_text(db::Database& db, std::string_view content, std::string_view source_type,
                                const std::optional<std::string>& metadata) {
  const std::string_view kept =
      cut_and_log_stored_text("Capture", "a " + log_excerpt(source_type) + " capture", content);
  return write_capture(db,
                       {.content = kept,
                        .source_type = source_type,
                        .metadata = metadata,
                        .job_type = jobs::kTriageJob,
                        .payload_for = [](const std::string& id) { return jobs::triage_payload(id); }},
                       nullptr);
}

Result<std::string> ingest_meeting(db::Database& db, const MeetingRecordingInfo& recording, IngestStep* failed_step) {
  const std::string content = jobs::meeting_placeholder(recording.duration_secs);
  return write_capture(db,
                       {.content = content,
                        .source_type = jobs::kMeetingSource,
                        .content_type = std::string("audio"),
                        .metadata = jobs::write_capture_metadata({.capture_type = std::string(jobs::kMeetingCapture),
                                                                  .audio_path = recording.audio_path,
                                                                  .recording_id = recording.recording_id,
                                                                  .duration_secs = recording.duration_secs}),
                        .job_type = jobs::kTranscribeJob,
                        .payload_for =
                            [&recording](const std::string& id) {
                              return jobs::transcribe_payload(recording.audio_path, id, recording.recording_id);
                            }},
                       failed_step);
}

}  // namespace velmarin::capture
