#pragma once
// The system's log lines: "[Area] message", one line each, written whole
// even when several threads log at once. Tests can capture them.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velmarin {

enum class LogStream { out, err };

// Writes "[area] message\n" to standard output.
void log_info(std::string_view area, std::string_view message);
// Writes "[area] message\n" to standard error.
void log_error(std::string_view area, std::string_view message);
// Writes a line exactly as given (a newline is added).
void log_line(LogStream stream, std::string_view line);

// How much of a user's text (a title, a question, a captured text) a log
// line quotes by default.
inline constexpr std::size_t kLoggedTextBytes = 80;
// The start of a user's text as log lines quote it: at most `max_bytes`
// bytes, cut at a character boundary, so a line never carries a whole
// document. Every log line that shows user text takes it through here.
std::string log_excerpt(std::string_view user_text, std::size_t max_bytes = kLoggedTextBytes);

// Redirects every log line (without its newline) to `sink`; an empty
// function restores the standard streams. For tests.
using LogSink = std::function<void(LogStream, std::string_view)>;
void set_log_sink(LogSink sink);

}  // namespace velmarin
