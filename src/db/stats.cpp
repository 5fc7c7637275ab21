#include "db/database.h"
#include "db/rows.h"
#include "db/tag_tally.h"

namespace velmarin::db {
namespace {

constexpr std::size_t kTopTags = 15;

Result<DailyActivity> read_daily_activity(const Statement& row) {
  ColumnReader column(row);
  DailyActivity activity;
  activity.date = column.text();
  activity.count = column.integer();
  return column.finish(std::move(activity));
}

Result<TypeCount> read_type_count(const Statement& row) {
  ColumnReader column(row);
  TypeCount count;
  count.record_type = column.text();
  count.count = column.integer();
  return column.finish(std::move(count));
}

struct StoredTags {
  std::int64_t order = 0;
  std::string text;
};

Result<StoredTags> read_stored_tags(const Statement& row) {
  ColumnReader column(row);
  StoredTags stored;
  stored.order = column.integer();
  stored.text = column.text();
  return column.finish(std::move(stored));
}

struct StatCount {
  std::int64_t* field;
  const char* sql;
};

}  // namespace

Result<DashboardStats> Database::get_dashboard_stats() {
  DashboardStats stats;
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  // Calendar days are UTC dates: a stored timestamp compares at or above
  // SQLite's date text exactly when it falls on that date or later.
  const StatCount counts[] = {
      {&stats.total_records, "SELECT COUNT(*) FROM records"},
      {&stats.total_decisions, "SELECT COUNT(*) FROM records WHERE type = 'decision'"},
      {&stats.total_meetings, "SELECT COUNT(*) FROM records WHERE type = 'meeting'"},
      {&stats.total_insights, "SELECT COUNT(*) FROM records WHERE type = 'insight'"},
      {&stats.total_ideas, "SELECT COUNT(*) FROM records WHERE type = 'idea'"},
      {&stats.total_entities, "SELECT COUNT(*) FROM entities"},
      {&stats.total_links, "SELECT COUNT(*) FROM record_links"},
      {&stats.records_today, "SELECT COUNT(*) FROM records WHERE created_at >= date('now')"},
      {&stats.records_this_week, "SELECT COUNT(*) FROM records WHERE created_at >= date('now', '-7 days')"},
  };
  for (const auto& count : counts) {
    auto value = query_integer(connection, count.sql);
    if (!value) return value.take_error();
    *count.field = *value;
  }
  auto activity = query_rows<DailyActivity>(
      connection,
      "SELECT date(created_at) as d, COUNT(*) as c FROM records WHERE created_at >= date('now', '-13 days') "
      "GROUP BY d ORDER BY d",
      UnreadableRow::skip, read_daily_activity);
  if (!activity) return activity.take_error();
  stats.daily_activity = std::move(*activity);
  auto types =
      query_rows<TypeCount>(connection, "SELECT type, COUNT(*) as c FROM records GROUP BY type ORDER BY c DESC",
                            UnreadableRow::skip, read_type_count);
  if (!types) return types.take_error();
  stats.type_counts = std::move(*types);
  if (auto current = ensure_tag_tally(); !current) return current.take_error();
  stats.top_tags = tags_.tally->top(kTopTags);
  return stats;
}

Result<void> Database::ensure_tag_tally() {
  auto version = data_version(connection_.get());
  if (!version) return version.take_error();
  if (tags_.tally && tags_.data_version == *version) return ok();
  tags_.tally.reset();
  auto stored = query_rows<StoredTags>(connection_.get(),
                                       "SELECT rowid, tags FROM records WHERE tags IS NOT NULL AND tags != '[]'",
                                       UnreadableRow::skip, read_stored_tags);
  if (!stored) return stored.take_error();
  TagTally tally;
  for (const StoredTags& row : *stored) tally.put(row.order, read_tags_text(row.text));
  tags_.tally = std::move(tally);
  tags_.data_version = *version;
  return ok();
}

void Database::tally_record_deleted(std::optional<std::int64_t> order) {
  if (tags_.tally && order) tags_.tally->remove(*order);
}

void Database::tally_record_written(Text id) {
  if (!tags_.tally) return;
  auto stored = query_optional<std::pair<std::int64_t, std::optional<std::string>>>(
      connection_.get(), "SELECT rowid, tags FROM records WHERE id = ?1",
      [](const Statement& row) -> Result<std::pair<std::int64_t, std::optional<std::string>>> {
        auto order = row.integer(0);
        if (!order) return order.take_error();
        auto text = row.optional_text(1);
        return std::pair{*order, text ? std::move(*text) : std::nullopt};
      },
      id);
  if (!stored) {
    tags_.tally.reset();  // read again in full on the next visit
    return;
  }
  if (!*stored) return;  // no such record
  const auto& [order, text] = **stored;
  tags_.tally->put(order, text ? read_tags_text(*text) : std::vector<std::string>{});
}

Result<TodayBriefing> Database::get_today_briefing() {
  const std::string cutoff = day_ago_text();
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  auto recent = query_rows<Record>(
      connection,
      "SELECT " + std::string(kRecordColumns) +
          " FROM records WHERE created_at >= ?1 ORDER BY created_at DESC LIMIT 50",
      UnreadableRow::skip, [](const Statement& row) { return read_record(row); }, cutoff);
  if (!recent) return recent.take_error();
  auto unread = query_integer(connection, "SELECT COUNT(*) FROM notifications WHERE status = 'unread'");
  if (!unread) return unread.take_error();

  TodayBriefing briefing;
  briefing.total_recent = static_cast<std::int64_t>(recent->size());
  briefing.pending_notifications = *unread;
  for (auto& record : *recent) {
    std::vector<Record>* group = &briefing.other;
    if (record.type == "decision")
      group = &briefing.decisions;
    else if (record.type == "tasklike")
      group = &briefing.tasks;
    else if (record.type == "transcript")
      group = &briefing.transcripts;
    else if (record.type == "meeting")
      group = &briefing.meetings;
    else if (record.type == "insight")
      group = &briefing.insights;
    group->push_back(std::move(record));
  }
  return briefing;
}

}  // namespace velmarin::db
