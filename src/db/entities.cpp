#include "core/unicode.h"
#include "core/uuid.h"
#include "db/database.h"
#include "db/rows.h"
#include "db/vector_text.h"

namespace velmarin::db {
namespace {

constexpr const char* kEntityColumns = "id, kind, name, normalized, mention_count, created_at";

struct StoredVector {
  std::string record_id;
  std::string text;
};

}  // namespace

Result<Entity> read_entity(const Statement& row, int first) {
  ColumnReader column(row, first);
  Entity entity;
  entity.id = column.text();
  entity.kind = column.text();
  entity.name = column.text();
  entity.normalized = column.text();
  entity.mention_count = column.integer();
  entity.created_at = column.text();
  return column.finish(std::move(entity));
}

Result<RecordLink> read_record_link(const Statement& row, int first) {
  ColumnReader column(row, first);
  RecordLink link;
  link.id = column.text();
  link.from_record_id = column.text();
  link.to_record_id = column.text();
  link.kind = column.text();
  link.weight = column.optional_real();
  link.explanation = column.optional_text();
  link.created_at = column.text();
  return column.finish(std::move(link));
}

Result<std::string> Database::upsert_entity(Text kind, Text name) {
  const std::string lowered = unicode::to_lower(name);
  const std::string normalized(unicode::trim(lowered));
  const std::string new_id = new_uuid_v4();
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  auto found = query_optional<std::string>(
      connection, "SELECT id FROM entities WHERE normalized = ?1", [](const Statement& row) { return row.text(0); },
      normalized);
  if (found && *found) {
    auto counted = run(connection, "UPDATE entities SET mention_count = mention_count + 1 WHERE id = ?1", **found);
    if (!counted) return counted.take_error();
    return std::move(**found);
  }
  // A failed lookup also leads here: the entity is stored anew.
  auto inserted = run(connection,
                      "INSERT INTO entities (id, kind, name, normalized, mention_count, created_at) "
                      "VALUES (?1, ?2, ?3, ?4, 1, ?5)",
                      new_id, kind, name, normalized, now);
  if (!inserted) return inserted.take_error();
  return new_id;
}

Result<void> Database::link_record_entity(Text record_id, Text entity_id) {
  const std::string id = new_uuid_v4();
  std::lock_guard lock(mutex_);
  return run(connection_.get(), "INSERT OR IGNORE INTO record_entities (id, record_id, entity_id) VALUES (?1, ?2, ?3)",
             id, record_id, entity_id);
}

Result<std::vector<Entity>> Database::get_record_entities(Text record_id) {
  std::lock_guard lock(mutex_);
  return query_rows<Entity>(
      connection_.get(),
      "SELECT e.id, e.kind, e.name, e.normalized, e.mention_count, e.created_at "
      "FROM entities e JOIN record_entities re ON re.entity_id = e.id WHERE re.record_id = ?1",
      UnreadableRow::fail_call, [](const Statement& row) { return read_entity(row); }, record_id);
}

Result<std::vector<Entity>> Database::get_entities(std::int64_t limit) {
  std::lock_guard lock(mutex_);
  return query_rows<Entity>(
      connection_.get(),
      "SELECT " + std::string(kEntityColumns) + " FROM entities ORDER BY mention_count DESC LIMIT ?1",
      UnreadableRow::fail_call, [](const Statement& row) { return read_entity(row); }, limit);
}

Result<std::string> Database::insert_record_link(Text from_record_id, Text to_record_id, Text kind,
                                                 std::optional<double> weight, const OptionalText& explanation) {
  const std::string id = new_uuid_v4();
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  auto inserted = run(connection_.get(),
                      "INSERT INTO record_links (id, from_record_id, to_record_id, kind, weight, explanation, "
                      "created_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'agent', ?7)",
                      id, from_record_id, to_record_id, kind, weight, explanation, now);
  if (!inserted) return inserted.take_error();
  return id;
}

Result<std::vector<LinkedRecord>> Database::get_record_links(Text record_id) {
  std::lock_guard lock(mutex_);
  return query_rows<LinkedRecord>(
      connection_.get(),
      "SELECT l.id, l.from_record_id, l.to_record_id, l.kind, l.weight, l.explanation, l.created_at, "
      "r.id, r.type, r.title, r.summary, r.content, r.confidence, r.tags, r.source, r.meta, r.created_by, "
      "r.created_at, r.updated_at "
      "FROM record_links l JOIN records r "
      "ON r.id = CASE WHEN l.from_record_id = ?1 THEN l.to_record_id ELSE l.from_record_id END "
      "WHERE l.from_record_id = ?1 OR l.to_record_id = ?1",
      UnreadableRow::fail_call,
      [](const Statement& row) -> Result<LinkedRecord> {
        auto link = read_record_link(row, 0);
        if (!link) return link.take_error();
        auto record = read_record(row, 7);
        if (!record) return record.take_error();
        return LinkedRecord{std::move(*link), std::move(*record)};
      },
      record_id);
}

Result<void> Database::insert_embedding(Text record_id, Text vector, Text model) {
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  auto stored = run(connection_.get(),
                    "INSERT OR REPLACE INTO embeddings (record_id, vector, model, created_at) VALUES (?1, ?2, ?3, ?4)",
                    record_id, vector, model, now);
  if (!stored) return stored;
  index_embedding_written(record_id, sqlite3_last_insert_rowid(connection_.get()), vector);
  return ok();
}

Result<std::vector<EmbeddingEntry>> Database::get_all_embeddings() {
  // The texts are copied under the lock and parsed after it is released, so
  // other store calls do not wait for the parsing of every vector.
  Result<std::vector<StoredVector>> stored = [&] {
    std::lock_guard lock(mutex_);
    return query_rows<StoredVector>(connection_.get(), "SELECT record_id, vector FROM embeddings",
                                    UnreadableRow::fail_call, [](const Statement& row) {
                                      ColumnReader column(row);
                                      StoredVector vector{column.text(), column.text()};
                                      return column.finish(std::move(vector));
                                    });
  }();
  if (!stored) return stored.take_error();
  std::vector<EmbeddingEntry> entries;
  entries.reserve(stored->size());
  for (auto& row : *stored) {
    entries.push_back(EmbeddingEntry{std::move(row.record_id), parse_vector_text(row.text)});
  }
  return entries;
}

}  // namespace velmarin::db
