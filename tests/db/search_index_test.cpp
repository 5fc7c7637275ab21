// search_records answers from its keyword index exactly as the plain scan
// does, whatever the records and queries, and the index stays in step with
// every write: through the store's methods, through another connection,
// and across a writer killed in the middle of a transaction.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "db/schema.h"
#include "db/search.h"
#include "store_fixture.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/prose.h"

namespace velmarin::db::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using velmarin::testing::kAbsentMisspelling;
using velmarin::testing::kAbsentName;
using velmarin::testing::LogCapture;
using velmarin::testing::ProseWriter;

// Record and query words: ASCII and other letters in several cases (LIKE
// folds only the ASCII ones), letters that fold to ASCII (the Kelvin sign,
// dotted and dotless i), pieces shorter than three characters but not three
// bytes, stop words, LIKE's wildcards, the index's quote, digits of other
// scripts, and a word kept for records whose text is not valid UTF-8.
const std::vector<std::string> kWords = {
    "plan",       "Plan",  "PLAN",   "planning", "budget",   "Budget",   "roadmap",  "api",         "API",    "Ärger",
    "ärger",      "ÄRGER", "Straße", "STRASSE",  "strasse",  "σίσυφος",  "ΣΊΣΥΦΟΣ",  "Σίσυφος",     "naïve",  "naive",
    "NAÏVE",      "café",  "CAFÉ",   "cafe",     "İstanbul", "istanbul", "ıstanbul", "\u212Aelvin", "kelvin", "KELVIN",
    "会議",       "会",    "議事録", "ǅemal",    "ǆemal",    "Q3",       "ab",       "x",           "é",      "éa",
    "the",        "what",  "any",    "about",    "is",       "50%",      "a_b",      "100_%",       "%",      "_",
    "\"quoted\"", "don't", "e-mail", "2026",     "٣٤٥",      "🙂",     "x²³",      "zanzibar"};
const std::vector<std::string> kSeparators = {" ", " ", " ", ", ", "", "-", "_", "%", "'", "\""};
constexpr std::int64_t kLimits[] = {0, 1, 5, 20, -1};

class RandomText {
 public:
  explicit RandomText(std::uint64_t seed) : random_(seed) {}

  std::string words(int fewest, int most) {
    std::string text;
    const int count = between(fewest, most);
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += pick(kSeparators);
      text += pick(kWords);
    }
    return text;
  }
  std::optional<std::string> maybe_words(int most) {
    if (chance(4)) return std::nullopt;
    return words(0, most);
  }
  // A JSON array of words, as the store keeps tags.
  std::optional<std::string> maybe_tags() {
    if (chance(4)) return std::nullopt;
    std::string tags = "[";
    const int count = between(0, 3);
    for (int i = 0; i < count; ++i) {
      if (i > 0) tags += ",";
      tags += "\"";
      for (char ch : pick(kWords)) tags += ch == '"' ? std::string("\\\"") : std::string(1, ch);
      tags += "\"";
    }
    return tags + "]";
  }
  // Few distinct creation times, so that many records share one.
  std::string created_at() { return "2026-01-0" + std::to_string(between(1, 9)) + "T10:00:00+00:00"; }

  // Part of `text` cut at character boundaries: a long keyword that does
  // occur somewhere.
  std::string excerpt(const std::string& text) {
    const std::u32string characters = unicode::decode(text);
    if (characters.empty()) return text;
    const std::size_t start = between(0, static_cast<int>(characters.size()) - 1);
    const std::size_t length = between(1, 16);
    return unicode::encode(std::u32string_view(characters).substr(start, length));
  }

  std::string query() {
    if (chance(3)) return words(1, 1);
    return words(1, 4);
  }

  const std::string& pick(const std::vector<std::string>& from) { return from[between(0, from.size() - 1)]; }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  int between(int low, std::size_t high) { return between(low, static_cast<int>(high)); }
  bool chance(int one_in) { return between(1, one_in) == 1; }

 private:
  std::mt19937_64 random_;
};

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A search's answer as text: the ids in order, or the error.
std::string answer_text(const Result<std::vector<Record>>& found) {
  if (!found) return "error: " + found.error();
  std::string ids;
  for (const auto& record : *found) ids += record.id + " ";
  return ids;
}

// A child process that works on a store until the test kills it with
// SIGKILL, telling the test through a pipe, one line at a time, how far it
// got. The child never returns into the test.
class KilledChild {
 public:
  explicit KilledChild(const std::function<void(int news)>& work) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      work(ends[1]);
      ::_exit(0);
    }
    ::close(ends[1]);
    news_ = ends[0];
  }
  ~KilledChild() {
    kill();
    ::close(news_);
  }
  KilledChild(const KilledChild&) = delete;
  KilledChild& operator=(const KilledChild&) = delete;

  // Reads the child's lines until one holds `text`; false when the child
  // ended first.
  bool wait_for(std::string_view text) {
    std::string line;
    char ch = 0;
    while (::read(news_, &ch, 1) == 1) {
      if (ch != '\n') {
        line += ch;
      } else if (line.find(text) != std::string::npos) {
        return true;
      } else {
        line.clear();
      }
    }
    return false;
  }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int news_ = -1;
};

// For the child: a line to the test, and a failure that ends the child.
void tell(int news, const std::string& line) {
  const std::string text = line + "\n";
  if (::write(news, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
}
template <class T>
void or_exit(const Result<T>& outcome, int news) {
  if (outcome) return;
  tell(news, "failed: " + outcome.error());
  ::_exit(2);
}

// Inserts through a second connection, as another program would.
void insert_raw(RawSql& sql, RandomText& text) {
  sql.exec(
      "INSERT INTO records (id, type, title, summary, content, tags, created_at, updated_at) "
      "VALUES (lower(hex(randomblob(16))), 'note', ?1, ?2, ?3, ?4, ?5, ?5)",
      text.words(1, 4), text.maybe_words(8), text.maybe_words(20), text.maybe_tags(), text.created_at());
}

// Inserts, through a second connection, a record with texts as long as a
// screen capture's.
void insert_prose(RawSql& sql, ProseWriter& prose, RandomText& text) {
  sql.exec(
      "INSERT INTO records (id, type, title, summary, content, tags, created_at, updated_at) "
      "VALUES (lower(hex(randomblob(16))), 'note', ?1, ?2, ?3, ?4, ?5, ?5)",
      prose.text(3, 8), prose.text(12, 30), prose.text(300, 450), text.maybe_tags(), text.created_at());
}

// Random queries, and excerpts of stored texts, give the same answer from
// the store as from the scan on the second connection.
void expect_answers_as_the_scan(Database& store, RawSql& sql, RandomText& text, int queries,
                                const std::vector<std::string>& also_ask = {}) {
  auto stored = query_rows<std::string>(
      sql.get(), "SELECT title || ' ' || coalesce(content, '') FROM records WHERE id != 'broken'",
      UnreadableRow::fail_call, [](const Statement& row) { return row.text(0); });
  ASSERT_TRUE(stored) << stored.error();
  // Beside the random ones: no keyword, only wildcards, and a keyword too
  // long for a LIKE pattern.
  std::vector<std::string> queries_to_ask = {"", "%", "_", "is 50%", std::string(50'000, 'x')};
  queries_to_ask.insert(queries_to_ask.end(), also_ask.begin(), also_ask.end());
  for (int i = 0; i < queries; ++i) {
    queries_to_ask.push_back(text.chance(4) && !stored->empty() ? text.excerpt(text.pick(*stored)) : text.query());
  }
  for (const std::string& query : queries_to_ask) {
    for (std::int64_t limit : kLimits) {
      ASSERT_EQ(answer_text(store.search_records(query, limit)),
                answer_text(search_records_by_scan(sql.get(), query, limit)))
          << "query '" << query << "' limit " << limit;
    }
  }
}

class SearchIndexTest : public StoreTest {
 protected:
  void seed_records(RandomText& text, int records) {
    for (int i = 0; i < records; ++i) {
      if (text.chance(2)) {
        insert_raw(*raw, text);
      } else {
        auto id = db->insert_record({.record_type = "note",
                                     .title = text.words(1, 4),
                                     .summary = text.maybe_words(8),
                                     .content = text.maybe_words(20),
                                     .tags = text.maybe_tags()});
        ASSERT_TRUE(id) << id.error();
        raw->exec("UPDATE records SET created_at = ?1 WHERE id = ?2", text.created_at(), *id);
      }
    }
    // A text stored as a blob, which the index reads as text and LIKE never
    // matches.
    raw->exec(
        "INSERT INTO records (id, type, title, summary, created_at, updated_at) "
        "VALUES ('blob', 'note', 'kept', x'706c616e20627564676574', '2026-01-04T10:00:00+00:00', "
        "'2026-01-04T10:00:00+00:00')");
    // Texts that are not valid UTF-8 around one word: the index must read
    // them as LIKE does (both then fail on reading the row).
    raw->exec(
        "INSERT INTO records (id, type, title, content, created_at, updated_at) "
        "VALUES ('broken', 'note', CAST(x'ff7a616e7a69626172c3' AS TEXT), CAST(x'80c3a46e7a616e7a69626172' AS TEXT), "
        "'2026-01-05T10:00:00+00:00', '2026-01-05T10:00:00+00:00')");
  }

  std::vector<std::string> record_ids() {
    auto ids = query_rows<std::string>(raw->get(), "SELECT id FROM records ORDER BY rowid", UnreadableRow::fail_call,
                                       [](const Statement& row) { return row.text(0); });
    EXPECT_TRUE(ids);
    return ids ? *ids : std::vector<std::string>{};
  }

  // One random write through the store or the second connection.
  void change_something(RandomText& text) {
    const std::vector<std::string> ids = record_ids();
    const std::string& id = text.pick(ids);
    const auto maybe = [&](std::optional<std::string> value) { return text.chance(2) ? value : std::nullopt; };
    switch (text.between(0, 8)) {
      case 0: insert_raw(*raw, text); break;
      case 1:
        ASSERT_TRUE(db->update_record(id, maybe(text.words(1, 4)), maybe(text.words(0, 8)), maybe(text.words(0, 20)),
                                      maybe(text.maybe_tags())));
        break;
      case 2:
        ASSERT_TRUE(db->update_record_enrichment(id, text.maybe_tags(), maybe(text.words(0, 8)), 0.9, "idea"));
        break;
      case 3: ASSERT_TRUE(db->append_record_content(id, text.words(1, 6))); break;
      case 4: ASSERT_TRUE(db->delete_record(id)); break;
      case 5: raw->exec("DELETE FROM records WHERE id = ?1", id); break;
      case 6: raw->exec("UPDATE records SET summary = NULL, tags = ?1 WHERE id = ?2", text.maybe_tags(), id); break;
      case 7: raw->exec("UPDATE records SET created_at = ?1 WHERE id = ?2", text.created_at(), id); break;
      case 8: raw->exec("UPDATE records SET rowid = (SELECT max(rowid) + 1 FROM records) WHERE id = ?1", id); break;
    }
  }
};

TEST_F(SearchIndexTest, RandomRecordsAndQueriesGetTheScansAnswerBeforeAndAfterChanges) {
  for (std::uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    raw->exec("DELETE FROM records");
    RandomText text(seed);
    seed_records(text, 300);
    expect_answers_as_the_scan(*db, *raw, text, 150);
    for (int i = 0; i < 200; ++i) change_something(text);
    expect_answers_as_the_scan(*db, *raw, text, 150);
    raw->exec("INSERT INTO records_search (records_search, rank) VALUES ('integrity-check', 1)");
  }
}

TEST_F(SearchIndexTest, EachKeywordIsLookedUpByEveryPieceOfIt) {
  // Each holds pieces of a keyword it does not hold: "har", "arl" and "low"
  // of "Harlow"; "rec", "iev" and "eve" of "recieve".
  add_record("note", "Hard early snow will follow", "2026-01-01T10:00:00+00:00");
  add_record("note", "Did you receive it? I believe so", "2026-01-02T10:00:00+00:00");
  add_record("note", "HARLOW wrote back", "2026-01-03T10:00:00+00:00");
  struct Case {
    const char* query;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {"Harlow", {"HARLOW wrote back"}},
      {"harlow", {"HARLOW wrote back"}},
      {"recieve", {}},
      {"receive", {"Did you receive it? I believe so"}},
      {"recieve harlow", {"HARLOW wrote back"}},
  };
  for (const auto& c : cases) {
    auto titles = query_rows<std::string>(
        raw->get(),
        "SELECT title FROM records WHERE rowid IN "
        "(SELECT rowid FROM records_search WHERE records_search MATCH ?1) ORDER BY rowid",
        UnreadableRow::fail_call, [](const Statement& row) { return row.text(0); },
        keyword_candidate_query(search_keywords(c.query)));
    ASSERT_TRUE(titles) << titles.error();
    EXPECT_EQ(*titles, c.candidates) << c.query;
  }
}

TEST_F(SearchIndexTest, ManyCandidatesAreMetOnAWalkNewestFirstRatherThanByTheWholeScan) {
  // Matches only among the oldest records, more of them than are worth
  // looking up one by one for five answers.
  std::vector<std::string> alpha;
  for (int i = 0; i < 50; ++i) {
    alpha.push_back(add_record("note", "alpha " + std::to_string(i), "2026-01-01T10:00:" + two_digits(i) + "+00:00"));
  }
  for (int i = 0; i < 300; ++i) add_record("note", "other " + std::to_string(i), "2026-01-02T10:00:00+00:00");
  // The newest match is left out of the index: only a search that tests
  // nothing but candidates misses it.
  raw->exec(
      "INSERT INTO records_search (records_search, rowid, title, summary, content, tags) "
      "SELECT 'delete', rowid, title, summary, content, tags FROM records WHERE id = ?1",
      alpha.back());
  auto found = db->search_records("alpha", 5);
  ASSERT_TRUE(found) << found.error();
  std::vector<std::string> titles;
  for (const auto& record : *found) titles.push_back(record.title);
  EXPECT_THAT(titles, ElementsAre("alpha 48", "alpha 47", "alpha 46", "alpha 45", "alpha 44"));
}

// The writer of the killed child: transactions of inserts, changes and
// deletes through its own connection, with a page cache so small that
// uncommitted pages reach the file. Each commit is told; in round
// `stop_in_round` it stops inside its transaction and waits to be killed.
void write_rounds(const std::filesystem::path& file, std::uint64_t seed, int stop_in_round, int news) {
  auto connection = open_connection(file);
  or_exit(connection, news);
  sqlite3* sql = connection->get();
  or_exit(execute_batch(sql, "PRAGMA cache_size=8"), news);
  RandomText text(seed);
  const char* pick_one = "(SELECT rowid FROM records ORDER BY random() LIMIT 1)";
  for (int round = 0;; ++round) {
    or_exit(execute_batch(sql, "BEGIN IMMEDIATE"), news);
    const std::string title = round == stop_in_round ? "interrupted" : "committed";
    for (int i = 0; i < 40; ++i) {
      or_exit(execute(sql,
                      "INSERT INTO records (id, type, title, summary, content, tags, created_at, updated_at) "
                      "VALUES (lower(hex(randomblob(16))), 'note', ?1, ?2, ?3, ?4, ?5, ?5)",
                      title + " " + text.words(1, 3), text.maybe_words(8), text.maybe_words(20), text.maybe_tags(),
                      text.created_at()),
              news);
      or_exit(
          execute(sql, "UPDATE records SET content = ?1, title = title || ?2 WHERE rowid = " + std::string(pick_one),
                  text.maybe_words(20), " " + title),
          news);
      or_exit(execute(sql, "DELETE FROM records WHERE rowid = " + std::string(pick_one)), news);
    }
    if (round == stop_in_round) {
      tell(news, "inside");
      ::pause();
    }
    or_exit(execute_batch(sql, "COMMIT"), news);
    tell(news, "committed");
  }
}

TEST_F(SearchIndexTest, AWriterKilledInTheMiddleLeavesRecordsAndIndexInStep) {
  RandomText text(11);
  seed_records(text, 300);
  {
    KilledChild writer([&](int news) { write_rounds(store_file(), 12, 3, news); });
    ASSERT_TRUE(writer.wait_for("inside"));
    writer.kill();
  }
  {
    // Killed at whatever point it reached after its third commit.
    KilledChild writer([&](int news) { write_rounds(store_file(), 13, -1, news); });
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.wait_for("committed"));
    writer.kill();
  }

  db->close();
  auto reopened = Database::open_at(store_file());
  ASSERT_TRUE(reopened) << reopened.error();
  RawSql sql(store_file());
  EXPECT_EQ(answer_text((*reopened)->search_records("interrupted", -1)), "");
  const std::string committed = answer_text((*reopened)->search_records("committed", -1));
  EXPECT_NE(committed, "");
  EXPECT_EQ(committed, answer_text(search_records_by_scan(sql.get(), "committed", -1)));
  expect_answers_as_the_scan(**reopened, sql, text, 100);
}

// A store file as an earlier version left it: the schema without the
// keyword index, and records, short or as long as a screen capture's.
void write_store_without_index(const std::filesystem::path& file, RandomText& text, int records,
                               bool long_prose = false) {
  RawSql old(file);
  old.exec(schema::kCreateMigrations);
  old.batch(schema::kVersion1);
  old.batch(schema::kVersion2);
  old.exec("INSERT INTO _migrations (version) VALUES (1), (2)");
  old.exec("BEGIN");
  ProseWriter prose(records);
  for (int i = 0; i < records; ++i) {
    if (long_prose) {
      insert_prose(old, prose, text);
    } else {
      insert_raw(old, text);
    }
  }
  old.exec("COMMIT");
}

// The index holds exactly the records' texts, and the store is as one that
// always had it: at version 3, with the whole index's triggers.
void expect_whole_index(RawSql& sql, RawSql& fresh) {
  sql.exec("INSERT INTO records_search (records_search, rank) VALUES ('integrity-check', 1)");
  EXPECT_EQ(sql.count("SELECT MAX(version) FROM _migrations"), 3);
  EXPECT_EQ(sql.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'records_search_build'"), 0);
  const auto triggers = [](RawSql& of) {
    return query_rows<std::string>(of.get(), "SELECT sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name",
                                   UnreadableRow::fail_call, [](const Statement& row) { return row.text(0); });
  };
  auto built = triggers(sql);
  auto always = triggers(fresh);
  ASSERT_TRUE(built && always);
  EXPECT_EQ(*built, *always);
}

// Sees every log line, and holds the line of the build's first progress,
// and so the build's thread (outside the store's lock), until released.
class HeldBuild {
 public:
  HeldBuild() {
    set_log_sink([this](LogStream, std::string_view line) { see(line); });
  }
  ~HeldBuild() {
    release();
    set_log_sink({});
  }
  HeldBuild(const HeldBuild&) = delete;
  HeldBuild& operator=(const HeldBuild&) = delete;

  bool wait_until_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, velmarin::testing::kSafetyNet, [this] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void see(std::string_view line) {
    std::unique_lock lock(mutex_);
    lines_.emplace_back(line);
    if (held_ || !line.starts_with("[DB] Keyword search index: ")) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool held_ = false;
  bool released_ = false;
};

TEST_F(SearchIndexTest, AStoreWithoutTheIndexOpensAtOnceAndGainsItInTheBackground) {
  const std::filesystem::path file = sandbox() / "earlier.db";
  RandomText text(21);
  write_store_without_index(file, text, 2500);
  RawSql sql(file);

  LogCapture log;
  auto opened = Database::open_at(file);
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE((*opened)->wait_for_search_index());
  const std::vector<std::string> lines = log.lines_starting("[DB] ");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "[DB] Building the keyword search index for 2500 records");
  EXPECT_EQ(lines[lines.size() - 2], "[DB] Keyword search index: 2500 of 2500 records");
  EXPECT_THAT(lines.back(), StartsWith("[DB] Keyword search index built in "));
  // Progress after each tenth at most: never more lines than tenths.
  EXPECT_LE(lines.size(), 12u);
  expect_whole_index(sql, *raw);
  expect_answers_as_the_scan(**opened, sql, text, 40);

  // Built once: the next open finds it.
  LogCapture again;
  auto reopened = Database::open_at(file);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE((*reopened)->wait_for_search_index());
  EXPECT_EQ(again.count_starting("[DB] "), 0u);
}

TEST_F(SearchIndexTest, SearchesScanWhileTheIndexIsBuiltAndRecordsChangeMeanwhile) {
  const std::filesystem::path file = sandbox() / "earlier.db";
  RandomText text(22);
  write_store_without_index(file, text, 2500);
  RawSql fresh(store_file());
  {
    HeldBuild held;
    auto opened = Database::open_at(file);
    ASSERT_TRUE(opened) << opened.error();
    db = *opened;
    raw = std::make_unique<RawSql>(file);
    // The other connection's writes wait while a piece is written.
    raw->exec("PRAGMA busy_timeout = 60000");
    ASSERT_TRUE(held.wait_until_held());

    // Part of the records indexed: changes on both sides of the bound, and
    // searches, which must not use the part.
    const std::int64_t through = raw->count("SELECT indexed_through FROM records_search_build");
    EXPECT_GT(through, raw->count("SELECT MIN(rowid) FROM records"));
    EXPECT_LT(through, raw->count("SELECT MAX(rowid) FROM records"));
    for (int i = 0; i < 200; ++i) change_something(text);
    expect_answers_as_the_scan(*db, *raw, text, 60);

    held.release();
    for (int i = 0; i < 200; ++i) change_something(text);
    ASSERT_TRUE(db->wait_for_search_index());
  }
  expect_whole_index(*raw, fresh);
  expect_answers_as_the_scan(*db, *raw, text, 100);
}

TEST_F(SearchIndexTest, ABuildStoppedByCloseGoesOnAtTheNextOpen) {
  const std::filesystem::path file = sandbox() / "earlier.db";
  RandomText text(23);
  write_store_without_index(file, text, 2500);
  {
    HeldBuild held;
    auto opened = Database::open_at(file);
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(held.wait_until_held());
    (*opened)->close();
    held.release();
    EXPECT_FALSE((*opened)->wait_for_search_index());
  }
  RawSql sql(file);
  EXPECT_EQ(sql.count("SELECT MAX(version) FROM _migrations"), 3);
  EXPECT_EQ(sql.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'records_search_build'"), 1);

  LogCapture log;
  auto reopened = Database::open_at(file);
  ASSERT_TRUE(reopened) << reopened.error();
  ASSERT_TRUE((*reopened)->wait_for_search_index());
  EXPECT_THAT(log.lines_starting("[DB] ").front(), ::testing::MatchesRegex(
                                                      R"(\[DB\] Building the keyword search index for [0-9]+ records)"));
  EXPECT_NE(log.lines_starting("[DB] ").front(), "[DB] Building the keyword search index for 2500 records");
  RawSql fresh(store_file());
  expect_whole_index(sql, fresh);
  expect_answers_as_the_scan(**reopened, sql, text, 40);
}

TEST_F(SearchIndexTest, AProgramKilledWhileBuildingLeavesRecordsAndIndexInStep) {
  const std::filesystem::path file = sandbox() / "earlier.db";
  RandomText text(24);
  write_store_without_index(file, text, 1200, true);
  RawSql sql(file);
  sql.exec("PRAGMA busy_timeout = 60000");
  {
    // Killed while it builds, after its first progress, wherever it is
    // then; meanwhile this process writes to the records too.
    KilledChild opener([&](int news) {
      set_log_sink([news](LogStream, std::string_view line) { tell(news, std::string(line)); });
      auto opened = Database::open_at(file);
      or_exit(opened, news);
      (*opened)->wait_for_search_index();
    });
    ASSERT_TRUE(opener.wait_for("[DB] Keyword search index: "));
    for (int i = 0; i < 20; ++i) insert_raw(sql, text);
    sql.exec("DELETE FROM records WHERE rowid IN (SELECT rowid FROM records ORDER BY random() LIMIT 20)");
    sql.exec("UPDATE records SET title = title || ' changed' WHERE rowid IN "
             "(SELECT rowid FROM records ORDER BY random() LIMIT 20)");
    opener.kill();
  }
  EXPECT_EQ(sql.count("SELECT MAX(version) FROM _migrations"), 3);
  EXPECT_EQ(sql.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'records_search_build'"), 1);

  LogCapture log;
  auto reopened = Database::open_at(file);
  ASSERT_TRUE(reopened) << reopened.error();
  ASSERT_TRUE((*reopened)->wait_for_search_index());
  RawSql fresh(store_file());
  expect_whole_index(sql, fresh);
  expect_answers_as_the_scan(**reopened, sql, text, 30, {kAbsentName, kAbsentMisspelling, "Nakamura", "changed"});
}

TEST_F(SearchIndexTest, LongProseRecordsGetTheScansAnswer) {
  RandomText text(41);
  ProseWriter prose(42);
  raw->exec("BEGIN");
  for (int i = 0; i < 300; ++i) insert_prose(*raw, prose, text);
  raw->exec("COMMIT");
  // Names and misspellings that are in few records or none, words of
  // several keywords, and excerpts of the texts (among the random queries).
  expect_answers_as_the_scan(*db, *raw, text, 150,
                             {kAbsentName, kAbsentMisspelling, "harlow RECIEVE", "Nakamura", "nakamura", "seperate",
                              "Did Harlow mention the Nakamura escalation?", "believe recieve", "Harlow the",
                              "quarterly", "follow-up", "definately untill tommorow"});
  raw->exec("INSERT INTO records_search (records_search, rank) VALUES ('integrity-check', 1)");
}

}  // namespace
}  // namespace velmarin::db::testing
