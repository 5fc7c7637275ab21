#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/clock.h"
#include "core/paths.h"
#include "core/wav.h"
#include "jobs/payloads.h"
#include "support/eventually.h"
#include "worker/handlers.h"
#include "worker/worker_fixture.h"

namespace velmarin::worker::testing {
namespace {

using namespace std::chrono_literals;
using jobs::record_payload;
using jobs::transcribe_payload;
using jobs::triage_payload;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr const char* kKeep =
    R"({"should_store":true,"record_type":"note","title":"A kept note","summary":"s","tags":[],)"
    R"("entities":[],"confidence":0.5,"why_kept_or_dropped":"w"})";

class ProcessNextJobTest : public WorkerTest {
 protected:
  ProcessNextJobTest() { clock.set_auto_advance(true); }

  Result<bool> step() { return process_next_job(context(clock), stop.get_token()); }

  std::string queue(const std::string& type, const std::string& payload) {
    auto id = db->queue_job(type, payload);
    EXPECT_TRUE(id) << id.error();
    return *id;
  }

  ManualClock clock;
  std::stop_source stop;
};

TEST_F(ProcessNextJobTest, EmptyQueueTakesNothing) {
  auto taken = step();
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_FALSE(*taken);
  EXPECT_THAT(clock.sleeps(), IsEmpty());
}

TEST_F(ProcessNextJobTest, ASuccessfulJobIsCompleted) {
  auto item = db->insert_raw_item("text to keep", "vode_zed", std::nullopt, std::nullopt);
  answer("triage", kKeep);
  const std::string id = queue("triage", triage_payload(*item));
  ASSERT_TRUE(*step());
  EXPECT_EQ(job(id).status, "completed");
  EXPECT_EQ(job(id).attempts, 1);
  EXPECT_THAT(log.lines_starting("[Worker] "), ::testing::Contains("[Worker] Completed job " + id + " (triage)"));
  EXPECT_THAT(clock.sleeps(), IsEmpty());
}

// What each kind of failure does to the job, the log and the worker's pause.
TEST_F(ProcessNextJobTest, FailuresAreRetriedParkedOrGivenUpByTheirText) {
  struct Case {
    const char* name;
    std::function<std::string()> queue_job;  // returns the job id
    std::string status;
    std::int64_t attempts;
    std::string last_error;
    std::string line;  // "{id}" stands for the job id
    std::vector<Duration> pauses;
  };
  auto item = db->insert_raw_item("text", "vode_zed", std::nullopt, std::nullopt);
  ASSERT_TRUE(item);
  std::vector<Case> cases = {
      {"unknown type, first run",
       [&] { return queue("frobnicate", "{}"); },
       "pending",
       2,
       "Unknown job type: frobnicate",
       "[Worker] Failed job {id} (attempt 1): Unknown job type: frobnicate",
       {}},
      {"an id holding 429 is an ordinary failure",
       [&] { return queue("triage", triage_payload("4291-gone")); },
       "pending",
       2,
       "Raw item not found 4291-gone: Query returned no rows",
       "[Worker] Failed job {id} (attempt 1): Raw item not found 4291-gone: Query returned no rows",
       {}},
      {"the service's rate limit parks the job",
       [&] {
         respond("/api/tray/proxy/triage", {{"status", 429}, {"body", "quota"}});
         return queue("triage", triage_payload(*item));
       },
       "pending",
       0,
       "429: quota",
       "[Worker] Rate limited \u2014 pausing for 5 minutes",
       {300s}},
      {"a refused connection is a network failure",
       [&] {
         client = ai::AiClient::new_server("http://127.0.0.1:1", "device-1", "");
         return queue("triage", triage_payload(*item));
       },
       "pending",
       2,
       "",
       "[Worker] Network error on job {id}: ",
       {30s}},
      {"an embed job while the model loads is parked",
       [&] {
         embedder.state = ai::EmbedderState::loading;
         return queue("embed", record_payload("r1"));
       },
       "pending",
       0,
       "Waiting for embedder to initialize",
       "[Worker] Embedder not ready \u2014 will retry embed job in 15s",
       {15s}},
      {"an embed job when the model failed is an ordinary failure",
       [&] {
         embedder.state = ai::EmbedderState::failed;
         return queue("embed", record_payload("r1"));
       },
       "pending",
       2,
       "Local embedding model is not available: the model failed to load",
       "[Worker] Failed job {id} (attempt 1): Local embedding model is not available: the model failed to load",
       {}},
      {"an embed job when the model was never started",
       [&] {
         embedder.state = ai::EmbedderState::not_started;
         return queue("embed", record_payload("r1"));
       },
       "pending",
       2,
       "Local embedding model is not available: the model was never loaded",
       "[Worker] Failed job {id} (attempt 1): Local embedding model is not available: the model was never loaded",
       {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    raw->exec("DELETE FROM job_queue");
    reset_script();
    client = ai::AiClient::new_server(fake.url(), "device-1", "");
    embedder.state = ai::EmbedderState::ready;
    const std::string id = c.queue_job();
    const std::size_t sleeps_before = clock.sleeps().size();
    log.clear();

    auto taken = step();
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_TRUE(*taken);
    const auto stored = job(id);
    EXPECT_EQ(stored.status, c.status);
    EXPECT_EQ(stored.attempts, c.attempts);
    if (!c.last_error.empty()) {
      EXPECT_EQ(stored.last_error, c.last_error);
    }
    std::string line = c.line;
    if (const auto at = line.find("{id}"); at != std::string::npos) line.replace(at, 4, id);
    ASSERT_EQ(log.lines_starting("[Worker] ").size(), 1u);
    EXPECT_THAT(log.lines_starting("[Worker] ")[0], StartsWith(line));
    const auto sleeps = clock.sleeps();
    EXPECT_EQ(std::vector<Duration>(sleeps.begin() + static_cast<std::ptrdiff_t>(sleeps_before), sleeps.end()),
              c.pauses);
  }
}

TEST_F(ProcessNextJobTest, AJobThatKeepsFailingRunsTwiceThenFailsForGood) {
  const std::string id = queue("frobnicate", "{}");
  ASSERT_TRUE(*step());
  ASSERT_TRUE(*step());
  const auto stored = job(id);
  EXPECT_EQ(stored.status, "failed");
  EXPECT_EQ(stored.attempts, 4);
  EXPECT_EQ(stored.last_error, "FINAL FAIL: Unknown job type: frobnicate");
  EXPECT_THAT(log.lines_starting("[Worker] "),
              ElementsAre("[Worker] Failed job " + id + " (attempt 1): Unknown job type: frobnicate",
                          "[Worker] Permanently failed job " + id + ": Unknown job type: frobnicate"));
  // Nothing left to take.
  EXPECT_FALSE(*step());
}

TEST_F(ProcessNextJobTest, AnInterruptedJobsNextFailureIsItsLastAndSaysSo) {
  const std::string id = queue("frobnicate", "{}");
  // Its first run was interrupted: taken, then put back at the next start.
  ASSERT_TRUE(db->mark_job_running(id));
  ASSERT_TRUE(db->reset_stuck_jobs());
  ASSERT_TRUE(*step());
  EXPECT_EQ(job(id).status, "failed");
  EXPECT_EQ(job(id).last_error, "FINAL FAIL: Unknown job type: frobnicate");
  EXPECT_THAT(log.lines_starting("[Worker] "),
              ElementsAre("[Worker] Permanently failed job " + id + ": Unknown job type: frobnicate"));
}

// The loop tells the triage handler when the job was queued: a record made
// since then is this job's own work, an older one is not.
TEST_F(ProcessNextJobTest, ATriageJobTakenAgainFinishesOnlyTheRecordItMade) {
  auto item = db->insert_raw_item("text to keep", "vode_zed", std::nullopt, std::nullopt);
  ASSERT_TRUE(item);
  answer("triage", kKeep);
  const std::string first = queue("triage", triage_payload(*item));
  ASSERT_TRUE(*step());
  ASSERT_EQ(raw->count("SELECT COUNT(*) FROM records"), 1);

  // The program stopped right after the record was made: the job was still
  // running and comes back at the next start, without its embed job.
  raw->exec("DELETE FROM job_queue WHERE job_type = 'embed'");
  raw->exec("UPDATE job_queue SET status = 'running' WHERE id = ?1", first);
  ASSERT_TRUE(db->reset_stuck_jobs());
  fake.clear_requests();
  ASSERT_TRUE(*step());
  EXPECT_EQ(job(first).status, "completed");
  EXPECT_THAT(fake.requests(), IsEmpty());
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM records"), 1);
  EXPECT_EQ(jobs_of("embed").size(), 1u);
  EXPECT_EQ(db->get_raw_item_by_id(*item)->status, "triaged");

  // A triage the user asks for later is a job of its own: the model is asked.
  // (The embed job is cleared so that the next step takes the new job.)
  raw->exec("DELETE FROM job_queue WHERE job_type = 'embed'");
  const std::string later = queue("triage", triage_payload(*item));
  ASSERT_TRUE(*step());
  EXPECT_EQ(job(later).status, "completed");
  EXPECT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(db->get_raw_item_by_id(*item)->status, "merged");
}

TEST_F(ProcessNextJobTest, AParkedEmbedJobGoesBehindTheOthersAndKeepsItsAttempts) {
  embedder.state = ai::EmbedderState::loading;
  const std::string embed = queue("embed", record_payload("r1"));
  const std::string other = queue("frobnicate", "{}");
  ASSERT_TRUE(*step());  // parks the embed job
  ASSERT_TRUE(*step());  // takes the other job next
  EXPECT_EQ(job(other).attempts, 2);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(*step());  // parked again and again
  EXPECT_EQ(job(embed).status, "pending");
  EXPECT_EQ(job(embed).attempts, 0);
}

TEST_F(ProcessNextJobTest, StoreFailuresAreErrorsOfTheStep) {
  raw->exec("DROP TABLE job_queue");
  auto taken = step();
  ASSERT_FALSE(taken);
  EXPECT_THAT(taken.error(), StartsWith("Failed to get next job: "));
}

// The loop itself, stepped through its pauses on a manual clock.
class WorkerLoopTest : public WorkerTest {
 protected:
  void start(ai::ProviderSettings settings) {
    thread = std::jthread(
        [this, settings](std::stop_token stop) { run_worker_loop(db, app, settings, clock, stop, options); });
  }
  // Waits until the loop sleeps for the `n`th time and returns that pause.
  Duration pause(std::size_t n) {
    EXPECT_TRUE(clock.wait_for_sleeps(n)) << "the loop did not reach pause " << n;
    const auto sleeps = clock.sleeps();
    return sleeps.size() >= n ? sleeps[n - 1] : Duration{-1};
  }

  ai::ProviderSettings server_settings() {
    ai::ProviderSettings settings;
    settings.provider = "server";
    settings.server_url = fake.url();
    settings.device_id = "device-1";
    settings.ollama_url = "http://127.0.0.1:1";
    settings.ollama_model = "m";
    return settings;
  }

  // A tenth of a second of 16 kHz audio in the meetings folder, as the
  // recorder leaves it; an empty path when it could not be written.
  std::filesystem::path write_recording(const std::string& name) {
    auto meetings = meetings_directory();
    if (!meetings) return {};
    auto recording = *meetings / name;
    auto writer = wav::Writer::create(recording, {.channels = 1, .sample_rate = 16000});
    if (!writer || !writer->write_int16(std::vector<std::int16_t>(1600, 100)) || !writer->finalize()) return {};
    return recording;
  }

  ManualClock clock;
  std::jthread thread;
};

TEST_F(WorkerLoopTest, StartsLateResetsStuckJobsAndPausesAfterEachCycle) {
  auto item = db->insert_raw_item("remember this", "vode_zed", std::nullopt, std::nullopt);
  answer("triage", kKeep);
  auto stuck = db->queue_job("triage", triage_payload(*item));
  ASSERT_TRUE(db->mark_job_running(*stuck));

  start(server_settings());
  EXPECT_EQ(pause(1), 5s);
  EXPECT_EQ(job(*stuck).status, "running");  // nothing happens before the start delay
  clock.advance(5s);

  EXPECT_EQ(pause(2), 2500ms);  // reset, taken, completed
  EXPECT_EQ(job(*stuck).status, "completed");
  clock.advance(2500ms);

  // The embed job the triage queued; the model is loading.
  embedder.state = ai::EmbedderState::loading;
  EXPECT_EQ(pause(3), 15s);
  clock.advance(15s);
  EXPECT_EQ(pause(4), 2500ms);
  embedder.state = ai::EmbedderState::ready;
  clock.advance(2500ms);
  EXPECT_EQ(pause(5), 2500ms);  // embed done
  clock.advance(2500ms);
  EXPECT_EQ(pause(6), 2500ms);  // its link job done
  clock.advance(2500ms);
  EXPECT_EQ(pause(7), 5s);  // the queue is empty

  // The service stops answering its probe: no job is taken.
  respond("/api/tray/proxy/usage", {{"status", 503}});
  auto waiting = db->queue_job("frobnicate", "{}");
  clock.advance(5s);
  EXPECT_EQ(pause(8), 30s);
  EXPECT_EQ(job(*waiting).status, "pending");

  thread.request_stop();
  thread.join();
  const auto lines = log.lines_starting("[Worker] ");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[Worker] Using server proxy for LLM at " + fake.url());
  EXPECT_THAT(lines[1], StartsWith("[Worker] Embeddings are computed locally"));
  EXPECT_NE(lines[1].find("nomic-embed-text-v1.5"), std::string::npos);
  EXPECT_THAT(log.lines_starting("[Worker] ", LogStream::err), IsEmpty());
}

TEST_F(WorkerLoopTest, AStoreErrorIsReportedAndPausesTenSeconds) {
  start(server_settings());
  EXPECT_EQ(pause(1), 5s);
  raw->exec("DROP TABLE job_queue");
  clock.advance(5s);
  EXPECT_EQ(pause(2), 10s);
  thread.request_stop();
  thread.join();
  const auto errors = log.lines_starting("[Worker] ", LogStream::err);
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_THAT(errors[0], StartsWith("[Worker] Failed to reset stuck jobs: "));
  EXPECT_THAT(errors[1], StartsWith("[Worker] Failed to queue the jobs of pending captures: "));
  EXPECT_THAT(errors[2], StartsWith("[Worker] Failed to queue the missing embed jobs: "));
  EXPECT_THAT(errors[3], StartsWith("[Worker] Error processing job: Failed to get next job: "));
}

// A store written before a capture and its job were one transaction may
// hold pending captures without a job: the start queues the job each
// would have had, once.
TEST_F(WorkerLoopTest, TheStartQueuesTheJobsThatPendingCapturesLack) {
  auto text = db->insert_raw_item("copied text", "vari_vuravoduv", std::nullopt, std::nullopt);
  auto recording = db->insert_raw_item(
      "Meeting recording (42 seconds)", "meeting", std::string("audio"),
      std::string(
          R"({"audio_path":"/m/rec-9.wav","capture_type":"meeting","duration_secs":42,"recording_id":"rec-9"})"));
  auto handled = db->insert_raw_item("already queued", "vode_zed", std::nullopt, std::nullopt);
  ASSERT_TRUE(text && recording && handled);
  ASSERT_TRUE(db->queue_job("triage", triage_payload(*handled)));
  respond("/api/tray/proxy/usage", {{"status", 503}});  // no job is taken meanwhile

  start(server_settings());
  EXPECT_EQ(pause(1), 5s);
  EXPECT_EQ(jobs_of("triage").size(), 1u);  // nothing before the start delay
  clock.advance(5s);
  EXPECT_EQ(pause(2), 30s);
  thread.request_stop();
  thread.join();

  std::vector<std::string> triage_payloads;
  for (const auto& job : jobs_of("triage")) triage_payloads.push_back(job.payload);
  std::sort(triage_payloads.begin(), triage_payloads.end());
  std::vector<std::string> expected = {triage_payload(*text), triage_payload(*handled)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(triage_payloads, expected);
  const auto transcribe = jobs_of("transcribe");
  ASSERT_EQ(transcribe.size(), 1u);
  EXPECT_EQ(transcribe[0].payload, transcribe_payload("/m/rec-9.wav", *recording, "rec-9"));
  EXPECT_THAT(log.lines_starting("[Worker] Queued "),
              ElementsAre("[Worker] Queued the missing jobs of 2 pending captures"));

  // The next start finds nothing missing.
  start(server_settings());
  EXPECT_EQ(pause(3), 5s);
  clock.advance(5s);
  EXPECT_EQ(pause(4), 30s);
  thread.request_stop();
  thread.join();
  EXPECT_EQ(jobs_of("triage").size(), 2u);
  EXPECT_EQ(jobs_of("transcribe").size(), 1u);
  EXPECT_EQ(log.lines_starting("[Worker] Queued ").size(), 1u);
}

// A store written before a record and its embed job were one transaction
// may hold records that a crash left without one: the start queues it, for
// the records that have neither an embedding nor any embed job.
TEST_F(WorkerLoopTest, TheStartQueuesTheEmbedJobsThatRecordsLack) {
  const auto add = [&](const std::string& title) {
    auto id = db->insert_record({.record_type = "note", .title = title});
    EXPECT_TRUE(id) << id.error();
    return id.value_or("");
  };
  const std::string bare = add("left without a job");
  const std::string embedded = add("embedded");
  ASSERT_TRUE(db->insert_embedding(embedded, "[1,0]", "nomic-embed-text-v1.5"));
  const std::string given_up = add("its job failed");
  auto failed = db->queue_job("embed", record_payload(given_up));
  ASSERT_TRUE(failed);
  raw->exec("UPDATE job_queue SET status = 'failed', attempts = 3 WHERE id = ?1", *failed);
  ASSERT_TRUE(db->queue_job("embed", "not json"));
  respond("/api/tray/proxy/usage", {{"status", 503}});  // no job is taken meanwhile

  for (std::size_t run = 0; run < 2; ++run) {
    start(server_settings());
    EXPECT_EQ(pause(2 * run + 1), 5s);
    clock.advance(5s);
    EXPECT_EQ(pause(2 * run + 2), 30s);
    thread.request_stop();
    thread.join();
  }
  std::vector<std::string> payloads;
  for (const auto& job : jobs_of("embed")) payloads.push_back(job.payload);
  std::sort(payloads.begin(), payloads.end());
  std::vector<std::string> expected = {record_payload(bare), record_payload(given_up), "not json"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(payloads, expected) << "one job for the bare record, once";
  EXPECT_THAT(log.lines_starting("[Worker] Queued "),
              ElementsAre("[Worker] Queued the missing embed jobs of 1 records"));
}

TEST_F(WorkerLoopTest, StopsPromptlyInAnyPause) {
  start(server_settings());
  EXPECT_EQ(pause(1), 5s);
  thread.request_stop();
  thread.join();  // would hang if the pause ignored the stop
  EXPECT_EQ(clock.sleeps().size(), 1u);
}

TEST_F(WorkerLoopTest, TheProviderIsChosenOnceFromTheSettings) {
  struct Case {
    std::string provider, groq_key, line;
  } cases[] = {
      {"groq", "gsk-key", "[Worker] Using Groq for LLM"},
      {"groq", "", "[Worker] Using Ollama for LLM"},
      {"ollama", "gsk-key", "[Worker] Using Ollama for LLM"},
      {"server", "gsk-key", "[Worker] Using server proxy for LLM at https://api.velm.invalid"},
      {"Server", "", "[Worker] Using Ollama for LLM"},
  };
  for (const auto& c : cases) {
    log.clear();
    ai::ProviderSettings settings{.provider = c.provider,
                                  .server_url = "https://api.velm.invalid",
                                  .groq_api_key = c.groq_key,
                                  .ollama_url = "http://127.0.0.1:1",
                                  .ollama_model = "m"};
    std::stop_source stopped;
    stopped.request_stop();
    run_worker_loop(db, app, settings, clock, stopped.get_token(), options);
    ASSERT_FALSE(log.lines_starting("[Worker] ").empty());
    EXPECT_EQ(log.lines_starting("[Worker] ")[0], c.line) << c.provider;
  }
}

TEST_F(WorkerLoopTest, SettingsAreReadWithTheirDefaults) {
  struct Setting {
    const char* key;
    std::string ai::ProviderSettings::*field;
    const char* fallback;
    const char* stored;
  };
  const Setting settings[] = {
      {"ai_provider", &ai::ProviderSettings::provider, "server", "groq"},
      {"server_url", &ai::ProviderSettings::server_url, "https://api.velm.invalid", "https://s.example"},
      {"device_id", &ai::ProviderSettings::device_id, "", "dev"},
      {"auth_token", &ai::ProviderSettings::auth_token, "", "vlm_t"},
      {"groq_api_key", &ai::ProviderSettings::groq_api_key, "", "gsk"},
      {"ollama_url", &ai::ProviderSettings::ollama_url, "http://127.0.0.1:11434", "http://127.0.0.1:9"},
      {"ollama_model", &ai::ProviderSettings::ollama_model, "llama3.2:3b", "tiny"},
  };
  const ai::ProviderSettings defaults = ai::read_provider_settings(*db);
  for (const Setting& s : settings) EXPECT_EQ(defaults.*s.field, s.fallback) << s.key;
  for (const Setting& s : settings) ASSERT_TRUE(db->set_config(s.key, s.stored)) << s.key;
  const ai::ProviderSettings stored = ai::read_provider_settings(*db);
  for (const Setting& s : settings) EXPECT_EQ(stored.*s.field, s.stored) << s.key;
}

// Meeting audio goes to the service whatever model provider is chosen.
TEST_F(WorkerLoopTest, TranscriptionUsesTheServiceWithAnOllamaModel) {
  const auto recording = write_recording("rec-1.wav");
  ASSERT_FALSE(recording.empty());
  auto item = db->insert_raw_item("Meeting recording (1 seconds)", "meeting", std::string("audio"), std::nullopt);
  ASSERT_TRUE(db->queue_job("transcribe", transcribe_payload(recording.string(), *item, "rec-1")));

  ai::ProviderSettings settings{.provider = "ollama",
                                .server_url = fake.url(),
                                .device_id = "device-9",
                                .auth_token = "vlm_token",
                                .ollama_url = fake.url(),
                                .ollama_model = "m"};
  start(settings);
  EXPECT_EQ(pause(1), 5s);
  clock.advance(5s);
  EXPECT_EQ(pause(2), 2500ms);
  thread.request_stop();
  thread.join();

  EXPECT_EQ(log.lines_starting("[Worker] ")[0], "[Worker] Using Ollama for LLM");
  std::vector<velmarin::testing::LoggedRequest> uploads;
  for (auto& request : fake.requests()) {
    if (request.path == "/api/tray/proxy/transcribe") uploads.push_back(request);
  }
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].header("X-Device-Id"), "device-9");
  EXPECT_EQ(uploads[0].header("Authorization"), "Bearer vlm_token");
  EXPECT_EQ(db->get_raw_item_by_id(*item)->content, "Fake transcript.");
  EXPECT_FALSE(std::filesystem::exists(recording));
}

// A stop while the provider or the transcription service has not answered:
// the loop ends without waiting for the reply, and the job it had taken is
// pending again with the attempts it had before.
TEST_F(WorkerLoopTest, AStopDuringAStalledReplyLeavesTheJobPending) {
  const auto recording = write_recording("rec-stalled.wav");
  ASSERT_FALSE(recording.empty());
  struct Case {
    std::string stalled_path;
    std::string job_type;
    std::string source;
    std::function<std::string(const std::string& item)> payload;
  };
  for (const Case& c : {
           Case{"/api/tray/proxy/triage", "triage", "vode_zed",
                [](const std::string& item) { return triage_payload(item); }},
           Case{"/api/tray/proxy/transcribe", "transcribe", "meeting",
                [&](const std::string& item) { return transcribe_payload(recording.string(), item, "rec-stalled"); }},
       }) {
    SCOPED_TRACE(c.job_type);
    raw->exec("DELETE FROM job_queue");  // the job of the case before, pending again
    reset_script();
    respond(c.stalled_path, {{"delay_ms", 600000}});
    fake.clear_requests();
    auto item = db->insert_raw_item("Meeting recording (1 seconds)", c.source, std::nullopt, std::nullopt);
    ASSERT_TRUE(item);
    auto id = db->queue_job(c.job_type, c.payload(*item));
    ASSERT_TRUE(id);
    raw->exec("UPDATE job_queue SET attempts = 1 WHERE id = '" + *id + "'");

    ManualClock case_clock;
    std::promise<void> ended;
    auto loop_ended = ended.get_future();
    std::jthread loop([&](std::stop_token stop) {
      run_worker_loop(db, app, server_settings(), case_clock, stop, options);
      ended.set_value();
    });
    ASSERT_TRUE(case_clock.wait_for_sleeps(1));
    case_clock.advance(5s);
    const auto asked = [&] {
      for (const auto& request : fake.requests()) {
        if (request.path == c.stalled_path) return true;
      }
      return false;
    };
    ASSERT_TRUE(velmarin::testing::eventually(asked));
    loop.request_stop();
    // Far below the requests' own two-minute limit; a safety net only.
    EXPECT_EQ(loop_ended.wait_for(30s), std::future_status::ready);
    loop.join();

    const auto stopped = job(*id);
    EXPECT_EQ(stopped.status, "pending");
    EXPECT_EQ(stopped.attempts, 1);
    EXPECT_FALSE(stopped.last_error);
  }
  EXPECT_TRUE(std::filesystem::exists(recording));
}

}  // namespace
}  // namespace velmarin::worker::testing
