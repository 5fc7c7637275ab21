#include <gtest/gtest.h>

#include "x11/text.h"

namespace velmarin::x11 {
namespace {

struct TextCase {
  std::string name;
  std::string bytes;
  bool valid;
  std::string repaired;        // repair_utf8
  std::string utf8_or_latin1;  // utf8_or_latin1
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class X11Text : public ::testing::TestWithParam<TextCase> {};

TEST_P(X11Text, ValidatesRepairsAndReadsLatin1) {
  const TextCase& c = GetParam();
  EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  EXPECT_EQ(repair_utf8(c.bytes), c.repaired);
  EXPECT_EQ(utf8_or_latin1(c.bytes), c.utf8_or_latin1);
}

const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, X11Text,
    ::testing::Values(TextCase{"ascii", "Firefox", true, "Firefox", "Firefox"}, TextCase{"empty", "", true, "", ""},
                      TextCase{"utf8",
                               "Gr\xC3\xBC\xC3\x9F"
                               "e \xE2\x9C\x93 \xF0\x9F\x98\x80",
                               true,
                               "Gr\xC3\xBC\xC3\x9F"
                               "e \xE2\x9C\x93 \xF0\x9F\x98\x80",
                               "Gr\xC3\xBC\xC3\x9F"
                               "e \xE2\x9C\x93 \xF0\x9F\x98\x80"},
                      TextCase{"latin1_e_acute", "Caf\xE9", false, "Caf" + kFffd, "Caf\xC3\xA9"},
                      TextCase{"latin1_high_bytes", "\xFF\x80", false, kFffd + kFffd, "\xC3\xBF\xC2\x80"},
                      // A cut-off four-byte sequence is one bad subpart, not three.
                      TextCase{"truncated_sequence", "a\xF0\x9F\x98", false, "a" + kFffd, "a\xC3\xB0\xC2\x9F\xC2\x98"},
                      TextCase{"surrogate", "\xED\xA0\x80", false, kFffd + kFffd + kFffd, "\xC3\xAD\xC2\xA0\xC2\x80"},
                      TextCase{"overlong_slash", "\xC0\xAF", false, kFffd + kFffd, "\xC3\x80\xC2\xAF"},
                      TextCase{"beyond_unicode", "\xF4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd,
                               "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmarin::x11
