// Chat threads, the inbox, notifications, jobs and settings through the
// commands.

#include "command_fixture.h"
#include "core/clock.h"
#include "core/constants.h"
#include "core/time.h"
#include "support/manual_clock.h"

namespace velmarin::commands::testing {
namespace {

TEST_F(CommandTest, ChatThreadsAndMessages) {
  EXPECT_EQ(answer("get_chat_threads"), OrderedJson::array());
  auto older = answer("create_chat_thread", {{"title", ""}});
  EXPECT_EQ(keys_of(older), (std::vector<std::string>{"id", "title", "context", "created_at", "updated_at"}));
  EXPECT_EQ(older["title"], "");
  EXPECT_TRUE(older["context"].is_null());
  auto newer = answer("create_chat_thread", {{"title", "Newer"}});
  EXPECT_EQ(answer("get_chat_threads")[0]["id"], newer["id"]);

  auto sent = answer("send_chat_message", {{"threadId", older["id"]}, {"content", "hello"}});
  EXPECT_EQ(keys_of(sent), (std::vector<std::string>{"id", "thread_id", "role", "content", "metadata", "created_at"}));
  EXPECT_EQ(sent["thread_id"], older["id"]);
  EXPECT_EQ(sent["role"], "user");
  EXPECT_EQ(sent["content"], "hello");
  EXPECT_TRUE(sent["metadata"].is_null());
  EXPECT_EQ(answer("get_chat_threads")[0]["id"], older["id"]);

  auto messages = answer("get_chat_messages", {{"threadId", older["id"]}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["id"], sent["id"]);
  EXPECT_LE(messages[0]["created_at"].get<std::string>(), sent["created_at"].get<std::string>());

  EXPECT_EQ(error("send_chat_message", {{"threadId", "no-such"}, {"content", "x"}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(answer("get_chat_messages", {{"threadId", "no-such"}}), OrderedJson::array());
  EXPECT_EQ(answer("delete_chat_thread", {{"id", older["id"]}}), OrderedJson());
  EXPECT_EQ(answer("get_chat_messages", {{"threadId", older["id"]}}), OrderedJson::array());
  EXPECT_EQ(answer("delete_chat_thread", {{"id", "no-such"}}), OrderedJson());
  EXPECT_EQ(answer("get_chat_threads").size(), 1u);
}

// The answer's time is the store's, so a store on a test clock answers
// with the clock's time.
TEST_F(CommandTest, SentMessageIsDatedByTheStoresClock) {
  velmarin::testing::ManualClock clock;
  auto clocked = db::Database::open_at(sandbox() / "clocked.db", clock);
  ASSERT_TRUE(clocked) << clocked.error();
  context_.db = *clocked;
  auto thread = answer("create_chat_thread", {{"title", "Dated"}});
  clock.advance(std::chrono::milliseconds(1500));
  auto sent = answer("send_chat_message", {{"threadId", thread["id"]}, {"content", "hello"}});
  EXPECT_EQ(sent["created_at"], format_rfc3339(clock.now()));
  EXPECT_EQ(answer("get_chat_messages", {{"threadId", thread["id"]}})[0]["created_at"], sent["created_at"]);
  context_.db = db;  // the clocked store must not outlive its clock
}

TEST_F(CommandTest, RawItemsAndTheirCounts) {
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) {
    auto id = db->insert_raw_item("capture " + std::to_string(i), "clipboard", std::nullopt, std::nullopt);
    ASSERT_TRUE(id);
    ids.push_back(*id);
  }
  ASSERT_TRUE(db->update_raw_item_status(ids[0], "triaged", std::string(R"({"should_store":true})")));
  ASSERT_TRUE(db->update_raw_item_status(ids[1], "merged", std::nullopt));

  auto counts = answer("get_raw_items_count");
  EXPECT_EQ(to_compact(counts), R"({"total":4,"pending":2,"triaged":1,"ignored":0})");

  EXPECT_EQ(answer("update_raw_item_status", {{"id", ids[0]}, {"status", "ignored"}}), OrderedJson());
  auto items = answer("get_raw_items", {{"statusFilter", "ignored"}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(keys_of(items[0]), (std::vector<std::string>{"id", "content", "content_type", "source_type", "metadata",
                                                         "status", "triage_result", "created_at"}));
  EXPECT_TRUE(items[0]["triage_result"].is_null());
  EXPECT_EQ(to_compact(answer("get_raw_items_count")), R"({"total":4,"pending":2,"triaged":0,"ignored":1})");
  EXPECT_EQ(answer("update_raw_item_status", {{"id", "no-such"}, {"status", "ignored"}}), OrderedJson());
  EXPECT_EQ(answer("get_raw_items", {{"limit", 0}}), OrderedJson::array());
  EXPECT_EQ(answer("get_raw_items", {{"limit", -1}}).size(), 4u);
}

TEST_F(CommandTest, NotificationsAndTheUnreadCount) {
  std::vector<std::string> ids;
  for (int i = 0; i < 22; ++i) {
    auto id = db->create_notification("new_record", "n" + std::to_string(i), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(id);
    ids.push_back(*id);
  }
  EXPECT_EQ(answer("get_notifications").size(), 20u);
  EXPECT_EQ(answer("get_notifications", {{"status", "unread"}, {"limit", 5}}).size(), 5u);
  EXPECT_EQ(answer("get_notification_count"), 22);

  EXPECT_EQ(answer("mark_notification_done", {{"id", ids[3]}}), OrderedJson());
  EXPECT_EQ(answer("get_notification_count"), 21);
  auto done = answer("get_notifications", {{"status", "done"}});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["id"], ids[3]);
  EXPECT_EQ(answer("mark_notification_done", {{"id", "no-such"}}), OrderedJson());
}

TEST_F(CommandTest, JobPagesAndCounts) {
  EXPECT_EQ(to_compact(answer("get_job_counts")), "[0,0,0,0]");
  std::vector<std::string> ids;
  for (int i = 0; i < 120; ++i) {
    auto id = db->queue_job("triage", R"({"raw_item_id":"r"})");
    ASSERT_TRUE(id);
    ids.push_back(*id);
  }
  ASSERT_TRUE(db->mark_job_running(ids[0]));
  ASSERT_TRUE(db->mark_job_running(ids[1]));
  ASSERT_TRUE(db->mark_job_completed(ids[1]));
  for (int attempt = 0; attempt < 3; ++attempt) ASSERT_TRUE(db->mark_job_failed(ids[2], "boom"));
  EXPECT_EQ(to_compact(answer("get_job_counts")), "[120,118,1,1]");

  EXPECT_EQ(answer("get_recent_jobs").size(), 50u);
  EXPECT_EQ(answer("get_recent_jobs", {{"limit", 50}, {"offset", 100}}).size(), 20u);
  EXPECT_EQ(answer("get_recent_jobs", {{"offset", 200}}), OrderedJson::array());
  auto job = answer("get_recent_jobs", {{"limit", 1}})[0];
  EXPECT_EQ(keys_of(job), (std::vector<std::string>{"id", "job_type", "payload", "status", "attempts", "max_attempts",
                                                    "last_error", "created_at"}));
}

TEST_F(CommandTest, BulkJobCommandsCountWhatTheyQueue) {
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(db->insert_raw_item("pending " + std::to_string(i), "clipboard", std::nullopt, std::nullopt));
  store_record("linked");
  EXPECT_EQ(answer("run_triage_all_pending"), 3);
  EXPECT_EQ(answer("run_manual_relink"), 1);
  EXPECT_EQ(answer("run_rebuild_embeddings"), 1);
  EXPECT_EQ(answer("run_triage_on_item", {{"rawItemId", "any-id"}}), OrderedJson());
  EXPECT_EQ(to_compact(answer("get_job_counts")), "[6,6,0,0]");
  EXPECT_EQ(error("run_triage_on_item"),
            "invalid args `rawItemId` for command `run_triage_on_item`: command run_triage_on_item missing required "
            "key rawItemId");
}

// No worker runs here, so every queued job stays as the test leaves it.
TEST_F(CommandTest, TriageCommandsQueueNothingForAnItemWhoseTriageIsWaiting) {
  const std::string captured = answer("capture_text", {{"text", "a typed note"}, {"source", "quick_capture"}});
  const std::string payload = R"({"raw_item_id":")" + captured + R"("})";
  auto triage_jobs = [&] {
    std::vector<db::JobQueueItem> found;
    auto jobs = db->get_recent_jobs(100, 0);
    EXPECT_TRUE(jobs) << jobs.error();
    if (!jobs) return found;
    for (auto& job : *jobs) {
      if (job.job_type == "triage" && job.payload == payload) found.push_back(job);
    }
    return found;
  };
  ASSERT_EQ(triage_jobs().size(), 1u);

  // Queued by the capture and still pending.
  EXPECT_EQ(answer("run_triage_on_item", {{"rawItemId", captured}}), OrderedJson());
  EXPECT_EQ(answer("run_triage_all_pending"), 0);
  EXPECT_EQ(triage_jobs().size(), 1u);

  // Another pending item without a job is queued once, however often asked.
  ASSERT_TRUE(db->insert_raw_item("no job yet", "clipboard", std::nullopt, std::nullopt));
  EXPECT_EQ(answer("run_triage_all_pending"), 1);
  EXPECT_EQ(answer("run_triage_all_pending"), 0);

  // Running.
  const std::string first = triage_jobs()[0].id;
  ASSERT_TRUE(db->mark_job_running(first));
  EXPECT_EQ(answer("run_triage_on_item", {{"rawItemId", captured}}), OrderedJson());
  EXPECT_EQ(answer("run_triage_all_pending"), 0);
  EXPECT_EQ(triage_jobs().size(), 1u);

  // Finished: the user may have it triaged again, and again after a failure.
  ASSERT_TRUE(db->mark_job_completed(first));
  EXPECT_EQ(answer("run_triage_on_item", {{"rawItemId", captured}}), OrderedJson());
  ASSERT_EQ(triage_jobs().size(), 2u);
  for (const auto& job : triage_jobs()) {
    if (job.status != "pending") continue;
    ASSERT_TRUE(db->mark_job_running(job.id));
    ASSERT_TRUE(db->mark_job_failed(job.id, "FINAL FAIL: boom"));
    ASSERT_TRUE(db->mark_job_failed(job.id, "FINAL FAIL: boom"));
  }
  for (const auto& job : triage_jobs()) ASSERT_TRUE(job.status == "completed" || job.status == "failed") << job.status;
  EXPECT_EQ(answer("run_triage_all_pending"), 1);
  EXPECT_EQ(triage_jobs().size(), 3u);
}

TEST_F(CommandTest, DashboardAndBriefingForms) {
  store_record("Decide on the vendor", "decision");
  store_record("Stand-up", "meeting");
  auto stats = answer("get_dashboard_stats");
  EXPECT_EQ(keys_of(stats),
            (std::vector<std::string>{"total_records", "total_decisions", "total_meetings", "total_insights",
                                      "total_ideas", "total_entities", "total_links", "records_today",
                                      "records_this_week", "daily_activity", "type_counts", "top_tags"}));
  EXPECT_EQ(stats["total_records"], 2);
  EXPECT_EQ(stats["total_decisions"], 1);
  EXPECT_EQ(stats["records_today"], 2);

  auto briefing = answer("get_today_briefing");
  EXPECT_EQ(keys_of(briefing), (std::vector<std::string>{"decisions", "tasks", "transcripts", "meetings", "insights",
                                                         "other", "pending_notifications", "total_recent"}));
  EXPECT_EQ(briefing["decisions"].size(), 1u);
  EXPECT_EQ(briefing["meetings"].size(), 1u);
  EXPECT_EQ(briefing["total_recent"], 2);
}

TEST_F(CommandTest, ConfigDefaultsAndRoundTrip) {
  ASSERT_TRUE(db->set_config("ai_provider", "server"));
  EXPECT_EQ(to_compact(answer("get_config")), R"({"ai_provider":"server","groq_api_key":"","ollama_url":")" +
                                                  std::string(kDefaultOllamaUrl) +
                                                  R"(","ollama_model":"llama3.2:3b","theme":"light"})");
  ASSERT_TRUE(db->set_config("theme", ""));
  EXPECT_EQ(answer("get_config")["theme"], "");

  const Json saved = {{"ai_provider", "ollama"},
                      {"groq_api_key", ""},
                      {"ollama_url", " http://127.0.0.1:1 "},
                      {"ollama_model", "m"},
                      {"theme", "dark"}};
  EXPECT_EQ(answer("save_config", {{"config", saved}}), OrderedJson());
  EXPECT_EQ(
      to_compact(answer("get_config")),
      R"({"ai_provider":"ollama","groq_api_key":"","ollama_url":" http://127.0.0.1:1 ","ollama_model":"m","theme":"dark"})");
  EXPECT_EQ(answer("save_config", {{"config", Json::array({"server", "k", "u", "m", "light"})}}), OrderedJson());
  EXPECT_EQ(db->get_config("groq_api_key"), "k");
}

TEST_F(CommandTest, SingleSettings) {
  EXPECT_EQ(answer("get_config_value", {{"key", "user_name"}}), OrderedJson());
  EXPECT_EQ(answer("set_config_value", {{"key", "user_name"}, {"value", ""}}), OrderedJson());
  EXPECT_EQ(answer("get_config_value", {{"key", "user_name"}}), "");
  EXPECT_EQ(answer("set_config_value", {{"key", "theme"}, {"value", "dark"}}), OrderedJson());
  EXPECT_EQ(answer("get_config")["theme"], "dark");
  EXPECT_EQ(answer("set_config_value", {{"key", "anything at all"}, {"value", "v"}}), OrderedJson());
  EXPECT_EQ(db->get_config("anything at all"), "v");
}

// A failing store fails the call with the store's own text; nothing is
// answered as an empty list or a zero count.
TEST_F(CommandTest, StoreFailuresFailTheCallWithTheStoreText) {
  raw->batch(
      "DROP TABLE chat_messages; DROP TABLE notifications; DROP TABLE job_queue; DROP TABLE raw_items; "
      "DROP TABLE record_links;");
  struct Case {
    std::string command;
    Json arguments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"get_chat_messages", {{"threadId", "t"}}, "no such table: chat_messages"},
      {"delete_chat_thread", {{"id", "t"}}, "no such table: chat_messages"},
      {"get_raw_items", Json::object(), "no such table: raw_items"},
      {"get_raw_items_count", Json::object(), "no such table: raw_items"},
      {"update_raw_item_status", {{"id", "r"}, {"status", "ignored"}}, "no such table: raw_items"},
      {"get_notifications", Json::object(), "no such table: notifications"},
      {"get_notification_count", Json::object(), "no such table: notifications"},
      {"mark_notification_done", {{"id", "n"}}, "no such table: notifications"},
      {"get_recent_jobs", Json::object(), "no such table: job_queue"},
      {"get_job_counts", Json::object(), "no such table: job_queue"},
      {"get_dashboard_stats", Json::object(), "no such table: record_links"},
      {"get_today_briefing", Json::object(), "no such table: notifications"},
      {"run_triage_all_pending", Json::object(), "no such table: raw_items"},
      {"run_triage_on_item", {{"rawItemId", "r"}}, "no such table: job_queue"},
      {"capture_text", {{"text", "t"}, {"source", "quick_capture"}}, "no such table: raw_items"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.command, c.arguments), c.expected) << c.command;
}

// The five settings are written one by one: the first write the store
// refuses ends the call with its text, and the keys before it stay written.
// Reads never fail: settings that cannot be read count as absent.
TEST_F(CommandTest, SettingsWritesTheStoreRefuses) {
  ASSERT_TRUE(db->set_config("ollama_url", "http://127.0.0.1:1"));
  ASSERT_TRUE(db->set_config("theme", "light"));
  raw->batch(
      "CREATE TRIGGER no_room BEFORE INSERT ON app_config WHEN NEW.key = 'ollama_url' "
      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
  const Json config = {{"ai_provider", "groq"},
                       {"groq_api_key", "gsk_1"},
                       {"ollama_url", "http://127.0.0.1:2"},
                       {"ollama_model", "m"},
                       {"theme", "dark"}};
  EXPECT_EQ(error("save_config", {{"config", config}}), "database or disk is full");
  EXPECT_EQ(db->get_config("ai_provider"), "groq");
  EXPECT_EQ(db->get_config("groq_api_key"), "gsk_1");
  EXPECT_EQ(db->get_config("ollama_url"), "http://127.0.0.1:1");
  EXPECT_EQ(db->get_config("ollama_model"), std::nullopt);
  EXPECT_EQ(db->get_config("theme"), "light");
  EXPECT_EQ(error("set_config_value", {{"key", "ollama_url"}, {"value", "x"}}), "database or disk is full");

  raw->batch("DROP TABLE app_config;");
  EXPECT_EQ(to_compact(answer("get_config")), R"({"ai_provider":"server","groq_api_key":"","ollama_url":")" +
                                                  std::string(kDefaultOllamaUrl) +
                                                  R"(","ollama_model":"llama3.2:3b","theme":"light"})");
  EXPECT_EQ(answer("get_config_value", {{"key", "ai_provider"}}), OrderedJson());
  EXPECT_EQ(error("save_config", {{"config", config}}), "no such table: app_config");
}

}  // namespace
}  // namespace velmarin::commands::testing
