// Name lookup, injected values, replies and concurrent calls.

#include <future>
#include <set>
#include <thread>

#include "command_fixture.h"

namespace velmarin::commands::testing {
namespace {

TEST_F(CommandTest, NamesAreMatchedExactly) {
  for (const char* name : {"Get_records", "get_records ", " get_records", "get_record_", "get", "", "GET_CONFIG",
                           "install_update"}) {
    bool replied = false;
    EXPECT_FALSE(dispatch_command(name, Arguments{}, context_, [&](Result<OrderedJson>) { replied = true; })) << name;
    EXPECT_FALSE(replied);
    EXPECT_EQ(error(name), "Command " + std::string(name) + " not found");
  }
}

TEST_F(CommandTest, CommandsWithoutArgumentsAcceptAnyArgumentValue) {
  for (const char* arguments : {R"({})", R"({"unrelated": [1, 2]})", R"(null)", R"("text")", R"([1])"}) {
    auto parsed = parse_json(arguments);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(keys_of(answer("get_config", *parsed)).size(), 5u) << arguments;
  }
}

TEST_F(CommandTest, ExtraKeysAndInjectedNamesInTheArgumentsAreIgnored) {
  const auto id = store_record("kept");
  EXPECT_EQ(answer("delete_record", {{"id", "no-such-record"}, {"extra", 1}, {"db", "elsewhere"}}), OrderedJson());
  EXPECT_EQ(answer("get_record", {{"id", id}})["title"], "kept");
}

TEST_F(CommandTest, MissingSharedStateNamesTheKeyAndTheCommand) {
  context_.db.reset();
  EXPECT_EQ(error("get_records", {{"params", Json::object()}}),
            "state not managed for field `db` on command `get_records`");
  // Injected values are read before the arguments.
  EXPECT_EQ(error("get_record"), "state not managed for field `db` on command `get_record`");
  // A command that needs no state still runs.
  EXPECT_EQ(answer("get_update_info")["available"], false);
}

TEST_F(CommandTest, DispatchReturnsBeforeTheCommandRuns) {
  std::promise<Result<OrderedJson>> reply;
  auto future = reply.get_future();
  const auto caller = std::this_thread::get_id();
  std::thread::id runner;
  ASSERT_TRUE(dispatch_command("get_update_info", Arguments{}, context_, [&](Result<OrderedJson> answer) {
    runner = std::this_thread::get_id();
    reply.set_value(std::move(answer));
  }));
  auto answered = future.get();
  ASSERT_TRUE(answered);
  EXPECT_NE(runner, caller);
}

TEST_F(CommandTest, ConcurrentCallsEachGetTheirOwnAnswer) {
  constexpr int kCalls = 24;
  std::vector<std::future<Result<OrderedJson>>> answers;
  for (int i = 0; i < kCalls; ++i) {
    auto promise = std::make_shared<std::promise<Result<OrderedJson>>>();
    answers.push_back(promise->get_future());
    Json params = {{"params", {{"title", "memory " + std::to_string(i)}}}};
    ASSERT_TRUE(dispatch_command("create_record", Arguments{params, false}, context_,
                                 [promise](Result<OrderedJson> answer) { promise->set_value(std::move(answer)); }));
  }
  std::set<std::string> ids;
  for (auto& future : answers) {
    auto id = future.get();
    ASSERT_TRUE(id) << id.error();
    ids.insert(id->get<std::string>());
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCalls));
  EXPECT_EQ(answer("get_records", {{"params", {{"limit", 100}}}}).size(), static_cast<std::size_t>(kCalls));
}

// Stored texts travel inside JSON strings, whatever they hold.
TEST_F(CommandTest, AnswersStayValidJsonWhateverTheStoredText) {
  const std::string awkward = "quote \" backslash \\ newline \n nul \0 end</script>\xff\xfe";
  const auto id = store_record(std::string(awkward.data(), awkward.size()));
  auto record = call("get_record", {{"id", id}});
  ASSERT_TRUE(record) << record.error();
  auto reparsed = parse_json(to_compact(*record));
  ASSERT_TRUE(reparsed) << reparsed.error();
  EXPECT_EQ((*reparsed)["id"], id);
}

}  // namespace
}  // namespace velmarin::commands::testing
