// The triage job: the model's verdict on one raw item becomes the item's
// status, and a kept item a new record (with entities, project, follow-up
// embed job, notifications and the meeting summary event) or an addition to
// a recent record with the same title.

#include <optional>
#include <string>

#include "ai/triage.h"
#include "core/json.h"
#include "core/log.h"
#include "core/stored_text.h"
#include "jobs/capture_metadata.h"
#include "jobs/payloads.h"
#include "jobs/sources.h"
#include "worker/handlers.h"
#include "worker/record_handlers.h"

namespace velmarin::worker {
namespace {

std::string verdict_text(const ai::TriageResult& verdict) { return to_compact(ai::to_json(verdict)); }

// {"merged_into": d, "original_triage": the verdict with its keys ascending}.
std::string merge_text(const std::string& record_id, const ai::TriageResult& verdict) {
  return to_compact(Json{{"merged_into", record_id}, {"original_triage", Json(ai::to_json(verdict))}});
}

std::string tags_text(const std::vector<std::string>& tags) { return to_compact(Json(tags)); }

// action_items, decisions and key_points, each only when not empty; none
// when all three are.
std::optional<std::string> meta_text(const ai::TriageResult& verdict) {
  OrderedJson meta = OrderedJson::object();
  if (!verdict.action_items.empty()) meta["action_items"] = verdict.action_items;
  if (!verdict.decisions.empty()) meta["decisions"] = verdict.decisions;
  if (!verdict.key_points.empty()) meta["key_points"] = verdict.key_points;
  if (meta.empty()) return std::nullopt;
  return to_compact(meta);
}

struct NotificationText {
  std::string type;
  std::string body;
};

std::optional<NotificationText> notification_for(const ai::TriageResult& verdict) {
  const bool due = verdict.due_date && !verdict.due_date->empty();
  const std::string& type = verdict.record_type;
  if (type == "meeting") {
    if (due) return NotificationText{"followup", "Scheduled: " + *verdict.due_date};
    return std::nullopt;
  }
  if (type == "tasklike") return NotificationText{"todo", due ? "Due: " + *verdict.due_date : verdict.summary};
  if (type == "decision") return NotificationText{"decision_pending", verdict.summary};
  if (due) return NotificationText{"todo", "Due: " + *verdict.due_date};
  return std::nullopt;
}

OrderedJson meeting_result(const std::string& record_id, const db::RawItem& item, const ai::TriageResult& verdict) {
  OrderedJson payload = OrderedJson::object();
  payload["record_id"] = record_id;
  payload["title"] = verdict.title;
  payload["summary"] = verdict.summary;
  payload["content"] = item.content;
  payload["tags"] = verdict.tags;
  payload["entities"] = ai::to_json(verdict.entities);
  payload["record_type"] = verdict.record_type;
  payload["action_items"] = verdict.action_items;
  payload["decisions"] = verdict.decisions;
  payload["key_points"] = verdict.key_points;
  return payload;
}

// The meeting summary window opens from this event.
void announce_meeting(const JobContext& context, const std::string& record_id, const db::RawItem& item,
                      const ai::TriageResult& verdict) {
  if (item.source_type == jobs::kMeetingSource || verdict.record_type == "transcript") {
    context.app.emit("meeting_result", meeting_result(record_id, item, verdict));
  }
}

// The verdict an earlier run of triage stored with the item, if it can be read.
std::optional<ai::TriageResult> stored_verdict(const db::RawItem& item) {
  if (item.status != "triaged" || !item.triage_result) return std::nullopt;
  auto json = parse_json(*item.triage_result);
  if (!json) return std::nullopt;
  auto verdict = ai::read_triage_result(*json);
  if (!verdict) return std::nullopt;
  return std::move(*verdict);
}

// A run of a job whose earlier run already created the record: finish what
// that run left undone (its embed job, notification and meeting event)
// instead of making a second record or merging the item into its own
// record. Only a record made since the job was queued is this job's; an
// older one belongs to an earlier triage of the item, and this job asks the
// model again.
Result<bool> finish_earlier_run(const JobContext& context, const db::RawItem& item, std::string_view queued_at) {
  db::Database& db = context.db;
  auto existing = db.find_record_by_raw_item(item.id, queued_at);
  if (!existing) return existing.take_error();
  if (!*existing) return false;
  const std::string& record_id = **existing;

  const std::string payload = jobs::record_payload(record_id);
  auto queued = db.has_job(jobs::kEmbedJob, payload);
  if (!queued) return queued.take_error();
  // A record is written with its embed job; one without it comes from a
  // store written before the two were one transaction, where the steps
  // after the record ran in order, so every later one is missing too.
  bool stopped_early = !*queued;
  if (stopped_early) {
    if (auto job = db.queue_job(jobs::kEmbedJob, payload); !job) return job.take_error();
  }
  if (auto verdict = stored_verdict(item)) {
    if (auto notification = notification_for(*verdict)) {
      auto noted = db.has_notification_for("record", record_id);
      if (noted && !*noted) {
        static_cast<void>(db.create_notification(notification->type, verdict->title, notification->body,
                                                 std::string("record"), record_id));
        stopped_early = true;
      }
    }
    if (stopped_early) announce_meeting(context, record_id, item, *verdict);
  }
  log_info("Worker", "Triage of " + item.id + " already made record " + record_id);
  return true;
}

Result<void> merge_into(db::Database& db, const db::RawItem& item, const std::string& record_id,
                        const ai::TriageResult& verdict) {
  // A failed append leaves the record as it was; the item is merged all the
  // same, as the verdict says.
  if (auto added = db.append_record_content(record_id, item.content); added && *added < item.content.size()) {
    log_stored_text_cut("Worker", "the text merged from " + item.id + " into record " + record_id, item.content.size(),
                        *added);
  }
  if (auto status = db.update_raw_item_status(item.id, "merged", merge_text(record_id, verdict)); !status) {
    return status.take_error();
  }
  log_info("Worker", "Dedup: merged " + item.id + " into existing record " + record_id);
  return ok();
}

Result<void> create_record(const JobContext& context, const db::RawItem& item, const ai::TriageResult& verdict) {
  db::Database& db = context.db;
  auto record_id = db.insert_record({.record_type = verdict.record_type,
                                     .title = verdict.title,
                                     .summary = verdict.summary,
                                     .content = item.content,
                                     .confidence = verdict.confidence,
                                     .tags = tags_text(verdict.tags),
                                     .source = item.source_type,
                                     .meta = meta_text(verdict),
                                     .raw_item_id = item.id,
                                     .jobs = {jobs::kEmbedJob}});
  if (!record_id) return record_id.take_error();
  const std::string& id = *record_id;

  link_entities(db, id, verdict.entities);

  if (auto project = jobs::read_capture_metadata(item.metadata).project_id) {
    static_cast<void>(db.add_record_to_project(*project, id, "auto"));
    log_info("Worker", "Auto-assigned to project: " + log_excerpt(*project));
  }

  if (auto notification = notification_for(verdict)) {
    static_cast<void>(
        db.create_notification(notification->type, verdict.title, notification->body, std::string("record"), id));
  }

  announce_meeting(context, id, item, verdict);

  log_info("Worker",
           "Triaged: " + item.id + " \u2192 " + verdict.record_type + " (" + log_excerpt(verdict.title) + ")");
  return ok();
}

}  // namespace

Result<void> handle_triage(const JobContext& context, std::string_view payload, std::string_view queued_at) {
  auto raw_item_id = jobs::read_triage_payload(payload);
  if (!raw_item_id) return raw_item_id.take_error();
  db::Database& db = context.db;

  auto item = db.get_raw_item_by_id(*raw_item_id);
  if (!item) return fail("Raw item not found " + *raw_item_id + ": " + item.error());

  auto finished = finish_earlier_run(context, *item, queued_at);
  if (!finished) return finished.take_error();
  if (*finished) return ok();

  auto verdict = ai::run_triage(context.client, item->content, item->metadata, context.clock.now());
  if (!verdict) return verdict.take_error();

  const char* status = verdict->should_store ? "triaged" : "ignored";
  if (auto written = db.update_raw_item_status(item->id, status, verdict_text(*verdict)); !written) {
    return written.take_error();
  }
  if (!verdict->should_store) {
    log_info("Worker", "Dropped: " + item->id + " \u2014 " + log_excerpt(verdict->why_kept_or_dropped));
    return ok();
  }

  // Two meetings with the same title are two meetings, never one record.
  if (item->source_type != jobs::kMeetingSource) {
    auto duplicate = db.find_duplicate_record(verdict->title, verdict->record_type);
    if (duplicate && *duplicate) return merge_into(db, *item, **duplicate, *verdict);
  }
  return create_record(context, *item, *verdict);
}

}  // namespace velmarin::worker
