#include "capture/ambient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "capture_fixture.h"
#include "fakes/fake_provider.h"
#include "loop_fakes.h"

namespace velmarin::capture {
namespace {

using testing::LogCapture;
using testing::ManualClock;
using testing::RecordingAppHandle;
using testing::TestStore;
using velmarin::testing::FakeProvider;

// A unit vector whose cosine with (1, 0) is `score`.
std::vector<double> at_score(double score) { return {score, std::sqrt(1.0 - score * score)}; }

nlohmann::json route(const std::string& path, const nlohmann::json& response) {
  return {{"routes", {{{"path", path}, {"response", response}}}}};
}

nlohmann::json answer(bool show, const std::string& insight, const nlohmann::json& sources = nlohmann::json::array()) {
  nlohmann::json reply = {{"show", show}, {"insight", insight}, {"sources", sources}};
  return route("/api/tray/proxy/*", {{"content", reply.dump()}});
}

struct PopupHarness {
  TestStore store;
  ManualClock clock{std::chrono::system_clock::now()};
  std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
  PopupTask task;
  std::vector<std::string> record_ids;

  explicit PopupHarness(const std::string& provider_url) {
    EXPECT_TRUE(store.db().set_config("ai_provider", "server"));
    EXPECT_TRUE(store.db().set_config("server_url", provider_url));
    task.app = app;
    task.db = store.shared();
    task.services = testing::inline_services(clock, {1.0, 0.0});
  }

  // Stores a record and caches its vector at `score` from the query.
  std::string add_record(const std::string& title, double score) {
    auto id =
        store.db().insert_record({"note", title, std::string("summary"), std::string("content"), {}, {}, {}, {}, {}});
    EXPECT_TRUE(id) << id.error();
    EXPECT_TRUE(store.db().insert_embedding(*id, to_compact(Json(at_score(score))), "nomic-embed-text-v1.5"));
    record_ids.push_back(*id);
    return *id;
  }

  std::vector<RecordingAppHandle::Call> popups() const { return app->windows(); }
};

// The popup's data, decoded from its address.
nlohmann::ordered_json popup_data(const RecordingAppHandle::Call& call) {
  std::string url = call.payload["url"];
  EXPECT_TRUE(url.starts_with("/?data="));
  std::string encoded = url.substr(7), decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      decoded += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += encoded[i];
    }
  }
  return nlohmann::ordered_json::parse(decoded);
}

TEST(PopupUrl, EveryByteButTheUnreservedIsEncoded) {
  OrderedJson payload{{"insight", "Say \"hi\" & 50% \u00E9"}, {"sources", OrderedJson::array()}};
  EXPECT_EQ(popup_url(payload),
            "/?data=%7B%22insight%22%3A%22Say%20%5C%22hi%5C%22%20%26%2050%25%20%C3%A9%22%2C%22sources%22%3A%5B%5D%7D");
}

TEST(Snooze, SetsTheEndAndSaturates) {
  ManualClock clock(SystemTime{} + std::chrono::seconds(1'000'000));
  snooze_ambient(30, clock);
  EXPECT_EQ(SNOOZE_UNTIL.load(), 1'000'000 + 1800);
  snooze_ambient(0, clock);
  EXPECT_EQ(SNOOZE_UNTIL.load(), 1'000'000);
  snooze_ambient(std::numeric_limits<std::uint64_t>::max(), clock);
  EXPECT_EQ(SNOOZE_UNTIL.load(), std::numeric_limits<std::int64_t>::max());
  snooze_ambient(std::numeric_limits<std::int64_t>::max() / 60 + 1, clock);
  EXPECT_EQ(SNOOZE_UNTIL.load(), std::numeric_limits<std::int64_t>::max());
  ManualClock before_1970(SystemTime{} - std::chrono::hours(1));
  snooze_ambient(1, before_1970);
  EXPECT_EQ(SNOOZE_UNTIL.load(), 60);
  SNOOZE_UNTIL = 0;
}

TEST(AmbientInsight, ThresholdsByMode) {
  struct Case {
    std::string name;
    double score;
    bool mentions, meeting, shown;
  };
  const std::vector<Case> cases = {
      {"0.56 plain", 0.56, false, false, true},       {"0.55 plain", 0.55, false, false, false},
      {"0.46 in a meeting", 0.46, false, true, true}, {"0.45 in a meeting", 0.45, false, true, false},
      {"0.41 mentioned", 0.41, true, false, true},    {"0.40 mentioned", 0.40, true, false, false},
  };
  FakeProvider fake(answer(true, "You discussed this before"));
  for (const Case& c : cases) {
    PopupHarness h(fake.url());
    h.add_record("Budget review", c.score);
    run_ambient_insight("screen text", c.mentions, c.meeting, h.task);
    ASSERT_EQ(h.popups().size(), c.shown ? 1u : 0u) << c.name;
    if (c.shown) {
      EXPECT_EQ(h.popups()[0].name, "ambient");
      auto data = popup_data(h.popups()[0]);
      EXPECT_EQ(data.dump(), R"({"insight":"You discussed this before","meeting_mode":)" +
                                 std::string(c.meeting ? "true" : "false") + R"(,"sources":[]})")
          << c.name;
    }
  }
}

TEST(AmbientInsight, BestThreeOnceAndKeysForgottenPastFifty) {
  FakeProvider fake(answer(true, "Insight", {{{"id", "r1"}, {"type", "note"}, {"title", "T \"1\""}}}));
  PopupHarness h(fake.url());
  h.add_record("No vector", 0.0);
  ASSERT_TRUE(h.store.db().insert_embedding(h.record_ids.back(), "[]", "nomic-embed-text-v1.5"));
  const std::string low = h.add_record("Low", 0.6);
  const std::string best = h.add_record("Best", 0.9);
  const std::string second = h.add_record("Second", 0.8);
  const std::string third = h.add_record("Third", 0.7);
  run_ambient_insight("text", false, false, h.task);
  ASSERT_EQ(h.popups().size(), 1u);
  EXPECT_EQ(popup_data(h.popups()[0]).dump(),
            R"({"insight":"Insight","meeting_mode":false,"sources":[{"id":"r1","title":"T \"1\"","type":"note"}]})");
  EXPECT_TRUE(h.task.shared.shown->keys.contains(best + "," + second + "," + third));
  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find("Best"), std::string::npos);
  EXPECT_EQ(requests[0].body.find("Low"), std::string::npos);

  run_ambient_insight("text", false, false, h.task);
  EXPECT_EQ(h.popups().size(), 1u);  // the same combination is offered once
  EXPECT_EQ(fake.requests().size(), 1u);

  for (int i = 0; i < 50; ++i) h.task.shared.shown->keys.insert("other-" + std::to_string(i));
  EXPECT_TRUE(h.task.shared.shown->keys.size() == 51u);
  h.task.shared.shown->keys.erase(best + "," + second + "," + third);
  h.task.shared.shown->keys.insert("filler");
  run_ambient_insight("text", false, false, h.task);  // the 51st key empties the set
  EXPECT_TRUE(h.task.shared.shown->keys.empty());
  EXPECT_EQ(h.popups().size(), 2u);
}

TEST(AmbientInsight, WhatTheModelDecides) {
  struct Case {
    std::string name;
    bool show;
    std::string insight;
    bool meeting, mentions;
    double score;
    std::string shown;  // empty: no popup
    std::string log;
  };
  const std::vector<Case> cases = {
      {"declined outside meeting", false, "x", false, false, 0.9, "",
       "[Ambient] LLM decided not to show (not relevant enough)"},
      {"empty insight", true, "", false, false, 0.9, "", "[Ambient] LLM decided not to show (not relevant enough)"},
      {"declined in a meeting, strong match", false, "", true, false, 0.75,
       "Related context from your memories: Roadmap",
       "[Ambient] Showing synthesized insight: Related context from your memories: Roadmap..."},
      {"declined with a mention, strong match", false, "", false, true, 0.75,
       "Related context from your memories: Roadmap", ""},
      {"declined in a meeting, weak match", false, "", true, false, 0.65, "",
       "[Ambient] LLM decided not to show (not relevant enough)"},
  };
  for (const Case& c : cases) {
    FakeProvider fake(answer(c.show, c.insight));
    PopupHarness h(fake.url());
    LogCapture log;
    h.add_record("Roadmap", c.score);
    run_ambient_insight("text", c.mentions, c.meeting, h.task);
    ASSERT_EQ(h.popups().size(), c.shown.empty() ? 0u : 1u) << c.name;
    if (!c.shown.empty()) {
      EXPECT_EQ(popup_data(h.popups()[0])["insight"], c.shown) << c.name;
    }
    if (!c.log.empty()) {
      EXPECT_TRUE(log.contains(c.log, LogStream::out)) << c.name;
    }
  }
}

TEST(AmbientInsight, MeetingCooldownOnly) {
  FakeProvider fake(answer(true, "Insight"));
  PopupHarness h(fake.url());
  LogCapture log;
  const std::int64_t now = unix_seconds(h.clock.now());
  h.add_record("Roadmap", 0.9);
  h.task.shared.last_popup_secs->store(now - 30);
  run_ambient_insight("text", false, true, h.task);
  EXPECT_TRUE(h.popups().empty());
  EXPECT_TRUE(log.contains("[Ambient] Skipping popup \u2014 cooldown (15 secs remaining)", LogStream::out));

  h.task.shared.shown->keys.clear();
  run_ambient_insight("text", false, false, h.task);  // outside a meeting: no cooldown
  ASSERT_EQ(h.popups().size(), 1u);
  EXPECT_EQ(h.task.shared.last_popup_secs->load(), now);
}

TEST(AmbientInsight, ModelFailuresAreLogged) {
  {
    FakeProvider fake(route("/api/tray/proxy/*", {{"status", 500}, {"body", "down"}}));
    PopupHarness h(fake.url());
    LogCapture log;
    h.add_record("Roadmap", 0.9);
    run_ambient_insight("text", false, false, h.task);
    EXPECT_TRUE(h.popups().empty());
    EXPECT_EQ(log.count_starting("[Ambient] Synthesis error: "), 1u);
  }
  {
    FakeProvider fake(route("/api/tray/proxy/*", {{"delay_ms", 2000}, {"content", "{}"}}));
    PopupHarness h(fake.url());
    h.task.services.synthesis_limit = std::chrono::milliseconds(200);
    LogCapture log;
    h.add_record("Roadmap", 0.9);
    run_ambient_insight("text", false, false, h.task);
    EXPECT_TRUE(h.popups().empty());
    EXPECT_TRUE(log.contains("[Ambient] Synthesis timed out", LogStream::out));
  }
  {
    // "groq" without a key still builds a Groq client, which fails here.
    FakeProvider fake(route("/openai/*", {{"status", 401}, {"body", "no key"}}));
    const velmarin::testing::ScopedEnvironment groq_here({{"VELMARIN_GROQ_URL", fake.url()}});
    PopupHarness h(fake.url());
    ASSERT_TRUE(h.store.db().set_config("ai_provider", "groq"));
    EXPECT_EQ(popup_ai_client(h.store.db()).provider, ai::AiProvider::Groq);
    LogCapture log;
    h.add_record("Roadmap", 0.9);
    run_ambient_insight("text", false, false, h.task);
    EXPECT_EQ(log.count_starting("[Ambient] Synthesis error: "), 1u);
    h.task.shared.shown->keys.clear();
    run_writing_assist("text", h.task);  // quietly
    EXPECT_EQ(log.count_starting("[Ambient]"), 1u);
    EXPECT_TRUE(h.popups().empty());
  }
}

TEST(WritingAssist, PopupCooldownAndKey) {
  FakeProvider fake(answer(true, std::string(70, 'w')));
  PopupHarness h(fake.url());
  LogCapture log;
  const std::int64_t now = unix_seconds(h.clock.now());
  h.add_record("Draft", 0.61);
  h.add_record("Weak", 0.6);

  h.task.shared.last_popup_secs->store(now - 29);
  run_writing_assist("typed text", h.task);
  EXPECT_TRUE(h.popups().empty());
  EXPECT_TRUE(h.task.shared.shown->keys.contains("w:" + h.record_ids[0]));  // recorded anyway
  EXPECT_TRUE(fake.requests().empty());

  h.task.shared.shown->keys.clear();
  h.task.shared.last_popup_secs->store(now - 30);
  run_writing_assist("typed text", h.task);
  ASSERT_EQ(h.popups().size(), 1u);
  EXPECT_EQ(popup_data(h.popups()[0]).dump(),
            R"({"insight":")" + std::string(70, 'w') + R"(","sources":[],"writing_assist":true})");
  EXPECT_TRUE(log.contains("[Writing Assist] Showing: " + std::string(60, 'w') + "...", LogStream::out));
  EXPECT_EQ(h.task.shared.last_popup_secs->load(), now);

  // An ambient insight for the same record has its own key.
  run_ambient_insight("typed text", false, false, h.task);
  EXPECT_EQ(h.popups().size(), 2u);
}

TEST(AmbientInsight, NothingWithoutStoredVectorsOrReadableRecords) {
  FakeProvider fake(answer(true, "Insight"));
  PopupHarness h(fake.url());
  run_ambient_insight("text", true, true, h.task);  // nothing embedded yet
  ASSERT_TRUE(h.store.db().delete_record(h.add_record("Deleted", 0.9)));
  run_ambient_insight("text", true, true, h.task);  // its vector went with it
  h.task.services.embed_query = [](std::string_view) { return Result<std::vector<double>>(fail("no model")); };
  h.add_record("Roadmap", 0.9);
  run_ambient_insight("text", true, true, h.task);  // the embedding fails
  EXPECT_TRUE(h.popups().empty());
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace velmarin::capture
