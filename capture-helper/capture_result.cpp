#include "capture_result.h"

#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "x11/text.h"

namespace velmarin::capture_helper {

std::string format_timestamp(std::chrono::system_clock::time_point time) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string to_json_text(const CaptureResult& result) {
  nlohmann::ordered_json object;
  object["text"] = x11::repair_utf8(result.text);
  object["appName"] = x11::repair_utf8(result.app_name);
  object["timestamp"] = x11::repair_utf8(result.timestamp);
  object["confidence"] = std::isfinite(result.confidence) ? result.confidence : 0.0;
  return object.dump(2) + "\n";
}

}  // namespace velmarin::capture_helper
