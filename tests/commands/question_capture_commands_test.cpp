// Questions against the fake provider, captures and meetings through the
// commands, and long calls beside the meeting-status poll.

#include <httplib.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "capture/ambient.h"
#include "capture/meeting.h"
#include "command_fixture.h"
#include "core/constants.h"
#include "fakes/fake_provider.h"
#include "platform/platform.h"
#include "support/eventually.h"
#include "support/loopback_http_server.h"
#include "support/loopback_listener.h"
#include "support/pulse_server.h"

namespace velmarin::commands::testing {
namespace {

using namespace std::chrono_literals;
using velmarin::testing::FakeProvider;

nlohmann::json chat_stream_script(const nlohmann::json& response) {
  return {{"routes", nlohmann::json::array({{{"path", "/api/tray/proxy/chat-stream"}, {"response", response}}})}};
}

// A URL that refuses connections at once.
std::string closed_url() { return "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port()); }

class QuestionTest : public CommandTest {
 protected:
  void use_service(const std::string& url) {
    ASSERT_TRUE(db->set_config("ai_provider", "server"));
    ASSERT_TRUE(db->set_config("server_url", url));
    ASSERT_TRUE(db->set_config("device_id", "device-1"));
  }
};

TEST_F(QuestionTest, StreamedAnswerEventsComeBeforeTheAnswer) {
  FakeProvider fake(chat_stream_script({{"pieces", {"Hel", "", "lo ✓"}}}));
  use_service(fake.url());
  const std::string decision = store_record("Decide on the \"vendor\"", "decision");

  std::promise<std::size_t> events_at_reply;
  std::promise<Result<OrderedJson>> reply;
  ASSERT_TRUE(dispatch_command("ask_ai_stream", Arguments{{{"question", "What did we decide?"}}, false}, context_,
                               [&](Result<OrderedJson> answer) {
                                 events_at_reply.set_value(app_->events("ai_stream_chunk").size());
                                 reply.set_value(std::move(answer));
                               }));
  auto answered = reply.get_future().get();
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(keys_of(*answered), (std::vector<std::string>{"thread_id", "message_id"}));

  const auto events = app_->events("ai_stream_chunk");
  EXPECT_EQ(events_at_reply.get_future().get(), events.size());
  ASSERT_GE(events.size(), 2u);
  std::string streamed;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].payload["done"], false);
    EXPECT_FALSE(events[i].payload.contains("sources"));
    EXPECT_EQ(events[i].payload["thread_id"], (*answered)["thread_id"]);
    streamed += events[i].payload["content"].get<std::string>();
  }
  EXPECT_EQ(streamed, "Hello ✓");
  EXPECT_EQ(to_compact(events.back().payload), R"({"thread_id":")" + (*answered)["thread_id"].get<std::string>() +
                                                   R"(","content":"","done":true,"sources":[{"record_id":")" +
                                                   decision + R"(","title":"Decide on the \"vendor\""}]})");

  auto messages = answer("get_chat_messages", {{"threadId", (*answered)["thread_id"]}});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["content"], "What did we decide?");
  EXPECT_EQ(messages[1]["id"], (*answered)["message_id"]);
  EXPECT_EQ(messages[1]["content"], "Hello ✓");
}

TEST_F(QuestionTest, OnePieceAnswerCarriesTheFoundMemories) {
  const nlohmann::json answer_route = {{"path", "/api/tray/proxy/triage"},
                                       {"response", {{"content", "You chose the vendor."}}}};
  FakeProvider fake(nlohmann::json{{"routes", nlohmann::json::array({answer_route})}});
  use_service(fake.url());
  const std::string decision = store_record("Decide on the vendor", "decision");
  const auto thread = answer("create_chat_thread", {{"title", "Vendors"}});

  auto asked = answer("ask_ai", {{"question", "What did we decide?"}, {"threadId", thread["id"]}});
  auto messages = answer("get_chat_messages", {{"threadId", thread["id"]}});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(to_compact(asked), R"({"thread_id":")" + thread["id"].get<std::string>() + R"(","message_id":")" +
                                   messages[1]["id"].get<std::string>() +
                                   R"(","content":"You chose the vendor.","sources":[{"record_id":")" + decision +
                                   R"(","title":"Decide on the vendor"}]})");
  EXPECT_EQ(messages[1]["role"], "assistant");
  EXPECT_TRUE(app_->events("ai_stream_chunk").empty());
}

// A provider that answers its probe but fails the question fails the call
// with the client's text: the question stays stored, no answer is stored
// and no event is sent.
TEST_F(QuestionTest, ProviderFailureFailsTheQuestion) {
  struct Case {
    std::string command;
    std::string path;
    std::string expected;
  };
  for (const Case& c : {
           Case{"ask_ai", "/api/tray/proxy/triage", "Server error (500 Internal Server Error): overloaded"},
           Case{"ask_ai_stream", "/api/tray/proxy/chat-stream",
                "Server chat stream error (500 Internal Server Error): overloaded"},
       }) {
    const nlohmann::json failing_route = {{"path", c.path}, {"response", {{"status", 500}, {"body", "overloaded"}}}};
    FakeProvider fake(nlohmann::json{{"routes", nlohmann::json::array({failing_route})}});
    use_service(fake.url());
    const auto thread = answer("create_chat_thread", {{"title", c.command}});
    EXPECT_EQ(error(c.command, {{"question", "Why?"}, {"threadId", thread["id"]}}), c.expected);
    auto messages = answer("get_chat_messages", {{"threadId", thread["id"]}});
    ASSERT_EQ(messages.size(), 1u) << c.command;
    EXPECT_EQ(messages[0]["content"], "Why?");
  }
  EXPECT_TRUE(app_->events("ai_stream_chunk").empty());
}

TEST_F(QuestionTest, UnreachableProviderIsAnsweredWithTheNotice) {
  use_service(closed_url());
  auto streamed = answer("ask_ai_stream", {{"question", "Anything?"}, {"threadId", nullptr}});
  const auto events = app_->events("ai_stream_chunk");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["content"],
            "I'm unable to connect to the AI provider right now. Please check your settings.");
  EXPECT_EQ(events[0].payload["done"], true);
  EXPECT_EQ(events[0].payload["sources"], OrderedJson::array());

  auto asked = answer("ask_ai", {{"question", "Anything?"}, {"threadId", streamed["thread_id"]}});
  EXPECT_EQ(keys_of(asked), (std::vector<std::string>{"thread_id", "message_id", "content", "sources"}));
  EXPECT_EQ(asked["thread_id"], streamed["thread_id"]);
  EXPECT_EQ(asked["content"],
            "I'm unable to connect to the AI provider right now. Please check your settings and try again.");
  EXPECT_EQ(asked["sources"], OrderedJson::array());
  EXPECT_EQ(answer("get_chat_messages", {{"threadId", streamed["thread_id"]}}).size(), 4u);

  // A thread id that names no thread stores nothing and sends nothing.
  for (const std::string command : {"ask_ai", "ask_ai_stream"}) {
    EXPECT_EQ(error(command, {{"question", "Q"}, {"threadId", "no-such-thread"}}), "Thread not found");
  }
  EXPECT_EQ(answer("get_chat_threads").size(), 1u);
  EXPECT_EQ(answer("get_chat_messages", {{"threadId", streamed["thread_id"]}}).size(), 4u);
  EXPECT_EQ(app_->events("ai_stream_chunk").size(), 1u);
  EXPECT_EQ(answer("test_ai_connection"), false);
}

// The provider is chosen from the settings as stored at each call; "groq"
// without a key falls back to the local server.
TEST_F(QuestionTest, ConnectionTestReachesTheChosenProvider) {
  FakeProvider fake;
  use_service(fake.url());
  const ScopedEnvironment groq_here({{kGroqUrlVariable, fake.url()}});
  struct Case {
    std::string provider;
    std::string groq_api_key;
    std::string ollama_url;
    bool reachable;
    std::string probed;
  };
  for (const Case& c : {
           Case{"server", "", "", true, "/api/tray/proxy/usage"},
           Case{"groq", "gsk_1", "", true, "/openai/v1/models"},
           Case{"groq", "", fake.url(), true, "/"},
           Case{"ollama", "gsk_1", fake.url(), true, "/"},
           Case{"ollama", "", closed_url(), false, ""},
       }) {
    ASSERT_TRUE(db->set_config("ai_provider", c.provider));
    ASSERT_TRUE(db->set_config("groq_api_key", c.groq_api_key));
    ASSERT_TRUE(db->set_config("ollama_url", c.ollama_url));
    const auto before = fake.requests().size();
    EXPECT_EQ(answer("test_ai_connection"), c.reachable) << c.provider;
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), before + (c.probed.empty() ? 0 : 1)) << c.provider;
    if (!c.probed.empty()) {
      EXPECT_EQ(requests.back().path, c.probed) << c.provider;
    }
  }
}

// Slow calls fill their own pool; the meeting-status poll and store reads
// still answer while every one of them waits on the provider.
TEST_F(QuestionTest, LongCallsNeverHoldBackTheStatusPoll) {
  auto fake = std::make_unique<FakeProvider>(chat_stream_script(
      {{"stream", {"data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n\n", {{"delay_ms", 20000}}}}}));
  use_service(fake->url());
  context_.meeting_state = std::make_shared<capture::MeetingState>();

  constexpr int kLongCalls = 24;
  std::vector<std::future<Result<OrderedJson>>> long_calls;
  for (int i = 0; i < kLongCalls; ++i) {
    auto promise = std::make_shared<std::promise<Result<OrderedJson>>>();
    long_calls.push_back(promise->get_future());
    ASSERT_TRUE(dispatch_command("ask_ai_stream", Arguments{{{"question", "q" + std::to_string(i)}}, false}, context_,
                                 [promise](Result<OrderedJson> r) { promise->set_value(std::move(r)); }));
  }
  // Wait until streams are open (the fake serves a handful at once; the
  // calls beyond them wait in its queue): none of them ends on its own.
  const auto open_streams = [&] {
    std::size_t open = 0;
    for (const auto& event : app_->events("ai_stream_chunk")) open += event.payload["done"] == false;
    return open;
  };
  ASSERT_TRUE(velmarin::testing::eventually([&] { return open_streams() >= 4; }));

  for (int poll = 0; poll < 5; ++poll) {
    EXPECT_EQ(to_compact(answer("get_meeting_status")),
              R"({"is_recording":false,"recording_id":null,"elapsed_secs":null})");
    EXPECT_GE(answer("get_chat_threads").size(), 4u);
  }
  std::size_t still_running = 0;
  for (auto& call : long_calls) still_running += call.wait_for(0s) == std::future_status::timeout;
  EXPECT_GE(still_running, 4u);

  // With the provider gone every call ends, none is left running.
  fake.reset();
  for (auto& call : long_calls) EXPECT_EQ(call.wait_for(200s), std::future_status::ready);
}

// The service on 127.0.0.1 with room for every call at once: the probe is
// answered at once, streamed answers are held until the test lets them go.
class HeldStreams {
 public:
  HeldStreams() {
    server_.http.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_.http.Get("/api/tray/proxy/usage", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("{}", "application/json");
    });
    server_.http.Post("/api/tray/proxy/chat-stream", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      ++held_;
      changed_.wait(lock, [this] { return released_; });
      response.status = 503;
    });
    server_.start();
  }
  ~HeldStreams() {
    release();
    server_.stop();
  }

  std::string url() const { return server_.url(); }
  std::size_t held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  velmarin::testing::LoopbackHttpServer server_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  bool released_ = false;
};

// Every slow-lane thread busy with a streamed answer: a recording still
// starts and stops, since the meeting commands have a lane of their own.
TEST_F(QuestionTest, StreamedAnswersNeverDelayARecording) {
  HeldStreams service;
  use_service(service.url());
  context_.meeting_state = std::make_shared<capture::MeetingState>();
  velmarin::testing::PulseServer sound(velmarin::testing::sine_microphone());
  ASSERT_TRUE(sound.ready()) << sound.log();

  constexpr std::size_t kSlowLaneThreads = 16;
  std::vector<std::future<Result<OrderedJson>>> streamed;
  for (std::size_t i = 0; i < kSlowLaneThreads; ++i) {
    auto promise = std::make_shared<std::promise<Result<OrderedJson>>>();
    streamed.push_back(promise->get_future());
    ASSERT_TRUE(dispatch_command("ask_ai_stream", Arguments{{{"question", "q" + std::to_string(i)}}, false}, context_,
                                 [promise](Result<OrderedJson> r) { promise->set_value(std::move(r)); }));
  }
  ASSERT_TRUE(velmarin::testing::eventually([&] { return service.held() == kSlowLaneThreads; }));

  const auto recording_command = [&](std::string_view name) -> Result<OrderedJson> {
    std::promise<Result<OrderedJson>> promise;
    auto answer = promise.get_future();
    EXPECT_TRUE(dispatch_command(name, Arguments{nlohmann::json::object(), false}, context_,
                                 [&promise](Result<OrderedJson> r) { promise.set_value(std::move(r)); }));
    // The safety net only: the answer comes as soon as the microphone does.
    if (answer.wait_for(velmarin::testing::kSafetyNet) != std::future_status::ready) return fail("no answer");
    return answer.get();
  };
  auto started = recording_command("start_meeting");
  auto stopped = recording_command("stop_meeting");
  EXPECT_EQ(service.held(), kSlowLaneThreads);
  service.release();
  for (auto& call : streamed) EXPECT_EQ(call.wait_for(velmarin::testing::kSafetyNet), std::future_status::ready);

  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ((*stopped)["recording_id"], (*started)["recording_id"]);
}

TEST_F(CommandTest, SnoozeReadsAnUnsignedCountAndSaturates) {
  EXPECT_EQ(error("snooze_ambient", {{"minutes", -5}}),
            "invalid args `minutes` for command `snooze_ambient`: invalid value: integer `-5`, expected u64");
  EXPECT_EQ(error("snooze_ambient", {{"minutes", 1.5}}),
            "invalid args `minutes` for command `snooze_ambient`: invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(error("snooze_ambient", {{"minutes", nullptr}}),
            "invalid args `minutes` for command `snooze_ambient`: invalid type: null, expected u64");
  EXPECT_EQ(error("snooze_ambient"),
            "invalid args `minutes` for command `snooze_ambient`: command snooze_ambient missing required key minutes");

  EXPECT_EQ(answer("snooze_ambient", {{"minutes", 0}}), OrderedJson());
  const auto before = unix_seconds(std::chrono::system_clock::now());
  EXPECT_EQ(answer("snooze_ambient", {{"minutes", 5}}), OrderedJson());
  EXPECT_GE(capture::SNOOZE_UNTIL.load(), before + 300);
  EXPECT_LE(capture::SNOOZE_UNTIL.load(), unix_seconds(std::chrono::system_clock::now()) + 300);
  EXPECT_EQ(answer("snooze_ambient", {{"minutes", 18446744073709551615ULL}}), OrderedJson());
  EXPECT_GT(capture::SNOOZE_UNTIL.load(), unix_seconds(std::chrono::system_clock::now()) + 10LL * 365 * 24 * 3600);
}

TEST_F(CommandTest, CaptureTextStoresARawItemAndQueuesTriage) {
  auto id = answer("capture_text",
                   {{"text", "  a typed note  "}, {"source", "quick_capture"}, {"metadata", R"({"project_id":"p1"})"}});
  ASSERT_TRUE(id.is_string());
  auto items = answer("get_raw_items");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["id"], id);
  EXPECT_EQ(items[0]["content"], "  a typed note  ");
  EXPECT_EQ(items[0]["source_type"], "quick_capture");
  EXPECT_EQ(items[0]["metadata"], R"({"project_id":"p1"})");
  auto jobs = answer("get_recent_jobs");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["job_type"], "triage");
  EXPECT_EQ(jobs[0]["payload"], R"({"raw_item_id":")" + id.get<std::string>() + R"("})");
}

TEST_F(CommandTest, MeetingCommandsRecordFromTheDefaultSource) {
  EXPECT_EQ(error("get_meeting_status"), "state not managed for field `meetingState` on command `get_meeting_status`");
  context_.meeting_state = std::make_shared<capture::MeetingState>();
  EXPECT_EQ(error("stop_meeting"), "Not currently recording");

  velmarin::testing::PulseServer sound(velmarin::testing::sine_microphone());
  auto started = answer("start_meeting", {{"metadata", "standup"}});
  ASSERT_TRUE(started["recording_id"].is_string()) << to_compact(started);
  EXPECT_EQ(error("start_meeting"), "Already recording a meeting");
  auto status = answer("get_meeting_status");
  EXPECT_EQ(status["is_recording"], true);
  EXPECT_EQ(status["recording_id"], started["recording_id"]);
  EXPECT_TRUE(status["elapsed_secs"].is_number_unsigned());

  std::this_thread::sleep_for(300ms);
  auto stopped = answer("stop_meeting");
  EXPECT_EQ(keys_of(stopped), (std::vector<std::string>{"recording_id", "duration_secs", "raw_item_id"}));
  EXPECT_EQ(stopped["recording_id"], started["recording_id"]);
  EXPECT_TRUE(stopped["duration_secs"].is_number_unsigned());
  auto items = answer("get_raw_items");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["id"], stopped["raw_item_id"]);
  EXPECT_EQ(items[0]["source_type"], "meeting");
  EXPECT_EQ(items[0]["content_type"], "audio");
  auto jobs = answer("get_recent_jobs");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["job_type"], "transcribe");
  EXPECT_EQ(parse_json(jobs[0]["payload"].get<std::string>()).value()["raw_item_id"].get<std::string>(),
            stopped["raw_item_id"].get<std::string>());
  EXPECT_EQ(to_compact(answer("get_meeting_status")),
            R"({"is_recording":false,"recording_id":null,"elapsed_secs":null})");
  ASSERT_EQ(app_->events("meeting_started").size(), 1u);
  EXPECT_EQ(to_compact(app_->events("meeting_started")[0].payload),
            R"({"metadata":"standup","recording_id":")" + started["recording_id"].get<std::string>() + R"("})");
  ASSERT_EQ(app_->events("meeting_stopped").size(), 1u);
  const auto stopped_event = app_->events("meeting_stopped")[0].payload;
  EXPECT_EQ(stopped_event["recording_id"], stopped["recording_id"]);
  EXPECT_EQ(stopped_event["duration_secs"], stopped["duration_secs"]);
  EXPECT_EQ(stopped_event["raw_item_id"], stopped["raw_item_id"]);

  // Without metadata the event says so with null.
  auto again = answer("start_meeting", {{"metadata", nullptr}});
  ASSERT_TRUE(again["recording_id"].is_string()) << to_compact(again);
  EXPECT_NE(again["recording_id"], started["recording_id"]);
  ASSERT_EQ(app_->events("meeting_started").size(), 2u);
  EXPECT_TRUE(app_->events("meeting_started")[1].payload["metadata"].is_null());
  EXPECT_EQ(answer("stop_meeting")["recording_id"], again["recording_id"]);

  // The commands open no window and show no notification; the indicator
  // belongs to the shortcut and tray toggle.
  EXPECT_TRUE(app_->windows().empty());
  EXPECT_TRUE(app_->notifications().empty());
}

// The permission and screen commands answer what the desktop says: a
// microphone is there, no X server is reachable.
TEST_F(CommandTest, PermissionAndScreenCommandsAnswerTheDesktop) {
  velmarin::testing::PulseServer sound(velmarin::testing::sine_microphone());
  ASSERT_TRUE(sound.ready()) << sound.log();
  const ScopedEnvironment no_display({{"DISPLAY", std::nullopt}});
  EXPECT_EQ(answer("check_mic_permission"), true);
  EXPECT_EQ(answer("check_screen_permission"), false);
  EXPECT_EQ(error("run_ocr_capture"), platform::kNoDisplayText);
}

TEST_F(CommandTest, PrivacySettingsRefuseUnknownNames) {
  EXPECT_EQ(error("open_privacy_settings", {{"setting", "Mic"}}), "Unknown setting: Mic");
  EXPECT_EQ(error("open_privacy_settings", {{"setting", ""}}), "Unknown setting: ");
}

}  // namespace
}  // namespace velmarin::commands::testing
