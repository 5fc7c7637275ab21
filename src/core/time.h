#pragma once
// Store timestamps: UTC RFC 3339 text with the offset "+00:00" and as many
// fraction digits as the value needs (none, 3, 6 or 9). Text order is time
// order, so stored timestamps are compared and sorted as text.

#include <chrono>
#include <string>

namespace velmarin {

using SystemTime = std::chrono::system_clock::time_point;

std::string format_rfc3339(SystemTime time);

// The RFC 3339 text of `hours` before `now`: the lower bound of the
// "last 24 hours" windows.
std::string rfc3339_hours_before(SystemTime now, int hours);

// "YYYY-MM-DDThh:mm:ssZ" (whole seconds, UTC).
std::string format_iso8601_seconds_utc(SystemTime time);

// Seconds since the Unix epoch.
long long unix_seconds(SystemTime time);

}  // namespace velmarin
