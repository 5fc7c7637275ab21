#include "seed.h"

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/time.h"
#include "core/uuid.h"
#include "db/statement.h"

namespace velmarin::ui_server {
namespace {

// In the order the references between them need.
constexpr std::array<std::string_view, 15> kTables = {
    "records",      "embeddings",      "entities",  "record_entities", "record_links",
    "projects",     "project_records", "raw_items", "job_queue",       "notifications",
    "chat_threads", "chat_messages",   "boards",    "board_nodes",     "board_edges",
};
constexpr std::string_view kSettings = "settings";

Result<std::set<std::string>> columns_of(sqlite3* connection, std::string_view table) {
  auto statement = db::Statement::prepare(connection, "SELECT name FROM pragma_table_info(?1)");
  if (!statement) return statement.take_error();
  if (auto bound = statement->bind(1, table); !bound) return bound.take_error();
  std::set<std::string> columns;
  while (true) {
    auto row = statement->step();
    if (!row) return row.take_error();
    if (!*row) return columns;
    auto name = statement->text(0);
    if (!name) return name.take_error();
    columns.insert(std::move(*name));
  }
}

Result<void> bind_value(db::Statement& statement, int index, const Json& value) {
  if (value.is_null()) return statement.bind(index, std::optional<std::string>{});
  if (value.is_string()) return statement.bind(index, value.get_ref<const std::string&>());
  if (value.is_boolean()) return statement.bind(index, std::int64_t{value.get<bool>() ? 1 : 0});
  if (value.is_number_integer()) return statement.bind(index, value.get<std::int64_t>());
  if (value.is_number()) return statement.bind(index, value.get<double>());
  return statement.bind(index, to_compact(value));
}

Result<void> insert_row(sqlite3* connection, std::string_view table, const std::set<std::string>& columns, Json row,
                        const std::string& now) {
  if (!row.is_object()) return fail("a row must be an object");
  if (columns.contains("id") && !row.contains("id")) row["id"] = new_uuid_v4();
  for (const char* time : {"created_at", "updated_at"}) {
    if (columns.contains(time) && !row.contains(time)) row[time] = now;
  }
  std::string names;
  std::string places;
  int index = 0;
  for (const auto& [key, value] : row.items()) {
    // Column names are spliced into the SQL, so only the table's own pass.
    if (!columns.contains(key)) return fail("unknown column " + key);
    names += (index == 0 ? "\"" : ", \"") + key + "\"";
    places += (index == 0 ? "?" : ", ?") + std::to_string(index + 1);
    ++index;
  }
  auto statement = db::Statement::prepare(
      connection, "INSERT INTO \"" + std::string(table) + "\" (" + names + ") VALUES (" + places + ")");
  if (!statement) return statement.take_error();
  index = 0;
  for (const auto& [key, value] : row.items()) {
    if (auto bound = bind_value(*statement, ++index, value); !bound) return bound;
  }
  auto done = statement->step();
  if (!done) return done.take_error();
  return ok();
}

Result<void> insert_settings(sqlite3* connection, const Json& settings) {
  if (!settings.is_object()) return fail("settings: must be an object of texts");
  for (const auto& [key, value] : settings.items()) {
    if (!value.is_string()) return fail("settings." + key + ": must be a text");
    auto statement =
        db::Statement::prepare(connection, "INSERT OR REPLACE INTO app_config (key, value) VALUES (?1, ?2)");
    if (!statement) return statement.take_error();
    if (auto bound = statement->bind_all(key, value.get_ref<const std::string&>()); !bound) return bound;
    if (auto done = statement->step(); !done) return done.take_error();
  }
  return ok();
}

Result<void> insert_everything(sqlite3* connection, const Json& seed) {
  if (!seed.is_object()) return fail("the seed must be a JSON object keyed by table");
  for (const auto& [key, value] : seed.items()) {
    if (key != kSettings && std::find(kTables.begin(), kTables.end(), key) == kTables.end()) {
      return fail("unknown table " + key);
    }
  }
  const std::string now = format_rfc3339(std::chrono::system_clock::now());
  for (const std::string_view table : kTables) {
    const auto rows = seed.find(table);
    if (rows == seed.end()) continue;
    if (!rows->is_array()) return fail(std::string(table) + ": must be a list of rows");
    auto columns = columns_of(connection, table);
    if (!columns) return columns.take_error();
    for (std::size_t i = 0; i < rows->size(); ++i) {
      if (auto inserted = insert_row(connection, table, *columns, (*rows)[i], now); !inserted) {
        return fail(std::string(table) + "[" + std::to_string(i) + "]: " + inserted.error());
      }
    }
  }
  if (const auto settings = seed.find(kSettings); settings != seed.end()) return insert_settings(connection, *settings);
  return ok();
}

}  // namespace

Result<void> seed_store(const std::filesystem::path& store_file, const Json& seed) {
  auto connection = db::open_connection(store_file);
  if (!connection) return connection.take_error();
  sqlite3* handle = connection->get();
  if (auto on = db::execute_batch(handle, "PRAGMA foreign_keys = ON; BEGIN IMMEDIATE"); !on) return on;
  auto inserted = insert_everything(handle, seed);
  if (inserted) inserted = db::execute_batch(handle, "COMMIT");
  if (!inserted) static_cast<void>(db::execute_batch(handle, "ROLLBACK"));
  return inserted;
}

Result<void> seed_store_from_file(const std::filesystem::path& store_file, const std::filesystem::path& seed_file) {
  std::ifstream in(seed_file, std::ios::binary);
  if (!in) return fail("Could not read seed file " + seed_file.string());
  const std::string text(std::istreambuf_iterator<char>(in), {});
  auto seed = parse_json(text);
  if (!seed) return fail("Seed file " + seed_file.string() + " is not JSON: " + seed.error());
  if (auto seeded = seed_store(store_file, *seed); !seeded) {
    return fail("Seed file " + seed_file.string() + ": " + seeded.error());
  }
  return ok();
}

}  // namespace velmarin::ui_server
