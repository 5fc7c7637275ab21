#pragma once
// A store in a fresh temporary HOME, and a second raw connection on the same
// file for setting up rows with chosen values (timestamps, broken columns).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "db/database.h"
#include "db/statement.h"

namespace velmarin::db::testing {

// Points HOME at a new empty directory for the life of the object.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmarin-db-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    if (const char* home = std::getenv("HOME")) previous_ = home;
    ::setenv("HOME", path_.c_str(), 1);
  }
  ~TemporaryHome() {
    if (previous_)
      ::setenv("HOME", previous_->c_str(), 1);
    else
      ::unsetenv("HOME");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path store_file() const { return path_ / ".velmarin" / "velmarin.db"; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

// Runs SQL directly on a store file, beside the store's own connection.
class RawSql {
 public:
  explicit RawSql(const std::filesystem::path& file) {
    auto opened = open_connection(file);
    EXPECT_TRUE(opened) << opened.error();
    if (opened) connection_ = std::move(*opened);
    static_cast<void>(execute_batch(connection_.get(), "PRAGMA foreign_keys=ON;"));
  }

  template <class... Args>
  void exec(std::string_view sql, const Args&... args) {
    auto done = execute(connection_.get(), sql, args...);
    ASSERT_TRUE(done) << sql << ": " << done.error();
  }

  template <class... Args>
  std::int64_t count(std::string_view sql, const Args&... args) {
    auto value = query_integer(connection_.get(), sql, args...);
    EXPECT_TRUE(value) << sql << ": " << (value ? "" : value.error());
    return value ? *value : -1;
  }

  template <class... Args>
  std::optional<std::string> text(std::string_view sql, const Args&... args) {
    auto value = query_optional<std::optional<std::string>>(
        connection_.get(), sql, [](const Statement& row) { return row.optional_text(0); }, args...);
    EXPECT_TRUE(value) << sql;
    return value && *value ? **value : std::nullopt;
  }

  sqlite3* get() const { return connection_.get(); }

 private:
  Connection connection_;
};

// A store opened in a temporary HOME through Database::open, with a raw
// connection beside it.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open();
    ASSERT_TRUE(opened) << opened.error();
    db = *opened;
    raw = std::make_unique<RawSql>(home.store_file());
  }

  // Adds a record with a chosen type and creation time.
  std::string add_record(std::string_view type, std::string_view title, std::string_view created_at,
                         std::optional<std::string> tags = std::nullopt) {
    auto id = db->insert_record({.record_type = std::string(type), .title = std::string(title), .tags = tags});
    EXPECT_TRUE(id) << id.error();
    raw->exec("UPDATE records SET created_at = ?1, updated_at = ?1 WHERE id = ?2", created_at, *id);
    return *id;
  }

  TemporaryHome home;
  std::shared_ptr<Database> db;
  std::unique_ptr<RawSql> raw;
};

// A store whose own timestamps come from a manual clock standing at
// 2026-03-10T10:00:00Z.
class ClockedStoreTest : public StoreTest {
 protected:
  static SystemTime ten_o_clock() {
    using namespace std::chrono;
    return sys_days{year{2026} / 3 / 10} + hours(10);
  }

  void SetUp() override {
    StoreTest::SetUp();
    auto opened = Database::open_at(home.store_file(), clock);
    ASSERT_TRUE(opened) << opened.error();
    db = *opened;
  }

  ManualClock clock{ten_o_clock()};
};

}  // namespace velmarin::db::testing
