#pragma once
// Shared pieces of the model-client tests: clients of each provider aimed
// at a fake provider, and a loopback port nobody listens on.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ai/client.h"
#include "core/constants.h"
#include "core/log.h"
#include "db/database.h"
#include "db/store_fixture.h"
#include "fakes/fake_provider.h"
#include "support/loopback_listener.h"

namespace velmarin::ai::test {

using testing::FakeProvider;

inline std::string unreachable_url() {
  return "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port());
}

inline AiClient server_client(const std::string& url, const std::string& device = "device-1",
                              const std::string& token = "") {
  return AiClient::new_server(url, device, token);
}

inline AiClient groq_client(const std::string& url, const std::string& key = "gsk-test") {
  ::setenv(kGroqUrlVariable, url.c_str(), 1);
  AiClient client = AiClient::new_groq(key);
  ::unsetenv(kGroqUrlVariable);
  return client;
}

inline AiClient ollama_client(const std::string& url, const std::string& model = "llama3.2:3b") {
  return AiClient::new_ollama(url, model);
}

// A client of `provider` aimed at `url`.
inline AiClient client_for(AiProvider provider, const std::string& url) {
  switch (provider) {
    case AiProvider::Server: return server_client(url);
    case AiProvider::Groq: return groq_client(url);
    case AiProvider::Ollama: return ollama_client(url);
  }
  return server_client(url);
}

// A real store in a fresh temporary HOME.
class TestStore {
 public:
  TestStore() {
    auto opened = db::Database::open();
    if (!opened) throw std::runtime_error("cannot open the store: " + opened.error());
    db_ = std::move(*opened);
  }
  db::Database& db() { return *db_; }
  std::filesystem::path file() const { return home_.store_file(); }
  std::shared_ptr<db::Database> shared() { return db_; }

  void set(std::string_view key, std::string_view value) {
    auto done = db_->set_config(key, value);
    ASSERT_TRUE(done) << done.error();
  }

 private:
  db::testing::TemporaryHome home_;
  std::shared_ptr<db::Database> db_;
};

// Captures every log line for the life of the object.
class LogCapture {
 public:
  LogCapture() {
    set_log_sink([this](LogStream stream, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.push_back({stream, std::string(line)});
    });
  }
  ~LogCapture() { set_log_sink({}); }

  std::vector<std::string> lines(LogStream stream) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [s, line] : lines_) {
      if (s == stream) out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> out() const { return lines(LogStream::out); }
  std::vector<std::string> err() const { return lines(LogStream::err); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<LogStream, std::string>> lines_;
};

}  // namespace velmarin::ai::test
