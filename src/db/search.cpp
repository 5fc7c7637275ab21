#include <algorithm>
#include <array>

#include "core/unicode.h"
#include "db/database.h"
#include "db/rows.h"
#include "db/search.h"

namespace velmarin::db {
namespace {

constexpr std::size_t kShortestKeyword = 3;
// Each keyword adds four LIKE tests to one expression; beyond this many the
// statement would approach SQLite's expression-depth limit.
constexpr std::size_t kMostKeywords = 64;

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
    if (keywords.size() == kMostKeywords) break;
    if (is_keyword_character(ch)) {
      unicode::append(piece, ch);
    } else {
      finish_piece();
    }
  }
  if (keywords.size() < kMostKeywords) finish_piece();
  return keywords;
}

Result<std::vector<Record>> Database::search_records(Text query, std::int64_t limit) {
  const std::vector<std::string> keywords = search_keywords(query);
  std::lock_guard lock(mutex_);
  const std::string select = "SELECT " + std::string(kRecordColumns) + " FROM records WHERE ";
  auto read = [](const Statement& row) { return read_record(row); };
  if (keywords.empty()) {
    const std::string pattern = "%" + std::string(query) + "%";
    return query_rows<Record>(connection_.get(),
                              select +
                                  "title LIKE ?1 OR summary LIKE ?1 OR content LIKE ?1 OR tags LIKE ?1 "
                                  "ORDER BY created_at DESC LIMIT ?2",
                              UnreadableRow::fail_call, read, pattern, limit);
  }
  std::string conditions;
  for (std::size_t n = 1; n <= keywords.size(); ++n) {
    const std::string p = "?" + std::to_string(n);
    if (n > 1) conditions += " OR ";
    conditions += "(title LIKE " + p + " OR summary LIKE " + p + " OR content LIKE " + p + " OR tags LIKE " + p + ")";
  }
  const std::string sql =
      select + conditions + " ORDER BY created_at DESC LIMIT ?" + std::to_string(keywords.size() + 1);
  auto statement = Statement::prepare(connection_.get(), sql);
  if (!statement) return statement.take_error();
  int index = 0;
  for (const auto& keyword : keywords) {
    if (auto bound = statement->bind(++index, "%" + keyword + "%"); !bound) return bound.take_error();
  }
  if (auto bound = statement->bind(++index, limit); !bound) return bound.take_error();
  return read_rows<Record>(*statement, UnreadableRow::fail_call, read);
}

}  // namespace velmarin::db
