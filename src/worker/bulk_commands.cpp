#include "worker/bulk_commands.h"

#include <unordered_set>

#include "jobs/capture_metadata.h"
#include "jobs/payloads.h"

namespace velmarin::worker {
namespace {

std::int64_t queue_each(db::Database& db, std::string_view job_type, const std::vector<std::string>& payloads) {
  std::int64_t queued = 0;
  for (const auto& payload : payloads) {
    if (db.queue_job(job_type, payload)) ++queued;
  }
  return queued;
}

// A second triage of one capture would merge its text into the record the
// first run made, or make a duplicate: an item whose triage job is still
// pending or running gets none.
Result<bool> queue_triage(db::Database& db, std::string_view raw_item_id) {
  auto queued = db.queue_job_unless_waiting(jobs::kTriageJob, jobs::triage_payload(raw_item_id));
  if (!queued) return queued.take_error();
  return queued->has_value();
}

}  // namespace

bool awaits_transcript(const db::RawItem& item) {
  // Decided from the content, which only the transcript replaces: the
  // verdict column is rewritten by triage and cleared by a restore.
  return item.content_type == "audio" && jobs::is_meeting_placeholder(item.content);
}

Result<std::int64_t> run_triage_all_pending(db::Database& db) {
  auto items = db.get_all_raw_items(kBulkLimit, std::string("pending"));
  if (!items) return items.take_error();
  std::int64_t queued = 0;
  for (const auto& item : *items) {
    if (awaits_transcript(item)) continue;
    if (auto added = queue_triage(db, item.id); added && *added) ++queued;
  }
  return queued;
}

Result<void> run_triage_on_item(db::Database& db, std::string_view raw_item_id) {
  if (auto item = db.get_raw_item_by_id(raw_item_id); item && awaits_transcript(*item)) {
    return fail("This recording has not been transcribed yet");
  }
  auto queued = queue_triage(db, raw_item_id);
  if (!queued) return queued.take_error();
  return ok();
}

Result<std::int64_t> queue_missing_embed_jobs(db::Database& db) {
  auto records = db.get_record_ids_without_embed_job();
  if (!records) return records.take_error();
  std::int64_t queued = 0;
  for (const auto& id : *records) {
    auto added = db.queue_job_unless_waiting(jobs::kEmbedJob, jobs::record_payload(id));
    if (!added) return added.take_error();
    if (added->has_value()) ++queued;
  }
  return queued;
}

Result<std::int64_t> queue_jobs_of_unhandled_captures(db::Database& db) {
  auto items = db.get_pending_raw_items_without_job();
  if (!items) return items.take_error();
  std::int64_t queued = 0;
  for (const auto& item : *items) {
    Result<std::optional<std::string>> added = std::optional<std::string>();
    if (awaits_transcript(item)) {
      const jobs::CaptureMetadata metadata = jobs::read_capture_metadata(item.metadata);
      if (!metadata.audio_path) continue;
      added = db.queue_job_unless_waiting(
          jobs::kTranscribeJob,
          jobs::transcribe_payload(*metadata.audio_path, item.id, metadata.recording_id.value_or("")));
    } else {
      added = db.queue_job_unless_waiting(jobs::kTriageJob, jobs::triage_payload(item.id));
    }
    if (!added) return added.take_error();
    if (added->has_value()) ++queued;
  }
  return queued;
}

Result<std::int64_t> run_manual_relink(db::Database& db) {
  auto records = db.get_records(kBulkLimit, 0, std::nullopt);
  if (!records) return records.take_error();
  std::vector<std::string> payloads;
  for (const auto& record : *records) payloads.push_back(jobs::record_payload(record.id));
  return queue_each(db, jobs::kLinkJob, payloads);
}

Result<std::int64_t> run_rebuild_embeddings(db::Database& db) {
  auto records = db.get_records(kBulkLimit, 0, std::nullopt);
  if (!records) return records.take_error();
  auto embedded_ids = db.get_embedded_record_ids();
  if (!embedded_ids) return embedded_ids.take_error();
  const std::unordered_set<std::string> embedded(embedded_ids->begin(), embedded_ids->end());
  std::vector<std::string> payloads;
  for (const auto& record : *records) {
    if (!embedded.contains(record.id)) payloads.push_back(jobs::record_payload(record.id));
  }
  return queue_each(db, jobs::kEmbedJob, payloads);
}

}  // namespace velmarin::worker
