#pragma once
// Every log line written while the object lives, instead of the standard
// streams. Lines from any thread are kept in order. Header-only, like every
// piece of this library that builds on our own libraries: a test links only
// the areas it may use.

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"

namespace velmarin::testing {

class LogCapture {
 public:
  LogCapture() {
    set_log_sink([this](LogStream stream, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.push_back({stream, std::string(line)});
    });
  }
  ~LogCapture() { set_log_sink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line of both streams.
  std::vector<std::string> lines() const {
    return matching([](const Line&) { return true; });
  }
  std::vector<std::string> lines(LogStream stream) const {
    return matching([&](const Line& line) { return line.stream == stream; });
  }
  std::vector<std::string> out() const { return lines(LogStream::out); }
  std::vector<std::string> err() const { return lines(LogStream::err); }

  // The lines of one stream that begin with `prefix` ("[Worker] ").
  std::vector<std::string> lines_starting(std::string_view prefix, LogStream stream = LogStream::out) const {
    return matching([&](const Line& line) { return line.stream == stream && line.text.starts_with(prefix); });
  }
  // How many lines of either stream begin with `prefix`.
  std::size_t count_starting(std::string_view prefix) const {
    return matching([&](const Line& line) { return line.text.starts_with(prefix); }).size();
  }

  // Every line in order, each after the name of its stream ("out ",
  // "err "): for checks of the order across both streams.
  std::vector<std::string> labelled() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Line& line : lines_) out.push_back((line.stream == LogStream::err ? "err " : "out ") + line.text);
    return out;
  }

  bool contains(std::string_view text) const {
    return !matching([&](const Line& line) { return line.text == text; }).empty();
  }
  bool contains(std::string_view text, LogStream stream) const {
    return !matching([&](const Line& line) { return line.stream == stream && line.text == text; }).empty();
  }

  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  struct Line {
    LogStream stream;
    std::string text;
  };

  template <class Predicate>
  std::vector<std::string> matching(Predicate predicate) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Line& line : lines_) {
      if (predicate(line)) out.push_back(line.text);
    }
    return out;
  }

  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace velmarin::testing
