#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "db/database.h"
#include "db/rows.h"

namespace velmarin::db {
namespace {

constexpr std::size_t kTopTags = 15;

bool is_json_white_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Reads a tags text written the usual way, a JSON array of strings without
// escapes, into views of `text`; false for any other text, which the JSON
// reader then decides. Reading every record's tags through the JSON reader
// made most of the dashboard's time.
bool read_plain_tags(std::string_view text, std::vector<std::string_view>& tags) {
  tags.clear();
  std::size_t at = 0;
  const auto skip_white_space = [&] {
    while (at < text.size() && is_json_white_space(text[at])) ++at;
  };
  const auto take = [&](char expected) {
    skip_white_space();
    if (at == text.size() || text[at] != expected) return false;
    ++at;
    skip_white_space();
    return true;
  };
  if (!take('[')) return false;
  if (take(']')) return at == text.size();
  while (true) {
    if (at == text.size() || text[at] != '"') return false;
    const std::size_t start = ++at;
    while (at < text.size() && text[at] != '"') {
      if (text[at] == '\\' || static_cast<unsigned char>(text[at]) < 0x20) return false;
      ++at;
    }
    if (at == text.size()) return false;
    tags.push_back(text.substr(start, at - start));
    ++at;
    if (take(']')) return at == text.size();
    if (!take(',')) return false;
  }
}

struct TransparentHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct TagCounter {
  std::unordered_map<std::string, std::int64_t, TransparentHash, std::equal_to<>> counts;
  // First-seen order, so the stable sort below has a fixed starting order.
  std::vector<std::string> order;
  std::vector<std::string_view> plain;

  void count(std::string_view name) {
    auto entry = counts.find(name);
    if (entry == counts.end()) {
      entry = counts.emplace(std::string(name), 0).first;
      order.emplace_back(name);
    }
    ++entry->second;
  }

  void count_tags_text(const std::string& text) {
    if (read_plain_tags(text, plain)) {
      for (std::string_view name : plain) count(name);
      return;
    }
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_array()) return;
    for (const auto& tag : *parsed) {
      if (!tag.is_string()) return;
    }
    for (const auto& tag : *parsed) count(tag.get_ref<const std::string&>());
  }

  std::vector<TagCount> top() const {
    std::vector<TagCount> tags;
    tags.reserve(order.size());
    for (const auto& name : order) tags.push_back(TagCount{name, counts.at(name)});
    std::stable_sort(tags.begin(), tags.end(), [](const TagCount& a, const TagCount& b) { return a.count > b.count; });
    if (tags.size() > kTopTags) tags.resize(kTopTags);
    return tags;
  }
};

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

struct StatCount {
  std::int64_t* field;
  const char* sql;
};

}  // namespace

Result<DashboardStats> Database::get_dashboard_stats() {
  DashboardStats stats;
  Result<std::vector<std::string>> tag_texts = [&]() -> Result<std::vector<std::string>> {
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
    return query_rows<std::string>(connection, "SELECT tags FROM records WHERE tags IS NOT NULL AND tags != '[]'",
                                   UnreadableRow::skip, [](const Statement& row) { return row.text(0); });
  }();
  if (!tag_texts) return tag_texts.take_error();
  TagCounter counter;
  for (const auto& text : *tag_texts) counter.count_tags_text(text);
  stats.top_tags = counter.top();
  return stats;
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
