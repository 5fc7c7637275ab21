#pragma once
// A worker's surroundings for tests: the ladder's store (with the
// application data folder in the sandbox, where meetings are transcribed
// from), the fake provider on 127.0.0.1 as the service, a recording app
// handle, the log lines, and an embedding model whose state the test
// chooses.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "ai/client.h"
#include "core/json.h"
#include "fakes/fake_provider.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/recording_app_handle.h"
#include "support/scoped_environment.h"
#include "support/store.h"
#include "worker/handlers.h"
#include "worker/worker.h"

namespace velmarin::worker::testing {

using velmarin::testing::FakeProvider;
using velmarin::testing::LogCapture;
using velmarin::testing::ManualClock;
using velmarin::testing::RecordingAppHandle;
using velmarin::testing::ScopedEnvironment;

// An embedding model whose readiness the test sets; embeddings are crafted
// from the record's title ("vec:1,0,0" gives {1,0,0}) or come from
// `compute` when set.
struct TestEmbedder {
  std::atomic<ai::EmbedderState> state{ai::EmbedderState::ready};
  std::function<Result<ai::Embedding>(const db::Record&)> compute;

  EmbeddingModel model() {
    return EmbeddingModel{
        .state = [this] { return state.load(); },
        .embed_record =
            [this](const db::Record& record) {
              std::promise<Result<ai::Embedding>> promise;
              promise.set_value(compute ? compute(record) : Result<ai::Embedding>(ai::Embedding{1.0, 2.0}));
              return promise.get_future();
            },
    };
  }
};

class WorkerTest : public velmarin::testing::StoreTest {
 protected:
  WorkerTest()
      : fake(nlohmann::json::object()), client(ai::AiClient::new_server(fake.url(), "device-1", "vlm_secret")) {}

  void SetUp() override {
    StoreTest::SetUp();
    use_sandboxed_data_home();
    options.embedder = embedder.model();
  }

  JobContext context(Clock& clock = system_clock()) { return JobContext{*db, client, client, app, clock, options}; }

  // Scripts the model's answer (the text inside the reply) for one task.
  void answer(const std::string& task, const std::string& content) {
    script["routes"].push_back(
        {{"method", "POST"}, {"path", "/api/tray/proxy/" + task}, {"response", {{"content", content}}}});
    fake.set_script(script);
  }
  void respond(const std::string& path, const nlohmann::json& response) {
    script["routes"].push_back({{"path", path}, {"response", response}});
    fake.set_script(script);
  }
  void reset_script() {
    script = {{"routes", nlohmann::json::array()}};
    fake.set_script(script);
  }

  std::vector<db::JobQueueItem> jobs() {
    auto all = db->get_recent_jobs(1000, 0);
    EXPECT_TRUE(all);
    return all ? *all : std::vector<db::JobQueueItem>{};
  }
  std::vector<db::JobQueueItem> jobs_of(const std::string& type) {
    std::vector<db::JobQueueItem> out;
    for (auto& job : jobs()) {
      if (job.job_type == type) out.push_back(job);
    }
    return out;
  }
  db::JobQueueItem job(const std::string& id) {
    for (auto& job : jobs()) {
      if (job.id == id) return job;
    }
    ADD_FAILURE() << "no job " << id;
    return {};
  }

  FakeProvider fake;
  nlohmann::json script = {{"routes", nlohmann::json::array()}};
  ai::AiClient client;
  RecordingAppHandle app;
  TestEmbedder embedder;
  WorkerOptions options;
  LogCapture log;
};

}  // namespace velmarin::worker::testing
