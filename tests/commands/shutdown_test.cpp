// The shutdown routine and the pools it closes. Each case runs in a child
// process of its own: a shutdown closes the process-wide lanes for good.

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <future>

#include "ai/embed/embedder.h"
#include "capture/ambient.h"
#include "command_fixture.h"
#include "commands/shutdown.h"
#include "fakes/fake_provider.h"
#include "support/eventually.h"
#include "support/pulse_server.h"

namespace velmarin::commands::testing {
namespace {

using namespace std::chrono_literals;
using velmarin::testing::eventually;
using velmarin::testing::FakeProvider;
using velmarin::testing::kSafetyNet;

constexpr const char* kChecked = "every check ran";

// What a child found wrong; it leaves with status 0 only when nothing.
class Problems {
 public:
  void expect(bool holds, const std::string& what) {
    if (!holds) found_.push_back(what);
  }
  [[noreturn]] void leave() const {
    for (const auto& problem : found_) std::fprintf(stderr, "problem: %s\n", problem.c_str());
    std::fprintf(stderr, "%s\n", kChecked);
    std::fflush(stderr);
    // Tasks may still run by design: no static destructors under them.
    std::_Exit(found_.empty() ? 0 : 1);
  }

 private:
  std::vector<std::string> found_;
};

const nlohmann::json kNeverAnswers = {{"delay_ms", 600000}};

nlohmann::json one_route(const std::string& path, const nlohmann::json& responses) {
  return {{"routes", nlohmann::json::array({{{"path", path}, {"responses", responses}}})}};
}

class ShutdownTest : public CommandTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CommandTest::SetUp();
    context_.meeting_state = std::make_shared<capture::MeetingState>();
  }

  void use_service(const std::string& url) {
    ASSERT_TRUE(db->set_config("ai_provider", "server"));
    ASSERT_TRUE(db->set_config("server_url", url));
  }

  // Dispatches a call; its answer, or an error when none came within the
  // safety net.
  Result<OrderedJson> answer_within_safety_net(std::string_view name, nlohmann::json arguments) {
    auto promise = std::make_shared<std::promise<Result<OrderedJson>>>();
    auto answer = promise->get_future();
    dispatch_command(name, Arguments{std::move(arguments), false}, context_,
                     [promise](Result<OrderedJson> r) { promise->set_value(std::move(r)); });
    if (answer.wait_for(kSafetyNet) != std::future_status::ready) return fail("no answer");
    return answer.get();
  }

  RunningApplication running() const { return {{}, db, context_.meeting_state, app_}; }

  // Many popup triggers while the provider never answers them, then a
  // question and a stop.
  void popups_then_question_then_stop(Problems& problems) {
    const char* build = std::getenv("VELMARIN_BUILD_DIR");
    auto loaded = ai::init_local_embedder(std::filesystem::path(build ? build : "build") / "test-models");
    problems.expect(loaded.ok(), "model: " + (loaded ? std::string() : loaded.error()));

    // The two popup requests never get an answer; the question does.
    FakeProvider fake(one_route("/api/tray/proxy/triage", {kNeverAnswers, kNeverAnswers, {{"content", "An answer."}}}));
    use_service(fake.url());
    // A memory embedded like the screen text itself: every popup finds it.
    const std::string screen = "Quarterly roadmap review with the design team";
    auto vector = ai::embed_query_sync(screen);
    problems.expect(vector.ok(), "embedding");
    const std::string record = store_record("Roadmap");
    problems.expect(db->insert_embedding(record, to_compact(Json(vector.value_or({}))), "test").ok(), "stored");

    capture::PopupTask task{app_, db, {}, capture::default_ambient_services()};
    for (int i = 0; i < 40; ++i) {
      if (i % 2) {
        task.services.spawn(capture::PopupKind::writing, [screen, task] { run_writing_assist(screen, task); });
      } else {
        task.services.spawn(capture::PopupKind::ambient,
                            [screen, task] { run_ambient_insight(screen, false, false, task); });
      }
    }
    const auto model_requests = [&] {
      std::size_t count = 0;
      for (const auto& request : fake.requests()) count += request.path == "/api/tray/proxy/triage";
      return count;
    };
    problems.expect(eventually([&] { return model_requests() >= 2; }), "both popups asked the provider");

    auto answered = answer_within_safety_net("ask_ai", {{"question", "What is on the roadmap?"}});
    problems.expect(answered.ok(), "question: " + (answered ? std::string() : answered.error()));
    if (answered) problems.expect((*answered)["content"] == "An answer.", "answer: " + to_compact(*answered));
    problems.expect(model_requests() == 3, "one request per popup kind and the question");

    const ShutdownReport report = shut_down(running());
    for (const auto& name : report.left_running) problems.expect(false, "left running: " + name);
  }

  // A recording, a streamed answer that never ends and two loops, one of
  // which ignores its stop.
  void stop_while_busy(Problems& problems) {
    velmarin::testing::PulseServer sound(velmarin::testing::sine_microphone());
    problems.expect(sound.ready(), "sound server: " + sound.log());
    auto started = answer_within_safety_net("start_meeting", nlohmann::json::object());
    problems.expect(started.ok(), "start: " + (started ? std::string() : started.error()));

    FakeProvider fake(one_route("/api/tray/proxy/chat-stream", nlohmann::json::array({kNeverAnswers})));
    use_service(fake.url());
    dispatch_command("ask_ai_stream", Arguments{{{"question", "Still there?"}}, false}, context_,
                     [](Result<OrderedJson>) {});
    problems.expect(
        eventually([&] { return !fake.requests().empty() && fake.requests().back().path.ends_with("stream"); }),
        "the stream was asked for");

    LoopThread polite("polite", [](std::stop_token stop) { system_clock().sleep_for(1h, stop); });
    std::stop_source never;
    LoopThread stuck("stuck", [token = never.get_token()](std::stop_token) { system_clock().sleep_for(1h, token); });
    // Tasks of the application's own pools: ones that end when asked, and
    // ones that do not.
    std::stop_source asked;
    TaskPool polite_tasks(1);
    polite_tasks.post([token = asked.get_token()] { system_clock().sleep_for(1h, token); });
    TaskPool stuck_tasks(1);
    stuck_tasks.post([token = never.get_token()] { system_clock().sleep_for(1h, token); });
    RunningApplication application = running();
    application.loops = {{"polite loop", &polite}, {"stuck loop", &stuck}};
    application.tasks = {{.name = "polite tasks",
                          .close =
                              [&] {
                                asked.request_stop();
                                polite_tasks.close();
                              },
                          .wait_until = [&](Deadline deadline) { return polite_tasks.wait_until(deadline); }},
                         {.name = "stuck tasks",
                          .close = [&] { stuck_tasks.close(); },
                          .wait_until = [&](Deadline deadline) { return stuck_tasks.wait_until(deadline); }}};
    // The limit is generous for the loop that stops; the others hold it up
    // to its end.
    const ShutdownReport report = shut_down(application, 15s);

    problems.expect(report.recording.has_value() && report.recording->ok(), "the recording was stopped");
    problems.expect(
        report.left_running == std::vector<std::string>{"command calls", "stuck tasks", "stuck loop"},
        "left running: " + [&] {
          std::string names;
          for (const auto& name : report.left_running) names += name + ";";
          return names;
        }());
    problems.expect(app_->events("meeting_stopped").size() == 1, "meeting_stopped");

    // The store takes no more calls, and what the stop stored is in the file.
    auto closed = db->read_config("ai_provider");
    problems.expect(!closed && closed.error() == db::kStoreClosed, "the store is closed");
    auto reopened = db::Database::open_at(store_file());
    problems.expect(reopened.ok(), "reopened");
    if (reopened && report.recording && *report.recording) {
      auto item = (*reopened)->get_raw_item_by_id((*report.recording)->raw_item_id);
      problems.expect(item && item->source_type == "meeting", "the recording's raw item");
      auto jobs = (*reopened)->get_recent_jobs(10, 0).value_or({});
      problems.expect(jobs.size() == 1 && jobs[0].job_type == "transcribe", "the transcribe job");
    }

    // A call after the stop is answered at once with the refusal.
    auto late = answer_within_safety_net("get_config_value", {{"key", "theme"}});
    problems.expect(!late && late.error() == kShuttingDown, "late call refused");
  }
};

TEST_F(ShutdownTest, PopupsNeverStarveAQuestionOrTheStop) {
  EXPECT_EXIT(
      {
        Problems problems;
        popups_then_question_then_stop(problems);
        problems.leave();
      },
      ::testing::ExitedWithCode(0), ::testing::HasSubstr(kChecked));
}

TEST_F(ShutdownTest, StopsTheRecordingAndLeavesWhatDoesNotEnd) {
  EXPECT_EXIT(
      {
        Problems problems;
        stop_while_busy(problems);
        problems.leave();
      },
      ::testing::ExitedWithCode(0), ::testing::HasSubstr(kChecked));
}

}  // namespace
}  // namespace velmarin::commands::testing
