#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/stored_text.h"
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

// Texts share a budget by their JSON form: quotes, escapes and a separator
// each; the text the budget runs out in is cut at a character boundary,
// and in a list the ones after it are dropped.
TEST(StoredTextBudget, KeepsTextsWhileTheirJsonFormFits) {
  const struct {
    std::size_t budget;
    std::vector<std::string> texts, kept;
  } cases[] = {
      {12, {"ab", "cd", "ef"}, {"ab", "cd"}},       // "ef" finds room for its quotes only
      {14, {"ab", "cd", "ef"}, {"ab", "cd", "e"}},  // and here for one byte of it
      {15, {"ab", "cd", "ef"}, {"ab", "cd", "ef"}},
      {6, {"aé中"}, {"aé"}},  // no half characters
      {5, {"aé"}, {"a"}},
      {7, {"\"\"\"", "x"}, {"\"\""}},  // an escaped quote costs two bytes
      {9, {"\x01", "x"}, {"\x01"}},    // a control character six
      {2, {"a"}, {}},
      {20, {"", "a"}, {"", "a"}},  // an empty text is kept as it was
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts = c.texts;
    StoredTextBudget budget(c.budget);
    budget.fit(texts);
    EXPECT_EQ(texts, c.kept) << c.budget << " " << c.texts.front();
    EXPECT_LE(to_compact(Json(texts)).size(), c.budget + 2) << "within the budget but for the brackets";
  }
  StoredTextBudget budget(10);
  budget.spend(5);
  std::string text = "abcdef";
  EXPECT_FALSE(budget.fit(text));
  EXPECT_EQ(text, "ab");
  budget.spend(99);
  std::string empty;
  EXPECT_FALSE(budget.fit(empty)) << "a spent budget has no room even for an empty text";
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

template <class T>
Result<void> drop_value(const Result<T>& result) {
  if (!result) return result.take_error();
  return ok();
}

// `levels` arrays inside each other, the innermost holding `inner`.
std::string nested_arrays(std::size_t levels, std::string_view inner = "") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(Json, EveryReaderRefusesNestingDeeperThan512Levels) {
  const std::vector<std::pair<std::string, std::function<Result<void>(std::string_view)>>> readers = {
      {"strict", [](std::string_view t) { return drop_value(parse_json_strict(t)); }},
      {"lenient", [](std::string_view t) { return drop_value(parse_json(t)); }},
      {"lenient ordered", [](std::string_view t) { return drop_value(parse_ordered_json(t)); }},
      {"by rule",
       [](std::string_view t) { return drop_value(parse_json_refusing(t, [](auto&, auto) { return true; })); }},
  };
  const std::vector<std::pair<std::string, bool>> documents = {
      {nested_arrays(512), true},         {nested_arrays(511, "{\"a\":1}"), true},
      {nested_arrays(513), false},        {nested_arrays(512, "{}"), false},
      {nested_arrays(100'000), false},    {"{\"a\":" + nested_arrays(100'000) + "}", false},
      {std::string(100'000, '['), false},  // never closed
  };
  for (const auto& [name, read] : readers) {
    for (const auto& [text, readable] : documents) {
      SCOPED_TRACE(name + ", " + std::to_string(text.size()) + " bytes");
      auto result = read(text);
      EXPECT_EQ(result.ok(), readable);
      if (!readable) {
        EXPECT_EQ(result.error(), kJsonTooDeepText);
      }
    }
  }
}

TEST(Json, RepeatedKeysRefuseOnlyWhereTheRuleSays) {
  std::vector<std::string> asked;
  auto note = [&](const JsonPath& path, std::string_view key) {
    std::string where;
    for (const JsonStep& step : path) where += (step.array_position ? "[" + step.key + "]" : "/" + step.key);
    asked.push_back(where + " " + std::string(key));
    return key == "refused";
  };
  const std::string text = R"({"a":1,"a":2,"list":[0,{"b":1},{"c":{"d":1,"d":2}}],"o":{"e":{"f":1,"f":3}}})";
  auto kept = parse_json_refusing(text, note);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ((*kept)["a"], 2);
  EXPECT_EQ((*kept)["list"][2]["c"]["d"], 2);
  EXPECT_EQ(asked, (std::vector<std::string>{" a", "/list[2]/c d", "/o/e f"}));

  auto refused = parse_json_refusing(R"([{"x":[1]},{"refused":1,"refused":2}])", note);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "duplicate field `refused`");

  auto lenient = parse_json(R"({"k":1,"k":{"k":2,"k":3}})");
  ASSERT_TRUE(lenient) << lenient.error();
  EXPECT_EQ(to_compact(*lenient), R"({"k":{"k":3}})");
}

TEST(Json, WritingIsSafeForAnyText) {
  OrderedJson value{{"z", std::nan("")}, {"a", "bad \xFF byte"}};
  EXPECT_EQ(to_compact(value), "{\"z\":null,\"a\":\"bad \uFFFD byte\"}");
  Json sorted{{"z", 1}, {"a", 2}};
  EXPECT_EQ(to_compact(sorted), R"({"a":2,"z":1})");
}

}  // namespace
}  // namespace velmarin
