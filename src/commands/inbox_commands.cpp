// What capture and triage produced: the dashboard, the briefing of the last
// day, raw items and their counts, notifications, and the job list.

#include "commands/answers.h"
#include "commands/command_groups.h"
#include "core/stored_text.h"
#include "db/database.h"
#include "worker/bulk_commands.h"

namespace velmarin::commands {
namespace {

constexpr std::int64_t kDefaultRawItemLimit = 100;
constexpr std::int64_t kDefaultNotificationLimit = 20;
constexpr std::int64_t kDefaultJobPage = 50;

Result<OrderedJson> get_dashboard_stats(db::Database& db, const ArgumentReader&) {
  return answer(db.get_dashboard_stats());
}

Result<OrderedJson> get_today_briefing(db::Database& db, const ArgumentReader&) {
  return answer(db.get_today_briefing());
}

Result<OrderedJson> get_raw_items(db::Database& db, const ArgumentReader& arguments) {
  auto limit = arguments.optional_integer("limit");
  if (!limit) return limit.take_error();
  auto status = arguments.optional_text("statusFilter");
  if (!status) return status.take_error();
  return answer(db.get_all_raw_items(limit->value_or(kDefaultRawItemLimit), *status));
}

Result<OrderedJson> get_raw_items_count(db::Database& db, const ArgumentReader&) {
  return answer(db.get_raw_items_count());
}

// Clears the triage result along with the status change.
Result<OrderedJson> update_raw_item_status(db::Database& db, const ArgumentReader& arguments) {
  auto id = arguments.text("id");
  if (!id) return id.take_error();
  auto status = arguments.text("status");
  if (!status) return status.take_error();
  if (auto sized = check_stored_text_size("The status", *status); !sized) return sized.take_error();
  return answer(db.update_raw_item_status(*id, *status, std::nullopt));
}

Result<OrderedJson> get_notifications(db::Database& db, const ArgumentReader& arguments) {
  auto status = arguments.optional_text("status");
  if (!status) return status.take_error();
  auto limit = arguments.optional_integer("limit");
  if (!limit) return limit.take_error();
  return answer(db.get_notifications(*status, limit->value_or(kDefaultNotificationLimit)));
}

Result<OrderedJson> get_notification_count(db::Database& db, const ArgumentReader&) {
  return answer(db.get_unread_notification_count());
}

Result<OrderedJson> mark_notification_done(db::Database& db, const ArgumentReader& arguments) {
  auto id = arguments.text("id");
  if (!id) return id.take_error();
  return answer(db.update_notification_status(*id, "done"));
}

Result<OrderedJson> get_recent_jobs(db::Database& db, const ArgumentReader& arguments) {
  auto limit = arguments.optional_integer("limit");
  if (!limit) return limit.take_error();
  auto offset = arguments.optional_integer("offset");
  if (!offset) return offset.take_error();
  return answer(db.get_recent_jobs(limit->value_or(kDefaultJobPage), offset->value_or(0)));
}

// [all, pending or running, completed, failed or parked]
Result<OrderedJson> get_job_counts(db::Database& db, const ArgumentReader&) { return answer(db.get_job_counts()); }

Result<OrderedJson> run_triage_on_item(db::Database& db, const ArgumentReader& arguments) {
  auto raw_item_id = arguments.text("rawItemId");
  if (!raw_item_id) return raw_item_id.take_error();
  return answer(worker::run_triage_on_item(db, *raw_item_id));
}

Result<OrderedJson> run_triage_all_pending(db::Database& db, const ArgumentReader&) {
  return answer(worker::run_triage_all_pending(db));
}

Result<OrderedJson> run_manual_relink(db::Database& db, const ArgumentReader&) {
  return answer(worker::run_manual_relink(db));
}

Result<OrderedJson> run_rebuild_embeddings(db::Database& db, const ArgumentReader&) {
  return answer(worker::run_rebuild_embeddings(db));
}

}  // namespace

std::vector<CommandEntry> inbox_commands() {
  return {
      {"get_dashboard_stats", Lane::quick, with_store(get_dashboard_stats)},
      {"get_today_briefing", Lane::quick, with_store(get_today_briefing)},
      {"get_raw_items", Lane::quick, with_store(get_raw_items)},
      {"get_raw_items_count", Lane::quick, with_store(get_raw_items_count)},
      {"update_raw_item_status", Lane::quick, with_store(update_raw_item_status)},
      {"get_notifications", Lane::quick, with_store(get_notifications)},
      {"get_notification_count", Lane::quick, with_store(get_notification_count)},
      {"mark_notification_done", Lane::quick, with_store(mark_notification_done)},
      {"get_recent_jobs", Lane::quick, with_store(get_recent_jobs)},
      {"get_job_counts", Lane::quick, with_store(get_job_counts)},
      {"run_triage_on_item", Lane::quick, with_store(run_triage_on_item)},
      {"run_triage_all_pending", Lane::quick, with_store(run_triage_all_pending)},
      {"run_manual_relink", Lane::quick, with_store(run_manual_relink)},
      {"run_rebuild_embeddings", Lane::quick, with_store(run_rebuild_embeddings)},
  };
}

}  // namespace velmarin::commands
