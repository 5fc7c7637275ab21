#include "core/log.h"

#include <cstdio>
#include <mutex>

#include "core/unicode.h"

namespace velmarin {
namespace {

std::mutex& log_mutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& current_sink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void log_line(LogStream stream, std::string_view line) {
  std::lock_guard lock(log_mutex());
  if (current_sink()) {
    current_sink()(stream, line);
    return;
  }
  std::FILE* file = stream == LogStream::out ? stdout : stderr;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

void log_info(std::string_view area, std::string_view message) {
  log_line(LogStream::out, "[" + std::string(area) + "] " + std::string(message));
}

void log_error(std::string_view area, std::string_view message) {
  log_line(LogStream::err, "[" + std::string(area) + "] " + std::string(message));
}

std::string log_excerpt(std::string_view user_text, std::size_t max_bytes) {
  return std::string(unicode::cut_at_char_boundary(user_text, max_bytes));
}

void set_log_sink(LogSink sink) {
  std::lock_guard lock(log_mutex());
  current_sink() = std::move(sink);
}

}  // namespace velmarin
