#pragma once
// A store and application data folder in a temporary HOME, and log capture,
// for the capture tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "db/database.h"
#include "db/store_fixture.h"

namespace velmarin::capture::testing {

class StoreInTemporaryHome {
 public:
  StoreInTemporaryHome() {
    ::unsetenv("XDG_DATA_HOME");
    auto opened = db::Database::open();
    EXPECT_TRUE(opened) << opened.error();
    if (opened) db_ = *opened;
  }
  db::Database& db() { return *db_; }
  std::shared_ptr<db::Database> shared_db() { return db_; }
  const std::filesystem::path& home() const { return home_.path(); }
  void sql(const std::string& statement) {
    db::testing::RawSql raw(home_.store_file());
    raw.exec(statement);
  }

 private:
  db::testing::TemporaryHome home_;
  std::shared_ptr<db::Database> db_;
};

class CapturedLog {
 public:
  CapturedLog() {
    set_log_sink([this](LogStream stream, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.push_back({stream, std::string(line)});
    });
  }
  ~CapturedLog() { set_log_sink({}); }
  bool contains(const std::string& line, LogStream stream) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const auto& entry) { return entry.first == stream && entry.second == line; });
  }
  std::size_t count_starting(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return std::count_if(lines_.begin(), lines_.end(),
                         [&](const auto& entry) { return entry.second.starts_with(prefix); });
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& entry : lines_) out.push_back(entry.second);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<LogStream, std::string>> lines_;
};

// Polls `condition` for up to `limit` of real time.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

}  // namespace velmarin::capture::testing
