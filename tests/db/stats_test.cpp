#include <gmock/gmock.h>

#include <algorithm>

#include "core/json.h"
#include "store_fixture.h"

namespace velmarin::db::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(StoreTest, EmptyStoreGivesZeroStatisticsAndAnEmptyBriefing) {
  auto stats = db->get_dashboard_stats();
  ASSERT_TRUE(stats) << stats.error();
  EXPECT_EQ(to_json(*stats).dump(),
            R"({"total_records":0,"total_decisions":0,"total_meetings":0,"total_insights":0,"total_ideas":0,)"
            R"("total_entities":0,"total_links":0,"records_today":0,"records_this_week":0,"daily_activity":[],)"
            R"("type_counts":[],"top_tags":[]})");
  auto briefing = db->get_today_briefing();
  ASSERT_TRUE(briefing) << briefing.error();
  EXPECT_EQ(to_json(*briefing).dump(),
            R"({"decisions":[],"tasks":[],"transcripts":[],"meetings":[],"insights":[],"other":[],)"
            R"("pending_notifications":0,"total_recent":0})");
}

class DashboardTest : public StoreTest {
 protected:
  // The UTC date `days` before SQLite's current date.
  std::string date_before(int days) {
    return *raw->text("SELECT date('now', ?1)", "-" + std::to_string(days) + " days");
  }
};

TEST_F(DashboardTest, CalendarDaysAreWholeUtcDates) {
  Result<DashboardStats> stats = fail("not run");
  // Seeding and counting must see the same date; run again if midnight passed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    raw->exec("DELETE FROM records");
    const std::string today = date_before(0);
    add_record("note", "today, first instant", today + "T00:00:00+00:00");
    add_record("decision", "yesterday, last instant", date_before(1) + "T23:59:59.999+00:00");
    add_record("decision", "seven days ago, first instant", date_before(7) + "T00:00:00+00:00");
    add_record("idea", "eight days ago", date_before(8) + "T23:59:59+00:00");
    add_record("idea", "thirteen days ago", date_before(13) + "T06:00:00.5+00:00");
    add_record("note", "fourteen days ago", date_before(14) + "T23:59:59+00:00");
    stats = db->get_dashboard_stats();
    if (date_before(0) == today) break;
  }
  ASSERT_TRUE(stats) << stats.error();
  EXPECT_EQ(stats->total_records, 6);
  EXPECT_EQ(stats->total_decisions, 2);
  EXPECT_EQ(stats->total_ideas, 2);
  EXPECT_EQ(stats->records_today, 1);
  EXPECT_EQ(stats->records_this_week, 3);

  std::vector<std::pair<std::string, std::int64_t>> activity;
  for (const auto& day : stats->daily_activity) activity.emplace_back(day.date, day.count);
  EXPECT_THAT(activity,
              ElementsAre(std::pair{date_before(13), 1}, std::pair{date_before(8), 1}, std::pair{date_before(7), 1},
                          std::pair{date_before(1), 1}, std::pair{date_before(0), 1}));
}

TEST_F(DashboardTest, TypesAndTagsAreCountedPerOccurrence) {
  const char* now = "2026-01-01T00:00:00+00:00";
  add_record("note", "1", now, R"(["work","a","a"])");
  add_record("note", "2", now, R"(["work"])");
  add_record("decision", "3", now, R"(["work","Work"])");
  add_record("Decision", "4", now, R"("not an array")");
  add_record("note", "5", now, R"(["ok", 5])");
  add_record("note", "6", now, "[]");
  add_record("meeting", "7", now);
  raw->exec("INSERT INTO entities (id, kind, name, normalized, created_at) VALUES ('e', 'person', 'A', 'a', ?1)", now);

  auto stats = db->get_dashboard_stats();
  ASSERT_TRUE(stats) << stats.error();
  EXPECT_EQ(stats->total_entities, 1);
  EXPECT_EQ(stats->total_meetings, 1);
  EXPECT_EQ(stats->total_decisions, 1);
  ASSERT_FALSE(stats->type_counts.empty());
  EXPECT_EQ(stats->type_counts[0].record_type, "note");
  EXPECT_EQ(stats->type_counts[0].count, 4);
  EXPECT_EQ(stats->type_counts.size(), 4u);

  std::map<std::string, std::int64_t> tags;
  for (const auto& tag : stats->top_tags) tags[tag.tag] = tag.count;
  EXPECT_EQ(tags, (std::map<std::string, std::int64_t>{{"work", 3}, {"a", 2}, {"Work", 1}}));
  EXPECT_EQ(stats->top_tags[0].tag, "work");

  raw->exec("DELETE FROM records");
  std::string many = "[";
  for (int i = 0; i < 20; ++i) many += (i ? ",\"t" : "\"t") + std::to_string(i) + "\"";
  add_record("note", "many", now, many + "]");
  add_record("note", "more", now, R"(["t19"])");
  stats = db->get_dashboard_stats();
  ASSERT_TRUE(stats);
  ASSERT_EQ(stats->top_tags.size(), 15u);
  EXPECT_EQ(stats->top_tags[0].tag, "t19");
  EXPECT_EQ(stats->top_tags[0].count, 2);
}

class BriefingTest : public ClockedStoreTest {
 protected:
  static std::vector<std::string> titles(const std::vector<Record>& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record.title);
    return out;
  }
};

TEST_F(BriefingTest, HoldsTheLastTwentyFourHoursGroupedByType) {
  add_record("decision", "23 hours ago", "2026-03-09T11:00:00+00:00");
  add_record("decision", "exactly 24 hours ago", "2026-03-09T10:00:00+00:00");
  add_record("decision", "just over 24 hours ago", "2026-03-09T09:59:59.999999+00:00");
  add_record("decision", "25 hours ago", "2026-03-09T09:00:00+00:00");
  add_record("tasklike", "task", "2026-03-10T09:00:00+00:00");
  add_record("task", "not a tasklike", "2026-03-10T09:00:01+00:00");
  add_record("transcript", "transcript", "2026-03-10T09:00:02+00:00");
  add_record("meeting", "meeting", "2026-03-10T09:00:03+00:00");
  add_record("insight", "insight", "2026-03-10T09:00:04+00:00");
  add_record("Decision", "capital", "2026-03-10T09:00:05+00:00");
  const std::string broken = add_record("note", "unreadable", "2026-03-10T09:00:06+00:00");
  raw->exec("UPDATE records SET tags = CAST(X'FF' AS TEXT) WHERE id = ?1", broken);
  ASSERT_TRUE(db->create_notification("todo", "a", std::nullopt, std::nullopt, std::nullopt));
  auto done = db->create_notification("todo", "b", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(db->update_notification_status(*done, "done"));

  auto briefing = db->get_today_briefing();
  ASSERT_TRUE(briefing) << briefing.error();
  EXPECT_THAT(titles(briefing->decisions), ElementsAre("23 hours ago", "exactly 24 hours ago"));
  EXPECT_THAT(titles(briefing->tasks), ElementsAre("task"));
  EXPECT_THAT(titles(briefing->transcripts), ElementsAre("transcript"));
  EXPECT_THAT(titles(briefing->meetings), ElementsAre("meeting"));
  EXPECT_THAT(titles(briefing->insights), ElementsAre("insight"));
  EXPECT_THAT(titles(briefing->other), ElementsAre("capital", "not a tasklike"));
  EXPECT_EQ(briefing->total_recent, 8);
  EXPECT_EQ(briefing->pending_notifications, 1);
}

TEST_F(BriefingTest, KeepsTheFiftyNewest) {
  raw->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
      "INSERT INTO records (id, type, title, created_at, updated_at) "
      "SELECT 'r' || i, 'note', 'Record ' || i, printf('2026-03-10T09:%02d:00+00:00', i - 1), "
      "'2026-03-10T09:00:00+00:00' FROM n");
  auto briefing = db->get_today_briefing();
  ASSERT_TRUE(briefing) << briefing.error();
  EXPECT_EQ(briefing->total_recent, 50);
  ASSERT_EQ(briefing->other.size(), 50u);
  EXPECT_EQ(briefing->other.front().title, "Record 60");
  EXPECT_EQ(briefing->other.back().title, "Record 11");
  EXPECT_THAT(briefing->decisions, IsEmpty());
}

// The tag tally as the JSON reader alone gives it: every text parsed, only
// arrays of strings counted, first-seen order kept among equal counts.
std::vector<std::pair<std::string, std::int64_t>> tags_by_json_reader(RawSql& raw) {
  std::vector<std::pair<std::string, std::int64_t>> tally;
  auto texts = query_rows<std::string>(raw.get(), "SELECT tags FROM records WHERE tags IS NOT NULL AND tags != '[]'",
                                       UnreadableRow::skip, [](const Statement& row) { return row.text(0); });
  EXPECT_TRUE(texts);
  for (const auto& text : *texts) {
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_array() ||
        !std::all_of(parsed->begin(), parsed->end(), [](const Json& tag) { return tag.is_string(); })) {
      continue;
    }
    for (const auto& tag : *parsed) {
      auto known = std::find_if(tally.begin(), tally.end(), [&](const auto& entry) { return entry.first == tag; });
      if (known == tally.end()) {
        tally.emplace_back(tag.get<std::string>(), 1);
      } else {
        ++known->second;
      }
    }
  }
  std::stable_sort(tally.begin(), tally.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (tally.size() > 15) tally.resize(15);
  return tally;
}

TEST_F(DashboardTest, OddTagsTextsCountAsTheJsonReaderReadsThem) {
  const char* now = "2026-01-01T00:00:00+00:00";
  const std::vector<std::string> texts = {
      R"(["plain","plain"])",
      R"( [ "plain" ,	"spaced"
 ] )",
      R"(["quote\"d","back\\slash","\u00e9t\u00e9","été"])",
      R"(["\ud83d\ude00","😀","tab\there"])",
      "\xEF\xBB\xBF[\"after a mark\"]",
      R"(["unterminated)",
      R"(["a",])",
      R"(["a" "b"])",
      R"(["a"] trailing)",
      R"(["lone \ud800"])",
      "[\"control\x01char\"]",
      R"([["nested"]])",
      R"({"tag": "object"})",
      R"(["ok", null])",
      R"("a string")",
      R"([])",
      R"([ ])",
      "",
      R"(["", " "])",
      R"(["spaced"])",
  };
  for (std::size_t i = 0; i < texts.size(); ++i) add_record("note", std::to_string(i), now, texts[i]);
  for (int i = 0; i < 20; ++i) add_record("note", "many", now, "[\"t" + std::to_string(i % 17) + "\"]");

  auto stats = db->get_dashboard_stats();
  ASSERT_TRUE(stats) << stats.error();
  std::vector<std::pair<std::string, std::int64_t>> tags;
  for (const auto& tag : stats->top_tags) tags.emplace_back(tag.tag, tag.count);
  EXPECT_EQ(tags, tags_by_json_reader(*raw));
  EXPECT_EQ(tags.front(), (std::pair<std::string, std::int64_t>{"plain", 3}));
}

// The dashboard keeps a tally of the tags between visits: after every kind
// of record write, on this connection or another, it answers as reading
// every record's tags again would, down to the order of equal counts.
TEST_F(DashboardTest, TheTagTallyFollowsEveryWrite) {
  const auto expect_as_json_reader = [&](const std::string& step) {
    auto stats = db->get_dashboard_stats();
    ASSERT_TRUE(stats) << step << ": " << stats.error();
    std::vector<std::pair<std::string, std::int64_t>> tags;
    for (const auto& tag : stats->top_tags) tags.emplace_back(tag.tag, tag.count);
    EXPECT_EQ(tags, tags_by_json_reader(*raw)) << step;
  };
  const auto insert = [&](std::optional<std::string> tags) {
    auto id = db->insert_record({.record_type = "note", .title = "tagged", .tags = std::move(tags)});
    EXPECT_TRUE(id) << id.error();
    return id.value_or("");
  };
  const std::string first = insert(R"(["tie one","tie two"])");
  const std::string second = insert(R"(["tie two","tie one","tie one"])");
  const std::string third = insert(R"(["odd tag", 1])");
  const std::string fourth = insert(std::nullopt);
  for (int i = 0; i < 20; ++i) insert("[\"t" + std::to_string(i % 17) + "\"]");
  expect_as_json_reader("seeded");

  insert(R"(["tie two"])");
  insert(R"(["\u0074ie one"])");
  insert("[]");
  expect_as_json_reader("inserted");

  ASSERT_TRUE(db->update_record(fourth, std::nullopt, std::nullopt, std::nullopt, R"(["later"])"));
  ASSERT_TRUE(db->update_record(third, "a new title", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(db->update_record(second, std::nullopt, std::nullopt, std::nullopt, "not json"));
  ASSERT_TRUE(db->update_record("no such record", std::nullopt, std::nullopt, std::nullopt, R"(["ghost"])"));
  expect_as_json_reader("edited");

  ASSERT_TRUE(db->update_record_enrichment(third, R"(["t3","t3"])", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(db->update_record_enrichment(fourth, std::nullopt, "a summary", std::nullopt, "decision"));
  expect_as_json_reader("enriched");

  // The first record to name a tag goes: equal counts take the next one's order.
  ASSERT_TRUE(db->delete_record(first));
  ASSERT_TRUE(db->delete_record("no such record"));
  expect_as_json_reader("deleted");

  raw->exec("UPDATE records SET tags = X'5b2278225d' WHERE id = ?1", fourth);
  raw->exec("UPDATE records SET tags = '[\"from elsewhere\",\"t3\"]' WHERE id = ?1", second);
  expect_as_json_reader("written by another connection");
}

}  // namespace
}  // namespace velmarin::db::testing
