#include <gmock/gmock.h>

#include "db/search.h"
#include "store_fixture.h"

namespace velmarin::db::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(SearchKeywords, CutsAtNonLettersDropsShortAndStopWordsAndRepeats) {
  struct Case {
    const char* query;
    std::vector<std::string> keywords;
  };
  const Case cases[] = {
      {"what is the plan?", {"plan"}},
      {"Do we have any?", {}},
      {"", {}},
      {"Q3 API", {"API"}},
      {"The Plan THE plan", {"Plan", "plan"}},
      {"plan plan, plan", {"plan"}},
      {"Ärger über_Straße", {"Ärger", "über", "Straße"}},
      {"会 議", {"会", "議"}},
      {"naïve café—résumé", {"naïve", "café", "résumé"}},
      {"x²³ ٣٤٥ Ⅻ", {"x²³", "٣٤٥", "Ⅻ"}},
      {"emoji🙂split here", {"emoji", "split"}},
      {"'; DROP TABLE records; --", {"DROP", "TABLE", "records"}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(search_keywords(c.query), ElementsAreArray(c.keywords)) << c.query;
  }
}

TEST(SearchKeywords, UsesAtMostTheFirstDistinctKeywordsAStatementHolds) {
  std::string query;
  std::vector<std::string> expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string word = "word" + std::to_string(i);
    query += word + " " + word + " ";
    if (expected.size() < kMostSearchKeywords) expected.push_back(word);
  }
  EXPECT_THAT(search_keywords(query), ElementsAreArray(expected));
}

class SearchTest : public StoreTest {
 protected:
  std::vector<std::string> titles_for(std::string_view query, std::int64_t limit = 20) {
    auto found = db->search_records(query, limit);
    EXPECT_TRUE(found) << query << ": " << found.error();
    std::vector<std::string> titles;
    if (found) {
      for (const auto& record : *found) titles.push_back(record.title);
    }
    return titles;
  }
};

TEST_F(SearchTest, MatchesAnyKeywordInTitleSummaryContentOrTagsNewestFirst) {
  add_record("note", "Launch plan", "2026-01-01T00:00:01+00:00");
  auto with_summary = db->insert_record({.record_type = "note", .title = "Summary hit", .summary = "the api budget"});
  raw->exec("UPDATE records SET created_at = '2026-01-01T00:00:02+00:00' WHERE id = ?1", *with_summary);
  auto with_content = db->insert_record({.record_type = "note", .title = "Content hit", .content = "Ärger im Büro"});
  raw->exec("UPDATE records SET created_at = '2026-01-01T00:00:03+00:00' WHERE id = ?1", *with_content);
  add_record("note", "Tag hit", "2026-01-01T00:00:04+00:00", R"(["roadmap"])");
  add_record("note", "Unrelated", "2026-01-01T00:00:05+00:00");

  struct Case {
    const char* query;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"what is the plan?", {"Launch plan"}},
      {"Q3 API", {"Summary hit"}},
      {"roadmap or budget", {"Tag hit", "Summary hit"}},
      {"Ärger", {"Content hit"}},
      {"ärger", {}},
      {"plan plan", {"Launch plan"}},
      {"'; DROP TABLE records; --", {}},
      {"\"plan\"; DELETE FROM records", {"Launch plan"}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(titles_for(c.query), ElementsAreArray(c.titles)) << c.query;
  }
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM records"), 5);
}

TEST_F(SearchTest, WithoutKeywordsTheWholeQueryIsThePattern) {
  add_record("note", "Do we have any? yes", "2026-01-01T00:00:01+00:00");
  add_record("note", "is 50 percent", "2026-01-01T00:00:02+00:00");
  add_record("note", "it is 50% done", "2026-01-01T00:00:03+00:00");
  add_record("note", "Other", "2026-01-01T00:00:04+00:00");

  EXPECT_THAT(titles_for("Do we have any?"), ElementsAre("Do we have any? yes"));
  // The percent sign of the query is a wildcard too.
  EXPECT_THAT(titles_for("is 50%"), ElementsAre("it is 50% done", "is 50 percent"));
  EXPECT_THAT(titles_for("", 2), ElementsAre("Other", "it is 50% done"));
  EXPECT_THAT(titles_for("'; --"), IsEmpty());
}

TEST_F(SearchTest, LimitKeepsTheNewestMatchesAndLongQuestionsStillWork) {
  for (int i = 0; i < 8; ++i) {
    add_record("note", "alpha " + std::to_string(i), "2026-01-01T00:00:0" + std::to_string(i) + "+00:00");
  }
  EXPECT_THAT(titles_for("alpha beta gamma", 5), ElementsAre("alpha 7", "alpha 6", "alpha 5", "alpha 4", "alpha 3"));

  std::string pasted;
  for (int i = 0; i < 2000; ++i) pasted += "term" + std::to_string(i) + " ";
  pasted += "alpha";
  EXPECT_THAT(titles_for(pasted), IsEmpty());
  EXPECT_THAT(titles_for("alpha " + pasted, 1), ElementsAre("alpha 7"));
}

TEST_F(SearchTest, TheMostKeywordsFitOneStatementByTheIndexAndByTheScan) {
  add_record("note", "alpha", "2026-01-01T00:00:00+00:00");
  for (int i = 0; i < 30; ++i) add_record("note", "other " + std::to_string(i), "2026-01-02T00:00:00+00:00");
  // The last keyword taken is the one that matches; the newest records
  // hold none, so the index's candidates are tested.
  std::string query;
  for (std::size_t i = 0; i + 1 < kMostSearchKeywords; ++i) query += "term" + std::to_string(i) + " ";
  query += "alpha unused";
  ASSERT_EQ(search_keywords(query).size(), kMostSearchKeywords);
  EXPECT_THAT(titles_for(query, 1), ElementsAre("alpha"));
  auto scanned = search_records_by_scan(raw->get(), query, 1);
  ASSERT_TRUE(scanned) << scanned.error();
  ASSERT_EQ(scanned->size(), 1u);
  EXPECT_EQ(scanned->front().title, "alpha");
}

}  // namespace
}  // namespace velmarin::db::testing
