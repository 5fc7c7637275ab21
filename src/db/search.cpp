#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "core/unicode.h"
#include "db/database.h"
#include "db/rows.h"
#include "db/search.h"

namespace velmarin::db {
namespace {

constexpr std::size_t kShortestKeyword = 3;

constexpr std::array<std::string_view, 40> kStopWords = {
    "do",   "we",  "have",  "any",  "anything", "about", "the", "a",  "an",  "is",   "are",  "was",  "were", "in",
    "on",   "at",  "to",    "for",  "of",       "with",  "and", "or", "not", "this", "that", "what", "how",  "can",
    "does", "did", "there", "here", "from",     "by",    "it",  "my", "our", "me",   "you",  "i"};

bool is_stop_word(std::string_view piece) {
  const std::string lowered = unicode::to_lower(piece);
  return std::find(kStopWords.begin(), kStopWords.end(), lowered) != kStopWords.end();
}

bool is_keyword_character(char32_t ch) {
  if (ch < 0x80) return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
  return unicode::is_alphanumeric(ch);
}

// The order of every search: newest first, and of records created at the
// same moment the one written last first.
constexpr std::string_view kNewestFirst = " ORDER BY created_at DESC, rowid DESC";

// The index holds pieces of three characters: a shorter keyword (two
// accented letters, one CJK character) has none to look up.
constexpr std::size_t kIndexedKeywordChars = 3;
// Records the scan may walk per record asked for before the index is
// asked: a keyword in a quarter of the records or more fills the answer
// there, at the scan's own cost.
constexpr std::int64_t kNewestRecordsPerResult = 4;

// A pattern parameter as the right side of LIKE. SQLite prepares a
// statement again once a plain ?n beside LIKE is bound, in case the pattern
// has a fixed prefix that an index could seek (ours begin with %, so they
// never do); written +?n, the same text is compared and the statement is
// prepared once.
std::string pattern_parameter(std::size_t n) { return "+?" + std::to_string(n); }

// Any keyword in the title, summary, content or tags text, as SQLite's LIKE
// matches: ASCII letters folded, every other character exact.
std::string keyword_conditions(std::size_t count) {
  std::string conditions;
  for (std::size_t n = 1; n <= count; ++n) {
    const std::string p = pattern_parameter(n);
    if (n > 1) conditions += " OR ";
    conditions += "(title LIKE " + p + " OR summary LIKE " + p + " OR content LIKE " + p + " OR tags LIKE " + p + ")";
  }
  return conditions;
}

// How a statement given the index's candidates reaches them: each looked up
// by its rowid, then all sorted; or by walking the creation-time index
// newest first, testing each entry's rowid against the candidates before
// the record is read (the + keeps SQLite from looking them up by rowid),
// until the limit is reached.
enum class Reach { by_rowid, walking_newest };

struct Candidates {
  std::string query;  // the index's
  Reach reach = Reach::by_rowid;
};

// A keyword search's statement, prepared and bound: the records matching
// any keyword, newest first, at most `limit`, with ?1 to ?k the keyword
// patterns and ?(k+1) the limit. Given the index's candidates, only they
// are tested.
Result<Statement> keyword_statement(sqlite3* connection, const std::vector<std::string>& keywords, std::int64_t limit,
                                    const std::optional<Candidates>& candidates = std::nullopt) {
  const std::size_t k = keywords.size();
  const std::string among =
      candidates ? std::string(candidates->reach == Reach::walking_newest ? "+" : "") +
                       "rowid IN (SELECT rowid FROM records_search WHERE records_search MATCH ?" +
                       std::to_string(k + 2) + ") AND "
                 : "";
  auto statement = Statement::prepare(connection, "SELECT " + std::string(kRecordColumns) + " FROM records WHERE " +
                                                      among + "(" + keyword_conditions(k) + ")" +
                                                      std::string(kNewestFirst) + " LIMIT ?" + std::to_string(k + 1));
  if (!statement) return statement.take_error();
  int index = 0;
  for (const auto& keyword : keywords) {
    if (auto bound = statement->bind(++index, "%" + keyword + "%"); !bound) return bound.take_error();
  }
  if (auto bound = statement->bind(++index, limit); !bound) return bound.take_error();
  if (candidates) {
    if (auto bound = statement->bind(++index, candidates->query); !bound) return bound.take_error();
  }
  return statement;
}

Result<std::vector<Record>> read_records(Statement& statement) {
  return read_rows<Record>(statement, UnreadableRow::fail_call, [](const Statement& row) { return read_record(row); });
}

// Without keywords the whole query is the one pattern, its % and _ as
// wildcards.
Result<std::vector<Record>> scan(sqlite3* connection, std::string_view query, const std::vector<std::string>& keywords,
                                 std::int64_t limit) {
  auto statement = keyword_statement(connection, keywords.empty() ? std::vector{std::string(query)} : keywords, limit);
  if (!statement) return statement.take_error();
  return read_records(*statement);
}

// Stops the statement it watches once its walk over the records has passed
// a number of them: SQLite calls it back every few virtual-machine steps,
// and an answer other than 0 interrupts the statement.
class WalkLimit {
 public:
  WalkLimit(sqlite3* connection, sqlite3_stmt* statement, std::int64_t most_records)
      : connection_(connection), statement_(statement), most_records_(most_records) {
    sqlite3_progress_handler(connection_, kStepsBetweenChecks, &WalkLimit::check, this);
  }
  ~WalkLimit() { sqlite3_progress_handler(connection_, 0, nullptr, nullptr); }
  WalkLimit(const WalkLimit&) = delete;
  WalkLimit& operator=(const WalkLimit&) = delete;

  bool reached() const { return reached_; }

 private:
  // About ten records' testing for one keyword.
  static constexpr int kStepsBetweenChecks = 128;

  static int check(void* watching) {
    auto* limit = static_cast<WalkLimit*>(watching);
    limit->reached_ = sqlite3_stmt_status(limit->statement_, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0) > limit->most_records_;
    return limit->reached_ ? 1 : 0;
  }

  sqlite3* connection_;
  sqlite3_stmt* statement_;
  std::int64_t most_records_;
  bool reached_ = false;
};

// The scan itself, given up once it has walked past `most_records` records
// without reaching the limit: none then.
Result<std::optional<std::vector<Record>>> scan_newest(sqlite3* connection, const std::vector<std::string>& keywords,
                                                       std::int64_t limit, std::int64_t most_records) {
  auto statement = keyword_statement(connection, keywords, limit);
  if (!statement) return statement.take_error();
  WalkLimit walk(connection, statement->get(), most_records);
  auto found = read_records(*statement);
  if (walk.reached()) return std::optional<std::vector<Record>>{};
  if (!found) return found.take_error();
  return std::optional(std::move(*found));
}

// Whether the candidates hold every record the scan could answer with. A
// pattern longer than LIKE accepts fails the scan on its first record; only
// the scan gives that same failure.
bool index_can_narrow(sqlite3* connection, const std::vector<std::string>& keywords) {
  const auto longest_pattern =
      static_cast<std::size_t>(sqlite3_limit(connection, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
  return !keywords.empty() && std::all_of(keywords.begin(), keywords.end(), [&](const std::string& keyword) {
    return unicode::char_count(keyword) >= kIndexedKeywordChars && keyword.size() + 2 <= longest_pattern;
  });
}

// A piece of text as the index's query language reads it literally.
std::string quoted(std::u32string_view text) {
  std::string quoted = "\"";
  for (char32_t ch : text) {
    if (ch == U'"') quoted += '"';
    unicode::append(quoted, ch);
  }
  return quoted + "\"";
}

}  // namespace

// For each keyword, every overlapping piece of three characters must occur:
// a piece that long records almost all hold ("har", "low" of "Harlow")
// narrows nothing, and a keyword's rarest piece ("rlo") is as often one in
// the middle. The index folds the case of every letter and LIKE only that
// of ASCII ones, so every record a pattern matches is among the
// candidates; the patterns then decide.
std::string keyword_candidate_query(const std::vector<std::string>& keywords) {
  std::string query;
  for (const auto& keyword : keywords) {
    const std::u32string characters = unicode::decode(keyword);
    std::vector<std::u32string_view> pieces;
    for (std::size_t start = 0; start + kIndexedKeywordChars <= characters.size(); ++start) {
      pieces.push_back(std::u32string_view(characters).substr(start, kIndexedKeywordChars));
    }
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    if (!query.empty()) query += " OR ";
    query += "(";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) query += " AND ";
      query += quoted(pieces[i]);
    }
    query += ")";
  }
  return query;
}

namespace {

// Walking an entry of the creation-time index that is no candidate costs
// about this many times less than testing a record.
constexpr double kEntriesWalkedPerRecordTested = 20;

// Looking the c candidates up costs c records tested. Walking newest first,
// with m of n records matching, passes about limit * n / m entries and
// tests about `limit` records before it has the answer. With c standing in
// for m, the walk is cheaper once c exceeds the square root of limit * n
// over kEntriesWalkedPerRecordTested; when most candidates do not match,
// the walk passes more entries, at most every one. Rowids are given out in
// order, so the largest is a cheap stand-in for n.
Result<std::int64_t> most_candidates_to_look_up(sqlite3* connection, std::int64_t limit) {
  auto largest_rowid = query_integer(connection, "SELECT COALESCE(MAX(rowid), 0) FROM records");
  if (!largest_rowid) return largest_rowid.take_error();
  return static_cast<std::int64_t>(
      std::ceil(std::sqrt(static_cast<double>(limit) * static_cast<double>(std::max<std::int64_t>(*largest_rowid, 0)) /
                          kEntriesWalkedPerRecordTested)));
}

// The same answer as the scan: the scan first, while it walks only the
// newest records, where a common keyword finds its matches at once; then
// only the index's candidates, each tested with the same patterns: looked
// up when they are few, else met on a walk newest first.
Result<std::vector<Record>> search_with_index(sqlite3* connection, const std::vector<std::string>& keywords,
                                              std::int64_t limit) {
  Candidates candidates{.query = keyword_candidate_query(keywords)};
  // A negative limit asks for every match: every candidate is tested.
  if (limit >= 0) {
    const std::int64_t most_records =
        std::min(limit, std::numeric_limits<std::int64_t>::max() / kNewestRecordsPerResult) * kNewestRecordsPerResult;
    auto newest = scan_newest(connection, keywords, limit, most_records);
    if (!newest) return newest.take_error();
    if (*newest) return std::move(**newest);
    auto most = most_candidates_to_look_up(connection, limit);
    if (!most) return most.take_error();
    auto counted = query_integer(
        connection, "SELECT COUNT(*) FROM (SELECT rowid FROM records_search WHERE records_search MATCH ?1 LIMIT ?2)",
        candidates.query, *most + 1);
    if (!counted) return counted.take_error();
    if (*counted > *most) candidates.reach = Reach::walking_newest;
  }
  auto statement = keyword_statement(connection, keywords, limit, candidates);
  if (!statement) return statement.take_error();
  return read_records(*statement);
}

}  // namespace

std::vector<std::string> search_keywords(std::string_view query) {
  std::vector<std::string> keywords;
  std::string piece;
  auto finish_piece = [&] {
    if (piece.size() >= kShortestKeyword && !is_stop_word(piece) &&
        std::find(keywords.begin(), keywords.end(), piece) == keywords.end()) {
      keywords.push_back(piece);
    }
    piece.clear();
  };
  for (char32_t ch : unicode::decode(query)) {
    if (keywords.size() == kMostSearchKeywords) break;
    if (is_keyword_character(ch)) {
      unicode::append(piece, ch);
    } else {
      finish_piece();
    }
  }
  if (keywords.size() < kMostSearchKeywords) finish_piece();
  return keywords;
}

Result<std::vector<Record>> search_records_by_scan(sqlite3* connection, std::string_view query, std::int64_t limit) {
  return scan(connection, query, search_keywords(query), limit);
}

Result<std::vector<Record>> Database::search_records(Text query, std::int64_t limit) {
  const std::vector<std::string> keywords = search_keywords(query);
  std::lock_guard lock(mutex_);
  if (!connection_ || !search_index_.ready || !index_can_narrow(connection_.get(), keywords)) {
    return scan(connection_.get(), query, keywords, limit);
  }
  return search_with_index(connection_.get(), keywords, limit);
}

}  // namespace velmarin::db
