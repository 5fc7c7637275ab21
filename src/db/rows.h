#pragma once
// Row readers shared by the table groups: each turns the current row of a
// statement, starting at column `first`, into a value, or fails naming the
// column that could not be read.

#include "db/models.h"
#include "db/statement.h"

namespace velmarin::db {

// The twelve columns every record query selects, in reading order.
inline constexpr const char* kRecordColumns =
    "id, type, title, summary, content, confidence, tags, source, meta, created_by, created_at, updated_at";

Result<Record> read_record(const Statement& row, int first = 0);
Result<Entity> read_entity(const Statement& row, int first = 0);
Result<RecordLink> read_record_link(const Statement& row, int first = 0);
Result<Project> read_project(const Statement& row, int first = 0);

}  // namespace velmarin::db
