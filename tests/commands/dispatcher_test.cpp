// Name lookup, injected values, replies and concurrent calls.

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "capture/meeting.h"
#include "command_fixture.h"
#include "support/pulse_server.h"

namespace velmarin::commands::testing {
namespace {

TEST_F(CommandTest, NamesAreMatchedExactly) {
  for (const char* name :
       {"Get_records", "get_records ", " get_records", "get_record_", "get", "", "GET_CONFIG", "install_updates"}) {
    bool replied = false;
    EXPECT_FALSE(dispatch_command(name, Arguments{}, context_, [&](Result<OrderedJson>) { replied = true; })) << name;
    EXPECT_FALSE(replied);
    EXPECT_EQ(error(name), "Command " + std::string(name) + " not found");
  }
}

// The whole command table: each name with the injected values it reads, in
// order, before any argument. Registering them one at a time, each call fails
// on the next one missing; commands that take none run their bodies.
TEST_F(CommandTest, EveryCommandIsDispatchedAndReadsItsInjectedValuesFirst) {
  struct Entry {
    std::string name;
    std::vector<std::string> injected;
  };
  const std::vector<std::string> db = {"db"};
  const std::vector<Entry> table = {
      {"get_records", db},
      {"get_record", db},
      {"create_record", db},
      {"update_record", db},
      {"delete_record", db},
      {"search_records", db},
      {"get_record_entities", db},
      {"get_record_links", db},
      {"get_entities", db},
      {"get_graph_data", db},
      {"get_board", db},
      {"save_board", db},
      {"get_projects", db},
      {"get_project", db},
      {"create_project", db},
      {"update_project", db},
      {"delete_project", db},
      {"get_project_records", db},
      {"get_record_project", db},
      {"add_record_to_project", db},
      {"remove_record_from_project", db},
      {"get_chat_threads", db},
      {"create_chat_thread", db},
      {"get_chat_messages", db},
      {"send_chat_message", db},
      {"delete_chat_thread", db},
      {"ask_ai", db},
      {"ask_ai_stream", {"app"}},
      {"get_dashboard_stats", db},
      {"get_today_briefing", db},
      {"get_raw_items", db},
      {"get_raw_items_count", db},
      {"update_raw_item_status", db},
      {"get_notifications", db},
      {"get_notification_count", db},
      {"mark_notification_done", db},
      {"get_recent_jobs", db},
      {"get_job_counts", db},
      {"get_config", db},
      {"save_config", db},
      {"get_config_value", db},
      {"set_config_value", db},
      {"test_ai_connection", db},
      {"connect_token", db},
      {"get_update_info", {}},
      {"install_update", {"app"}},
      {"run_triage_on_item", db},
      {"run_triage_all_pending", db},
      {"run_manual_relink", db},
      {"run_rebuild_embeddings", db},
      {"capture_text", db},
      {"run_ocr_capture", {"app"}},
      {"start_meeting", {"app", "meetingState"}},
      {"stop_meeting", {"app", "meetingState", "db"}},
      {"get_meeting_status", {"meetingState"}},
      {"snooze_ambient", {}},
      {"check_screen_permission", {"app"}},
      {"check_mic_permission", {}},
      {"open_privacy_settings", {}},
  };

  std::set<std::string> expected;
  for (const auto& entry : table) expected.insert(entry.name);
  const auto names = command_names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);

  // check_mic_permission runs its body and asks the sound server: the
  // tests' own, never the machine's.
  velmarin::testing::PulseServer sound(velmarin::testing::sine_microphone());
  ASSERT_TRUE(sound.ready()) << sound.log();
  const auto meeting_state = std::make_shared<capture::MeetingState>();
  for (const auto& entry : table) {
    CommandContext context;
    for (const auto& key : entry.injected) {
      auto result = invoke_command(entry.name, Arguments{}, context);
      ASSERT_FALSE(result) << entry.name << " ran without " << key;
      EXPECT_EQ(result.error(), "state not managed for field `" + key + "` on command `" + entry.name + "`");
      if (key == "db") context.db = store->shared();
      if (key == "app") context.app = app_;
      if (key == "meetingState") context.meeting_state = meeting_state;
    }
    if (!entry.injected.empty()) continue;
    auto result = invoke_command(entry.name, Arguments{}, context);
    if (!result) {
      EXPECT_TRUE(result.error().starts_with("invalid args ")) << entry.name << ": " << result.error();
    } else if (entry.name == "check_mic_permission") {
      EXPECT_EQ(*result, true) << "the private server's microphone";
    }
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
  EXPECT_TRUE(call("get_update_info"));
}

// The call's task cannot end until the dispatch has returned: a dispatcher
// that ran the command, or waited for it, would keep the reply waiting.
TEST_F(CommandTest, DispatchReturnsBeforeTheCommandEnds) {
  std::promise<void> dispatched;
  auto dispatched_signal = dispatched.get_future().share();
  std::promise<Result<OrderedJson>> reply;
  auto future = reply.get_future();
  const auto caller = std::this_thread::get_id();
  std::thread::id runner;
  bool replied_after_dispatch = false;
  ASSERT_TRUE(dispatch_command("get_config", Arguments{}, context_, [&](Result<OrderedJson> answer) {
    runner = std::this_thread::get_id();
    replied_after_dispatch = dispatched_signal.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    reply.set_value(std::move(answer));
  }));
  dispatched.set_value();
  auto answered = future.get();
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_TRUE(replied_after_dispatch);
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
