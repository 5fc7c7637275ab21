#include "db/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "core/paths.h"
#include "core/time.h"
#include "db/schema.h"
#include "db/search.h"

namespace velmarin::db {
namespace {

constexpr mode_t kPrivateFileMode = 0600;

std::string system_error_text(int error) { return std::system_category().message(error); }

// The store holds captured screen text and account tokens: its file is made
// readable by the user alone before SQLite first writes to it.
Result<void> ensure_private_file(const std::filesystem::path& file) {
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateFileMode);
  if (descriptor < 0) {
    return fail("Failed to create " + file.string() + ": " + system_error_text(errno));
  }
  const int changed = ::fchmod(descriptor, kPrivateFileMode);
  const int error = errno;
  ::close(descriptor);
  if (changed != 0) return fail("Failed to set permissions on " + file.string() + ": " + system_error_text(error));
  return ok();
}

// SQLite gives its -wal and -shm files the database file's mode; files left
// by an earlier program with wider modes are narrowed here.
void narrow_companion_files(const std::filesystem::path& file) {
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string companion = file.string() + suffix;
    struct stat status {};
    if (::stat(companion.c_str(), &status) == 0 && (status.st_mode & 0777) != kPrivateFileMode) {
      ::chmod(companion.c_str(), kPrivateFileMode);
    }
  }
}

Result<void> run_migrations(sqlite3* connection) {
  if (auto made = execute_batch(connection, schema::kCreateMigrations); !made) return made;
  auto version = query_integer(connection, "SELECT COALESCE(MAX(version), 0) FROM _migrations");
  const std::int64_t current = version ? *version : 0;
  if (current <= 0) {
    if (auto applied = execute_batch(connection, schema::kVersion1); !applied) return applied;
    if (auto noted = run(connection, "INSERT INTO _migrations (version) VALUES (1)"); !noted) return noted;
  }
  if (current <= 1) {
    if (auto applied = execute_batch(connection, schema::kVersion2); !applied) return applied;
    if (auto noted = run(connection, "INSERT INTO _migrations (version) VALUES (2)"); !noted) return noted;
  }
  return ok();
}

Result<std::optional<std::string>> read_config_value(sqlite3* connection, std::string_view key) {
  return query_optional<std::string>(
      connection, "SELECT value FROM app_config WHERE key = ?1", [](Statement& row) { return row.text(0); }, key);
}

}  // namespace

Result<std::shared_ptr<Database>> Database::open() {
  auto directory = store_directory();
  if (!directory) return directory.take_error();
  if (auto made = ensure_private_directory(*directory); !made) return made.take_error();
  return open_at(*directory / "velmarin.db");
}

Result<std::shared_ptr<Database>> Database::open_at(const std::filesystem::path& file, Clock& clock) {
  if (auto made = ensure_private_file(file); !made) return made.take_error();
  auto connection = open_connection(file);
  if (!connection) return connection.take_error();
  // A 16 MB page cache (SQLite's default is 2 MB) holds the indexes the
  // dashboard's counts walk at 100,000 records, which otherwise come back
  // from the file on every visit; pages are held only once read.
  if (auto set = execute_batch(connection->get(),
                               "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA cache_size=-16384;");
      !set) {
    return set.take_error();
  }
  narrow_companion_files(file);
  if (auto migrated = run_migrations(connection->get()); !migrated) return migrated.take_error();
  auto search_index = set_up_search_index(connection->get());
  if (!search_index) return search_index.take_error();
  std::shared_ptr<Database> db(new Database(std::move(*connection), clock));
  if (*search_index == SearchIndexState::whole) {
    db->search_index_.ready = true;
  } else {
    db->start_search_index_build();
  }
  return db;
}

void Database::close() {
  search_index_builder_.request_stop();
  std::lock_guard lock(mutex_);
  connection_.reset();
}

std::string Database::now_text() const { return format_rfc3339(clock_->now()); }

std::string Database::day_ago_text() const { return rfc3339_hours_before(clock_->now(), 24); }

std::optional<std::string> Database::get_config(Text key) {
  std::lock_guard lock(mutex_);
  auto value = read_config_value(connection_.get(), key);
  if (!value) return std::nullopt;
  return std::move(*value);
}

Result<std::optional<std::string>> Database::read_config(Text key) {
  std::lock_guard lock(mutex_);
  return read_config_value(connection_.get(), key);
}

Result<void> Database::set_config(Text key, Text value) {
  std::lock_guard lock(mutex_);
  return run(connection_.get(), "INSERT OR REPLACE INTO app_config (key, value) VALUES (?1, ?2)", key, value);
}

}  // namespace velmarin::db
