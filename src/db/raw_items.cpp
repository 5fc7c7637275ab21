#include "core/uuid.h"
#include "db/database.h"

namespace velmarin::db {
namespace {

// The columns every raw item query selects, in read_raw_item's order.
constexpr const char* kRawItemColumns =
    "id, content, content_type, source_type, metadata, status, triage_result, created_at";

Result<RawItem> read_raw_item(const Statement& row) {
  ColumnReader column(row);
  RawItem item;
  item.id = column.text();
  item.content = column.text();
  item.content_type = column.optional_text();
  item.source_type = column.text();
  item.metadata = column.optional_text();
  item.status = column.text();
  item.triage_result = column.optional_text();
  item.created_at = column.text();
  return column.finish(std::move(item));
}

}  // namespace

Result<std::string> Database::CaptureWriter::insert_raw_item(Text content, Text source_type,
                                                             const OptionalText& content_type,
                                                             const OptionalText& metadata) {
  const std::string id = new_uuid_v4();
  auto inserted = run(connection_,
                      "INSERT INTO raw_items (id, content, content_type, source_type, metadata, status, created_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, 'pending', ?6)",
                      id, content, content_type, source_type, metadata, db_.now_text());
  if (!inserted) return inserted.take_error();
  return id;
}

Result<void> Database::write_capture(const std::function<Result<void>(CaptureWriter&)>& writes) {
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  CaptureWriter writer(*this, connection);
  return in_transaction(connection, [&] { return writes(writer); });
}

Result<std::string> Database::insert_raw_item(Text content, Text source_type, const OptionalText& content_type,
                                              const OptionalText& metadata) {
  std::lock_guard lock(mutex_);
  return CaptureWriter(*this, connection_.get()).insert_raw_item(content, source_type, content_type, metadata);
}

Result<RawItem> Database::get_raw_item_by_id(Text id) {
  std::lock_guard lock(mutex_);
  return query_one<RawItem>(
      connection_.get(), "SELECT " + std::string(kRawItemColumns) + " FROM raw_items WHERE id = ?1", read_raw_item, id);
}

Result<void> Database::update_raw_item_status(Text id, Text status, const OptionalText& triage_result) {
  std::lock_guard lock(mutex_);
  return run(connection_.get(), "UPDATE raw_items SET status = ?1, triage_result = ?2 WHERE id = ?3", status,
             triage_result, id);
}

Result<void> Database::update_raw_item_content(Text id, Text content) {
  std::lock_guard lock(mutex_);
  return run(connection_.get(), "UPDATE raw_items SET content = ?1 WHERE id = ?2", content, id);
}

Result<std::vector<RawItem>> Database::get_all_raw_items(std::int64_t limit, const OptionalText& status) {
  const std::string select = "SELECT " + std::string(kRawItemColumns) + " FROM raw_items ";
  std::lock_guard lock(mutex_);
  if (status) {
    return query_rows<RawItem>(connection_.get(), select + "WHERE status = ?1 ORDER BY created_at DESC LIMIT ?2",
                               UnreadableRow::skip, read_raw_item, *status, limit);
  }
  return query_rows<RawItem>(connection_.get(), select + "ORDER BY created_at DESC LIMIT ?1", UnreadableRow::skip,
                             read_raw_item, limit);
}

Result<RawItemCounts> Database::get_raw_items_count() {
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  RawItemCounts counts;
  auto total = query_integer(connection, "SELECT COUNT(*) FROM raw_items");
  if (!total) return total.take_error();
  auto pending = query_integer(connection, "SELECT COUNT(*) FROM raw_items WHERE status = 'pending'");
  if (!pending) return pending.take_error();
  auto triaged = query_integer(connection, "SELECT COUNT(*) FROM raw_items WHERE status = 'triaged'");
  if (!triaged) return triaged.take_error();
  auto ignored = query_integer(connection, "SELECT COUNT(*) FROM raw_items WHERE status = 'ignored'");
  if (!ignored) return ignored.take_error();
  counts.total = *total;
  counts.pending = *pending;
  counts.triaged = *triaged;
  counts.ignored = *ignored;
  return counts;
}

Result<std::vector<RawItem>> Database::get_pending_raw_items_without_job() {
  std::lock_guard lock(mutex_);
  // The named ids are gathered once (SQLite keeps them in a temporary
  // index), so the check costs one pass over each table. A payload that is
  // not JSON names no item, and must not fail the statement.
  return query_rows<RawItem>(connection_.get(),
                             "SELECT " + std::string(kRawItemColumns) +
                                 " FROM raw_items WHERE status = 'pending' AND id NOT IN ("
                                 "SELECT named FROM (SELECT CASE WHEN json_valid(payload) "
                                 "THEN json_extract(payload, '$.raw_item_id') END AS named FROM job_queue) "
                                 "WHERE named IS NOT NULL) ORDER BY created_at ASC",
                             UnreadableRow::skip, read_raw_item);
}

}  // namespace velmarin::db
