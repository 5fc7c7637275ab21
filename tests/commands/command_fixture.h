#pragma once
// The command tests' fixture: the ladder's store (with the application data
// folder in the sandbox, where meetings are recorded) and the real
// dispatcher.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "core/json.h"
#include "db/database.h"
#include "support/recording_app_handle.h"
#include "support/scoped_environment.h"
#include "support/store.h"
#include "support/temporary_directory.h"

namespace velmarin::commands::testing {

using velmarin::testing::RawSql;
using velmarin::testing::RecordingAppHandle;
using velmarin::testing::ScopedEnvironment;
using velmarin::testing::TemporaryDirectory;

class CommandTest : public velmarin::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    use_sandboxed_data_home();
    context_.db = db;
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
    auto id = db->insert_record(record);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : std::string();
  }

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
