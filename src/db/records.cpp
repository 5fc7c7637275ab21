#include "core/constants.h"
#include "core/json.h"
#include "core/unicode.h"
#include "core/uuid.h"
#include "db/database.h"
#include "db/rows.h"

namespace velmarin::db {
namespace {

constexpr std::size_t kShortestDuplicateTitle = 5;
constexpr std::size_t kShortestContainedTitle = 10;
// Between a record's content and a text appended to it.
constexpr std::string_view kAppendedSeparator = "\n---\n";

// Lower-cased, with everything but letters, digits and white space dropped
// and white-space runs reduced to single spaces.
std::string normalize_title(std::string_view title) {
  std::string normalized;
  bool pending_space = false;
  for (char32_t ch : unicode::decode(unicode::to_lower(title))) {
    if (unicode::is_white_space(ch)) {
      pending_space = !normalized.empty();
    } else if (unicode::is_alphanumeric(ch)) {
      if (pending_space) normalized.push_back(' ');
      pending_space = false;
      unicode::append(normalized, ch);
    }
  }
  return normalized;
}

bool titles_match(const std::string& wanted, const std::string& candidate) {
  if (wanted == candidate) return true;
  if (wanted.size() < kShortestContainedTitle || candidate.size() < kShortestContainedTitle) return false;
  return wanted.find(candidate) != std::string::npos || candidate.find(wanted) != std::string::npos;
}

struct TitleCandidate {
  std::string id;
  std::string title;
};

}  // namespace

Result<Record> read_record(const Statement& row, int first) {
  ColumnReader column(row, first);
  Record record;
  record.id = column.text();
  record.type = column.text();
  record.title = column.text();
  record.summary = column.optional_text();
  record.content = column.optional_text();
  record.confidence = column.optional_real();
  record.tags = column.optional_text();
  record.source = column.optional_text();
  record.meta = column.optional_text();
  record.created_by = column.text();
  record.created_at = column.text();
  record.updated_at = column.text();
  return column.finish(std::move(record));
}

Result<std::string> Database::insert_record(const NewRecord& record) {
  const std::string id = new_uuid_v4();
  const std::string now = now_text();
  const std::string payload = to_compact(Json{{"record_id", id}});
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  auto written = in_transaction(connection, [&]() -> Result<void> {
    auto inserted = run(connection,
                        "INSERT INTO records (id, type, title, summary, content, confidence, tags, source, meta, "
                        "raw_item_id, created_by, created_at, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'agent', ?11, ?11)",
                        id, record.record_type, record.title, record.summary, record.content, record.confidence,
                        record.tags, record.source, record.meta, record.raw_item_id, now);
    if (!inserted) return inserted;
    CaptureWriter writer(*this, connection);
    for (const std::string_view job_type : record.jobs) {
      if (auto queued = writer.queue_job(job_type, payload); !queued) return queued.take_error();
    }
    return ok();
  });
  if (!written) return written.take_error();
  tally_record_written(id);
  return id;
}

Result<std::vector<std::string>> Database::get_record_ids_without_embed_job() {
  std::lock_guard lock(mutex_);
  // A payload that is not JSON names no record, and must not fail the
  // statement.
  return query_rows<std::string>(
      connection_.get(),
      "SELECT id FROM records WHERE id NOT IN (SELECT record_id FROM embeddings) AND id NOT IN ("
      "SELECT named FROM (SELECT CASE WHEN json_valid(payload) THEN json_extract(payload, '$.record_id') END "
      "AS named FROM job_queue WHERE job_type = 'embed') WHERE named IS NOT NULL) ORDER BY created_at ASC",
      UnreadableRow::skip, [](const Statement& row) -> Result<std::string> { return row.text(0); });
}

Result<std::vector<Record>> Database::get_records(std::int64_t limit, std::int64_t offset,
                                                  const OptionalText& type_filter) {
  std::lock_guard lock(mutex_);
  const std::string columns = kRecordColumns;
  if (type_filter) {
    return query_rows<Record>(
        connection_.get(),
        "SELECT " + columns + " FROM records WHERE type = ?1 ORDER BY created_at DESC LIMIT ?2 OFFSET ?3",
        UnreadableRow::fail_call, [](const Statement& row) { return read_record(row); }, *type_filter, limit, offset);
  }
  return query_rows<Record>(
      connection_.get(), "SELECT " + columns + " FROM records ORDER BY created_at DESC LIMIT ?1 OFFSET ?2",
      UnreadableRow::fail_call, [](const Statement& row) { return read_record(row); }, limit, offset);
}

Result<Record> Database::get_record(Text id) {
  std::lock_guard lock(mutex_);
  return query_one<Record>(
      connection_.get(), "SELECT " + std::string(kRecordColumns) + " FROM records WHERE id = ?1",
      [](const Statement& row) { return read_record(row); }, id);
}

Result<void> Database::update_record(Text id, const OptionalText& title, const OptionalText& summary,
                                     const OptionalText& content, const OptionalText& tags) {
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  auto updated = run(connection_.get(),
                     "UPDATE records SET title = COALESCE(?1, title), summary = COALESCE(?2, summary), "
                     "content = COALESCE(?3, content), tags = COALESCE(?4, tags), updated_at = ?5 WHERE id = ?6",
                     title, summary, content, tags, now, id);
  if (updated && tags) tally_record_written(id);
  return updated;
}

Result<void> Database::update_record_enrichment(Text id, const OptionalText& tags, const OptionalText& summary,
                                                std::optional<double> confidence, const OptionalText& record_type) {
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  auto updated = run(connection_.get(),
                     "UPDATE records SET tags = COALESCE(?1, tags), summary = COALESCE(?2, summary), "
                     "confidence = COALESCE(?3, confidence), type = COALESCE(?4, type), updated_at = ?5 WHERE id = ?6",
                     tags, summary, confidence, record_type, now, id);
  if (updated && tags) tally_record_written(id);
  return updated;
}

Result<std::size_t> Database::append_record_content(Text id, Text text) {
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  auto held = query_optional<std::int64_t>(
      connection, "SELECT length(CAST(COALESCE(content, '') AS BLOB)) FROM records WHERE id = ?1",
      [](const Statement& row) { return row.integer(0); }, id);
  if (!held) return held.take_error();
  const std::size_t used = static_cast<std::size_t>(held->value_or(0)) + kAppendedSeparator.size();
  if (used > kMaxStoredTextBytes) return std::size_t{0};
  const std::string_view kept = unicode::cut_at_char_boundary(text, kMaxStoredTextBytes - used);
  if (kept.empty() && !text.empty()) return std::size_t{0};
  auto appended =
      run(connection, "UPDATE records SET content = COALESCE(content, '') || ?1 || ?2, updated_at = ?3 WHERE id = ?4",
          kAppendedSeparator, kept, now, id);
  if (!appended) return appended.take_error();
  return kept.size();
}

Result<void> Database::delete_record(Text id) {
  std::lock_guard lock(mutex_);
  auto deleted = query_optional<std::int64_t>(
      connection_.get(), "DELETE FROM records WHERE id = ?1 RETURNING rowid",
      [](const Statement& row) { return row.integer(0); }, id);
  if (!deleted) return deleted.take_error();
  index_record_deleted(id);  // its embedding went with it
  tally_record_deleted(*deleted);
  return ok();
}

Result<std::optional<std::string>> Database::find_duplicate_record(Text title, Text record_type) {
  const std::string wanted = normalize_title(title);
  if (wanted.size() < kShortestDuplicateTitle) return std::optional<std::string>{};
  const std::string cutoff = day_ago_text();
  Result<std::vector<TitleCandidate>> candidates = [&] {
    std::lock_guard lock(mutex_);
    return query_rows<TitleCandidate>(
        connection_.get(),
        "SELECT id, title FROM records WHERE type = ?1 AND created_at >= ?2 ORDER BY created_at DESC LIMIT 50",
        UnreadableRow::skip,
        [](const Statement& row) {
          ColumnReader column(row);
          TitleCandidate candidate{column.text(), column.text()};
          return column.finish(std::move(candidate));
        },
        record_type, cutoff);
  }();
  if (!candidates) return candidates.take_error();
  for (const auto& candidate : *candidates) {
    if (titles_match(wanted, normalize_title(candidate.title))) return std::optional<std::string>(candidate.id);
  }
  return std::optional<std::string>{};
}

Result<std::optional<std::string>> Database::find_record_by_raw_item(Text raw_item_id, Text created_since) {
  std::lock_guard lock(mutex_);
  // Store timestamps compare as text (one zone, fractions written only as
  // far as needed).
  return query_optional<std::string>(
      connection_.get(),
      "SELECT id FROM records WHERE raw_item_id = ?1 AND created_at >= ?2 ORDER BY created_at ASC LIMIT 1",
      [](const Statement& row) {
        ColumnReader column(row);
        std::string id = column.text();
        return column.finish(std::move(id));
      },
      raw_item_id, created_since);
}

}  // namespace velmarin::db
