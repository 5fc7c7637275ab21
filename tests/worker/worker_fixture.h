#pragma once
// A worker's surroundings for tests: a real store in a temporary HOME, the
// fake provider on 127.0.0.1 as the service, a recording app handle, the
// log lines, and an embedding model whose state the test chooses.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ai/client.h"
#include "core/app_handle.h"
#include "core/json.h"
#include "core/log.h"
#include "db/store_fixture.h"
#include "fakes/fake_provider.h"
#include "worker/handlers.h"
#include "worker/worker.h"

namespace velmarin::worker::testing {

using velmarin::testing::FakeProvider;

struct LogLine {
  LogStream stream;
  std::string text;
};

class LogCapture {
 public:
  LogCapture() {
    set_log_sink([this](LogStream stream, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.push_back({stream, std::string(line)});
    });
  }
  ~LogCapture() { set_log_sink({}); }

  // The lines of one stream that begin with "[Worker] ".
  std::vector<std::string> worker_lines(LogStream stream = LogStream::out) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& line : lines_) {
      if (line.stream == stream && line.text.starts_with("[Worker] ")) out.push_back(line.text);
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (previous_)
      ::setenv(name_, previous_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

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

class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest()
      : data_home_("XDG_DATA_HOME", (home_.path() / ".local" / "share").string()),
        fake(nlohmann::json::object()),
        client(ai::AiClient::new_server(fake.url(), "device-1", "vlm_secret")) {}

  void SetUp() override {
    auto opened = db::Database::open();
    ASSERT_TRUE(opened) << opened.error();
    db = *opened;
    raw = std::make_unique<db::testing::RawSql>(home_.store_file());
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

  db::testing::TemporaryHome home_;
  ScopedEnv data_home_;
  FakeProvider fake;
  nlohmann::json script = {{"routes", nlohmann::json::array()}};
  ai::AiClient client;
  std::shared_ptr<db::Database> db;
  std::unique_ptr<db::testing::RawSql> raw;
  RecordingAppHandle app;
  TestEmbedder embedder;
  WorkerOptions options;
  LogCapture log;
};

}  // namespace velmarin::worker::testing
