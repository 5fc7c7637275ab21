#pragma once
// The system's log lines: "[Area] message", one line each, written whole
// even when several threads log at once. Tests can capture them.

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

// Redirects every log line (without its newline) to `sink`; an empty
// function restores the standard streams. For tests.
using LogSink = std::function<void(LogStream, std::string_view)>;
void set_log_sink(LogSink sink);

}  // namespace velmarin
