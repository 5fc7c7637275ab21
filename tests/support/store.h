#pragma once
// A real store for tests, opened on a file of the test's own with
// Database::open_at: nothing process-wide (HOME) changes, so threads of
// other tests never see it move. Header-only (see log_capture.h).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "db/database.h"
#include "db/statement.h"
#include "support/fixtures.h"
#include "support/temporary_directory.h"

namespace velmarin::testing {

// Runs SQL directly on a store file, beside the store's own connection,
// the way another program could: for rows with chosen values (timestamps,
// broken columns) and for triggers that make the store fail.
class RawSql {
 public:
  explicit RawSql(const std::filesystem::path& file) {
    auto opened = db::open_connection(file);
    EXPECT_TRUE(opened) << opened.error();
    if (opened) connection_ = std::move(*opened);
    static_cast<void>(db::execute_batch(connection_.get(), "PRAGMA foreign_keys=ON;"));
  }

  template <class... Args>
  void exec(std::string_view sql, const Args&... args) {
    auto done = db::execute(connection_.get(), sql, args...);
    ASSERT_TRUE(done) << sql << ": " << done.error();
  }

  // Runs several statements (no parameters).
  void batch(const std::string& sql) {
    auto done = db::execute_batch(connection_.get(), sql.c_str());
    ASSERT_TRUE(done) << sql << ": " << done.error();
  }

  template <class... Args>
  std::int64_t count(std::string_view sql, const Args&... args) {
    auto value = db::query_integer(connection_.get(), sql, args...);
    EXPECT_TRUE(value) << sql << ": " << (value ? "" : value.error());
    return value ? *value : -1;
  }

  template <class... Args>
  std::optional<std::string> text(std::string_view sql, const Args&... args) {
    auto value = db::query_optional<std::optional<std::string>>(
        connection_.get(), sql, [](const db::Statement& row) { return row.optional_text(0); }, args...);
    EXPECT_TRUE(value) << sql;
    return value && *value ? **value : std::nullopt;
  }

  sqlite3* get() const { return connection_.get(); }

 private:
  db::Connection connection_;
};

// A store's file in `directory`.
inline std::filesystem::path store_file_in(const std::filesystem::path& directory) { return directory / "velmarin.db"; }

// A real store: in a temporary directory of its own, or in a directory the
// caller owns. `clock` gives the store's timestamps.
class TestStore {
 public:
  explicit TestStore(Clock& clock = system_clock()) : owned_(std::in_place), directory_(owned_->path()) { open(clock); }
  TestStore(const std::filesystem::path& directory, Clock& clock) : directory_(directory) { open(clock); }

  db::Database& db() { return *db_; }
  const std::shared_ptr<db::Database>& shared() const { return db_; }
  const std::filesystem::path& directory() const { return directory_; }
  std::filesystem::path file() const { return store_file_in(directory_); }

  void set_config(std::string_view key, std::string_view value) {
    auto done = db_->set_config(key, value);
    ASSERT_TRUE(done) << done.error();
  }
  // Runs `statement` through a second connection (RawSql).
  void sql(std::string_view statement) { RawSql(file()).exec(statement); }

 private:
  void open(Clock& clock) {
    auto opened = db::Database::open_at(file(), clock);
    if (!opened) throw std::runtime_error("cannot open the test store: " + opened.error());
    db_ = std::move(*opened);
  }

  std::optional<TemporaryDirectory> owned_;
  std::filesystem::path directory_;
  std::shared_ptr<db::Database> db_;
};

// The third rung of the fixture ladder (support/fixtures.h): a store in
// the sandbox, and a raw connection beside it.
class StoreTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    store.emplace(sandbox(), store_clock());
    db = store->shared();
    raw = std::make_unique<RawSql>(store->file());
  }

  // The clock of the store's own timestamps.
  virtual Clock& store_clock() { return system_clock(); }
  std::filesystem::path store_file() const { return store_file_in(sandbox()); }

  std::optional<TestStore> store;
  std::shared_ptr<db::Database> db;
  std::unique_ptr<RawSql> raw;
};

}  // namespace velmarin::testing
