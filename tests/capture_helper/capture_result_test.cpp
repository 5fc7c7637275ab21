#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "capture_result.h"
#include "support/scoped_environment.h"

namespace velmarin::capture_helper {
namespace {

using namespace std::chrono;

TEST(CaptureResultJson, KeysInOrderPrettyPrintedWithOneTrailingLineFeed) {
  CaptureResult result{"line one\nline \"two\"", "Firefox", "2026-03-01T09:05:07Z", 0.75};
  std::string json = to_json_text(result);

  EXPECT_EQ(json,
            "{\n"
            "  \"text\": \"line one\\nline \\\"two\\\"\",\n"
            "  \"appName\": \"Firefox\",\n"
            "  \"timestamp\": \"2026-03-01T09:05:07Z\",\n"
            "  \"confidence\": 0.75\n"
            "}\n");
  auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["text"], result.text);
  EXPECT_EQ(parsed["confidence"], 0.75);
}

TEST(CaptureResultJson, EmptyResultKeepsAllFourMembers) {
  std::string json = to_json_text({"", "Unknown", "2026-03-01T09:05:07Z", 0.0});
  auto parsed = nlohmann::ordered_json::parse(json);
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "appName", "timestamp", "confidence"}));
  EXPECT_EQ(parsed["text"], "");
  EXPECT_TRUE(parsed["confidence"].is_number());
  EXPECT_EQ(parsed["confidence"], 0);
  EXPECT_EQ(json.find("\n\n"), std::string::npos);
  EXPECT_EQ(json.back(), '\n');
}

TEST(CaptureResultJson, RepairsInvalidUtf8AndNonFiniteConfidence) {
  CaptureResult result{"caf\xE9 \xF0\x9F\x98\x80", "Caf\xE9", "2026-03-01T09:05:07Z",
                       std::numeric_limits<double>::quiet_NaN()};
  std::string json = to_json_text(result);
  ASSERT_FALSE(json.empty());
  auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["text"], "caf\xEF\xBF\xBD \xF0\x9F\x98\x80");
  EXPECT_EQ(parsed["appName"], "Caf\xEF\xBF\xBD");
  EXPECT_EQ(parsed["confidence"], 0);
}

struct TimestampCase {
  std::string name;
  sys_time<milliseconds> time;
  std::string expected;
};

void PrintTo(const TimestampCase& c, std::ostream* os) { *os << c.name; }

class Timestamp : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(Timestamp, UtcWholeSecondsWithZ) {
  const TimestampCase& c = GetParam();
  // The local time zone must not show through.
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kathmandu"}) {
    const velmarin::testing::ScopedEnvironment in_zone({{"TZ", zone}});
    tzset();
    EXPECT_EQ(format_timestamp(c.time), c.expected) << zone;
  }
  tzset();
}

INSTANTIATE_TEST_SUITE_P(
    Times, Timestamp,
    ::testing::Values(
        TimestampCase{"epoch", sys_days{1970y / 1 / 1}, "1970-01-01T00:00:00Z"},
        TimestampCase{"fraction_dropped", sys_days{2026y / 12 / 17} + 5h + 4min + 3s + 999ms, "2026-12-17T05:04:03Z"},
        TimestampCase{"leap_day", sys_days{2024y / 2 / 29} + 23h + 59min + 59s, "2024-02-29T23:59:59Z"},
        TimestampCase{"year_end", sys_days{2025y / 12 / 31} + 23h + 59min + 59s + 500ms, "2025-12-31T23:59:59Z"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmarin::capture_helper
