#pragma once
// A real store in a temporary HOME and the real dispatcher, for command
// tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/dispatcher.h"
#include "core/app_handle.h"
#include "core/json.h"
#include "db/database.h"

namespace velmarin::commands::testing {

// A private temporary directory, removed with everything in it.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmarin-commands-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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

}  // namespace velmarin::commands::testing
