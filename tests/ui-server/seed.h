#pragma once
// --seed <file>: rows written straight into the store's tables, with the
// ids, authors and timestamps the test chose (the store's own insert
// methods choose those themselves). The file is one JSON object keyed by
// table name, each a list of rows keyed by column name:
//   {"records": [{"id": "r1", "type": "decision", "title": "...",
//                 "tags": ["a"], "created_at": "..."}],
//    "chat_threads": [...], "chat_messages": [...], ...,
//    "settings": {"theme": "dark"}}
// Lists and objects in a column are stored as their compact JSON text. A
// row without `id`, `created_at` or `updated_at` gets a new id or the
// current time. Everything goes in one transaction: an unknown table or
// column, or a row naming an id that does not exist, writes nothing and
// fails with the reason.

#include <filesystem>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace velmarin::ui_server {

Result<void> seed_store(const std::filesystem::path& store_file, const Json& seed);
Result<void> seed_store_from_file(const std::filesystem::path& store_file, const std::filesystem::path& seed_file);

}  // namespace velmarin::ui_server
