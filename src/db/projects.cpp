#include "core/uuid.h"
#include "db/database.h"
#include "db/rows.h"

namespace velmarin::db {
namespace {

constexpr const char* kProjectColumns =
    "p.id, p.name, p.description, p.color, p.is_default, p.created_at, p.updated_at, "
    "COALESCE((SELECT COUNT(*) FROM project_records pr2 WHERE pr2.project_id = p.id), 0)";

}  // namespace

Result<Project> read_project(const Statement& row, int first) {
  ColumnReader column(row, first);
  Project project;
  project.id = column.text();
  project.name = column.text();
  project.description = column.optional_text();
  project.color = column.text();
  project.is_default = column.integer() != 0;
  project.created_at = column.text();
  project.updated_at = column.text();
  project.record_count = column.integer();
  return column.finish(std::move(project));
}

namespace {
Result<Project> read_project_row(const Statement& row) { return read_project(row); }
Result<Record> read_record_row(const Statement& row) { return read_record(row); }
}  // namespace

Result<std::vector<Project>> Database::get_projects() {
  std::lock_guard lock(mutex_);
  return query_rows<Project>(connection_.get(),
                             "SELECT " + std::string(kProjectColumns) + " FROM projects p ORDER BY p.created_at DESC",
                             UnreadableRow::skip, read_project_row);
}

Result<Project> Database::get_project(Text id) {
  std::lock_guard lock(mutex_);
  return query_one<Project>(connection_.get(),
                            "SELECT " + std::string(kProjectColumns) + " FROM projects p WHERE p.id = ?1",
                            read_project_row, id);
}

Result<std::string> Database::create_project(Text name, const OptionalText& description, Text color) {
  std::lock_guard lock(mutex_);
  const std::string id = new_uuid_v4();
  const std::string now = now_text();
  auto inserted = run(connection_.get(),
                      "INSERT INTO projects (id, name, description, color, is_default, created_at, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, 0, ?5, ?5)",
                      id, name, description, color, now);
  if (!inserted) return inserted.take_error();
  return id;
}

Result<void> Database::update_project(Text id, Text name, const OptionalText& description, Text color) {
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  return run(connection_.get(),
             "UPDATE projects SET name = ?1, description = ?2, color = ?3, updated_at = ?4 WHERE id = ?5", name,
             description, color, now, id);
}

Result<void> Database::delete_project(Text id) {
  std::lock_guard lock(mutex_);
  return run(connection_.get(), "DELETE FROM projects WHERE id = ?1", id);
}

Result<std::vector<Record>> Database::get_project_records(Text project_id) {
  std::lock_guard lock(mutex_);
  return query_rows<Record>(connection_.get(),
                            "SELECT r.id, r.type, r.title, r.summary, r.content, r.confidence, r.tags, r.source, "
                            "r.meta, r.created_by, r.created_at, r.updated_at "
                            "FROM records r JOIN project_records pr ON pr.record_id = r.id "
                            "WHERE pr.project_id = ?1 ORDER BY r.created_at DESC",
                            UnreadableRow::skip, read_record_row, project_id);
}

Result<void> Database::add_record_to_project(Text project_id, Text record_id, Text assigned_by) {
  std::lock_guard lock(mutex_);
  const std::string id = new_uuid_v4();
  const std::string now = now_text();
  // The table has no unique key on the pair; the check keeps a record from
  // joining the same project twice without changing the schema.
  return run(connection_.get(),
             "INSERT OR IGNORE INTO project_records (id, project_id, record_id, assigned_by, created_at) "
             "SELECT ?1, ?2, ?3, ?4, ?5 WHERE NOT EXISTS "
             "(SELECT 1 FROM project_records WHERE project_id = ?2 AND record_id = ?3)",
             id, project_id, record_id, assigned_by, now);
}

Result<std::optional<Project>> Database::get_record_project(Text record_id) {
  std::lock_guard lock(mutex_);
  return query_optional<Project>(connection_.get(),
                                 "SELECT " + std::string(kProjectColumns) +
                                     " FROM projects p JOIN project_records pr ON pr.project_id = p.id "
                                     "WHERE pr.record_id = ?1 LIMIT 1",
                                 read_project_row, record_id);
}

Result<void> Database::remove_record_from_project(Text project_id, Text record_id) {
  std::lock_guard lock(mutex_);
  return run(connection_.get(), "DELETE FROM project_records WHERE project_id = ?1 AND record_id = ?2", project_id,
             record_id);
}

}  // namespace velmarin::db
