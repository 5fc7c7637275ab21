#include <gtest/gtest.h>

#include "core/json.h"
#include "core/time.h"
#include "core/unicode.h"
#include "core/uuid.h"

namespace velmarin {
namespace {

using namespace std::chrono;

TEST(Timestamps, FractionDigitsFollowTheValue) {
  const SystemTime base = sys_days{2025y / March / 1} + 9h + 15min + 42s;
  const struct {
    nanoseconds fraction;
    const char* expected;
  } cases[] = {
      {0ns, "2025-03-01T09:15:42+00:00"},
      {123ms, "2025-03-01T09:15:42.123+00:00"},
      {123456us, "2025-03-01T09:15:42.123456+00:00"},
      {123456789ns, "2025-03-01T09:15:42.123456789+00:00"},
      {100ms, "2025-03-01T09:15:42.100+00:00"},
      {1us, "2025-03-01T09:15:42.000001+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(base + duration_cast<system_clock::duration>(c.fraction)), c.expected);
  }
  EXPECT_EQ(rfc3339_hours_before(base, 24), "2025-02-28T09:15:42+00:00");
  EXPECT_EQ(format_iso8601_seconds_utc(base + 999ms), "2025-03-01T09:15:42Z");
}

TEST(Uuid, IsLowercaseVersion4) {
  const std::string id = new_uuid_v4();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-');
  EXPECT_NE(id, new_uuid_v4());
}

TEST(Unicode, LowerCasingIsFull) {
  EXPECT_EQ(unicode::to_lower("ÀÉÎ Straße"), "àéî straße");
  EXPECT_EQ(unicode::to_lower("İ"), "i\xCC\x87");  // length changes
  EXPECT_EQ(unicode::to_lower("ΟΔΟΣ"), "οδος");    // final sigma
}

TEST(Unicode, CharacterProperties) {
  EXPECT_TRUE(unicode::is_alphabetic(U'ж'));
  EXPECT_TRUE(unicode::is_alphabetic(U'中'));
  EXPECT_FALSE(unicode::is_alphabetic(U'7'));
  EXPECT_TRUE(unicode::is_white_space(U'\u00A0'));
  EXPECT_TRUE(unicode::is_white_space(U'\u3000'));
  EXPECT_TRUE(unicode::is_uppercase(U'Ж'));
  EXPECT_TRUE(unicode::is_numeric(U'٣'));  // Nd
  EXPECT_TRUE(unicode::is_numeric(U'Ⅻ'));  // Nl
  EXPECT_TRUE(unicode::is_numeric(U'½'));  // No
  EXPECT_FALSE(unicode::is_numeric(U'x'));
}

TEST(Unicode, CutsOnlyAtCharacterBoundaries) {
  const std::string text = "aé中😀";  // 1 + 2 + 3 + 4 bytes
  const struct {
    size_t limit;
    const char* expected;
  } cases[] = {{0, ""},     {1, "a"},    {2, "a"},      {3, "aé"},    {5, "aé"},
               {6, "aé中"}, {9, "aé中"}, {10, "aé中😀"}, {99, "aé中😀"}};
  for (const auto& c : cases) EXPECT_EQ(unicode::cut_at_char_boundary(text, c.limit), c.expected) << c.limit;
  EXPECT_EQ(unicode::first_chars(text, 2), "aé");
  EXPECT_EQ(unicode::char_count(text), 4u);
}

TEST(Unicode, LossyDecodingReplacesEachBadSequence) {
  EXPECT_EQ(unicode::from_utf8_lossy("ok"), "ok");
  EXPECT_EQ(unicode::from_utf8_lossy("a\xFF"
                                     "b"),
            "a\uFFFD"
            "b");
  EXPECT_EQ(unicode::from_utf8_lossy("\xE4\xB8"), "\uFFFD");                  // truncated character
  EXPECT_EQ(unicode::from_utf8_lossy("\xC3\x28"), "\uFFFD(");                 // bad continuation
  EXPECT_EQ(unicode::from_utf8_lossy("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate
  EXPECT_TRUE(unicode::is_valid_utf8("\uFFFD plain"));
  EXPECT_FALSE(unicode::is_valid_utf8("\xC0\x80"));
}

TEST(Unicode, TrimUsesWhiteSpaceProperty) {
  EXPECT_EQ(unicode::trim("\u3000 \t héllo wörld \u00A0\n"), "héllo wörld");
  EXPECT_EQ(unicode::trim(" \u2003 "), "");
}

TEST(Json, StrictReadingRejectsRepeatedKeys) {
  EXPECT_TRUE(parse_json_strict(R"({"a":1,"b":{"a":2}})").ok());
  auto repeated = parse_json_strict(R"({"a":1,"b":2,"a":3})");
  ASSERT_FALSE(repeated.ok());
  EXPECT_NE(repeated.error().find("duplicate field `a`"), std::string::npos);
  EXPECT_FALSE(parse_json_strict(R"([{"x":1,"x":1}])").ok());
  EXPECT_FALSE(parse_json_strict("{} trailing").ok());
}

TEST(Json, WritingIsSafeForAnyText) {
  OrderedJson value{{"z", std::nan("")}, {"a", "bad \xFF byte"}};
  EXPECT_EQ(to_compact(value), "{\"z\":null,\"a\":\"bad \uFFFD byte\"}");
  Json sorted{{"z", 1}, {"a", 2}};
  EXPECT_EQ(to_compact(sorted), R"({"a":2,"z":1})");
}

}  // namespace
}  // namespace velmarin
