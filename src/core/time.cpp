#include "core/time.h"

#include <cstdio>
#include <ctime>

namespace velmarin {
namespace {

std::tm utc_calendar(std::time_t seconds) {
  std::tm calendar{};
  gmtime_r(&seconds, &calendar);
  return calendar;
}

std::string fraction_digits(long long nanos) {
  char buffer[32];
  if (nanos == 0) return "";
  if (nanos % 1'000'000 == 0) {
    std::snprintf(buffer, sizeof buffer, ".%03lld", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    std::snprintf(buffer, sizeof buffer, ".%06lld", nanos / 1'000);
  } else {
    std::snprintf(buffer, sizeof buffer, ".%09lld", nanos);
  }
  return buffer;
}

}  // namespace

std::string format_rfc3339(SystemTime time) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch());
  auto seconds = floor<std::chrono::seconds>(since_epoch);
  const long long nanos = (since_epoch - seconds).count();
  const std::tm calendar = utc_calendar(static_cast<std::time_t>(seconds.count()));
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", calendar.tm_year + 1900, calendar.tm_mon + 1,
                calendar.tm_mday, calendar.tm_hour, calendar.tm_min, calendar.tm_sec);
  return std::string(buffer) + fraction_digits(nanos) + "+00:00";
}

std::string rfc3339_hours_before(SystemTime now, int hours) { return format_rfc3339(now - std::chrono::hours(hours)); }

std::string format_iso8601_seconds_utc(SystemTime time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch());
  const std::tm calendar = utc_calendar(static_cast<std::time_t>(seconds.count()));
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &calendar);
  return buffer;
}

long long unix_seconds(SystemTime time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace velmarin
