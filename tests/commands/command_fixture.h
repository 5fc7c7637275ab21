#pragma once
// A real store in a temporary HOME and the real dispatcher, for command
// tests.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/dispatcher.h"
#include "core/app_handle.h"
#include "core/json.h"
#include "core/paths.h"
#include "db/database.h"
#include "support/temporary_directory.h"

namespace velmarin::commands::testing {

using velmarin::testing::TemporaryDirectory;

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_.path() / ".local/share").c_str(), 1);
    auto opened = db::Database::open();
    ASSERT_TRUE(opened) << opened.error();
    db_ = *opened;
    context_.db = db_;
    context_.app = app_;
  }

  Result<OrderedJson> call(std::string_view name, Json arguments = Json::object()) {
    return invoke_command(name, Arguments{std::move(arguments), false}, context_);
  }

  // The answer of a call that must succeed.
  OrderedJson answer(std::string_view name, Json arguments = Json::object()) {
    auto result = call(name, std::move(arguments));
    EXPECT_TRUE(result) << name << ": " << result.error();
    return result ? *result : OrderedJson();
  }

  // The error text of a call that must fail.
  std::string error(std::string_view name, Json arguments = Json::object()) {
    auto result = call(name, std::move(arguments));
    EXPECT_FALSE(result) << name << " answered " << (result ? to_compact(*result) : "");
    return result ? std::string() : result.error();
  }

  // A record stored directly, returning its id.
  std::string store_record(const std::string& title, const std::string& type = "note") {
    db::NewRecord record;
    record.record_type = type;
    record.title = title;
    auto id = db_->insert_record(record);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : std::string();
  }

  TemporaryDirectory home_;
  std::shared_ptr<db::Database> db_;
  std::shared_ptr<RecordingAppHandle> app_ = std::make_shared<RecordingAppHandle>();
  CommandContext context_;
};

// The keys of a JSON object, in the order written.
inline std::vector<std::string> keys_of(const OrderedJson& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

struct CloseStoreConnection {
  void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};

// Runs `sql` on the store's file through a second connection, the way
// another program (or a full disk) could change it under the running one.
inline void change_store_file(const std::string& sql) {
  auto directory = store_directory();
  ASSERT_TRUE(directory) << directory.error();
  const std::string file = (*directory / "velmarin.db").string();
  sqlite3* opened = nullptr;
  const int status = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, CloseStoreConnection> connection(opened);
  ASSERT_EQ(status, SQLITE_OK) << file;
  char* message = nullptr;
  const int done = sqlite3_exec(connection.get(), sql.c_str(), nullptr, nullptr, &message);
  const std::string text = message ? message : "";
  sqlite3_free(message);
  ASSERT_EQ(done, SQLITE_OK) << sql << ": " << text;
}

// Sets an environment variable (or removes it) for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace velmarin::commands::testing
