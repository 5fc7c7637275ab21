#include "capture/filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmarin::capture {
namespace {

std::string repeat_words(std::string_view word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += word;
  }
  return text;
}

TEST(AppTables, ProductiveAndSkippedBySubstringOfLowerCase) {
  struct Case {
    std::string app;
    bool productive;
    bool skipped;
  };
  const std::vector<Case> cases = {
      {"Google Chrome", true, false},
      {"Microsoft Edge", true, false},
      {"Arc", true, false},
      {"Archive Utility", true, false},  // contains "arc"
      {"Knowledge Base", true, false},   // contains "edge"
      {"Xcode", false, true},
      {"Visual Studio Code", false, true},
      {"Velmarin", false, true},
      {"Apple TV", false, true},
      {"Gnome-terminal", false, true},
      {"konsole", false, true},
      {"XTerm", false, true},
      {"Tilix", false, true},
      {"Terminator", false, true},
      {"Seahorse", false, true},
      {"kwalletmanager5", false, true},
      {"KeePassXC", false, true},
      {"Chromium", true, false},
      {"Thunderbird", true, false},
      {"LibreOffice Writer", true, false},
      {"Gedit", true, false},
      {"Evolution", true, false},
      {"Calculator", false, false},
      {"MICROSOFT EDGE", true, false},  // lower-cased before the match
      {"ΣΑΦΆΡΙ Safari", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_productive_app(c.app), c.productive) << c.app;
    EXPECT_EQ(should_skip_app(c.app), c.skipped) << c.app;
  }
}

// The WM_CLASS class (the name the frontmost application gets) of every
// terminal Debian 12 ships for X11, as each one sets it.
TEST(AppTables, EveryTerminalOfDebianIsSkipped) {
  for (const char* terminal : {"kgx",
                               "URxvt",
                               "XTerm",
                               "st-256color",
                               "Sakura",
                               "terminology",
                               "mlterm",
                               "Termit",
                               "Eterm",
                               "Zutty",
                               "Pterm",
                               "cool-retro-term",
                               "qterminal",
                               "Lxterminal",
                               "Mate-terminal",
                               "Xfce4-terminal",
                               "Gnome-terminal",
                               "Tilda",
                               "Guake",
                               "kitty",
                               "Alacritty",
                               "Tilix",
                               "Terminator",
                               "konsole",
                               "yakuake",
                               "org.wezfurlong.wezterm"}) {
    EXPECT_TRUE(should_skip_app(terminal)) << terminal;
  }
}

TEST(AppTables, KeepEveryListedEntryInOrder) {
  const auto& productive = productive_apps();
  ASSERT_GE(productive.size(), 40u);
  EXPECT_EQ(productive[0], "google chrome");
  EXPECT_EQ(productive[39], "miro");
  const auto& skipped = skipped_apps();
  ASSERT_GE(skipped.size(), 71u);
  EXPECT_EQ(skipped[0], "terminal");
  EXPECT_EQ(skipped[70], "velmarin");
}

const std::string kProse = "The quarterly review covered hiring plans and budgets";  // 8 words, passes every rule

TEST(CleanOcrText, DropRules) {
  struct Case {
    std::string name;
    std::string segment;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"plain prose", kProse, true},
      {"shorter than 10 bytes", "Hi there", false},
      {"url", "Visit https://example.org for the whole story about things", false},
      {"www prefix", "www.example.org has the whole story about many things", false},
      {"two times signs", "Window 3 x 4 and then 5 X 6 repeated across the whole page", false},
      {"one times sign", "Window size is 3 x 4 across the whole page of reading", true},
      {".com/ with x", "visit shop.com/items for 3 x things and more words here", false},
      {"browser phrase", "Open a new tab to continue reading about the meeting plans", false},
      {"fewer than four words", "Quarterly hiring planning", false},
      {"two social phrases", "Anna and Bob like this post and want to share it", false},
      {"comments counts twice", "There were many comments under the article yesterday", false},
      {"one social phrase", "People like the new office layout quite a lot really", true},
      {"furniture under 20 words", "Please sign in to read the rest of this long story", false},
      {"furniture at 20 words",
       "Please sign in to read the rest of this long story about the quarterly plans and the hiring of new engineers "
       "now",
       true},
      {"three separators", "Home • News • Sports • Weather reports from the land", false},
      {"domain and shop", "Our company website acme.com has a big sale on winter jackets today", false},
      {"domain alone", "Our company website acme.com describes the history of the firm in detail", true},
      {"domain ending inside a word", "The comet orbits the sun slowly with a sale on tickets", true},
      {"price and per month without shop", "The hosting plan costs $12 per month for each project we run", true},
      {"price, shop phrase, few words", "Hosting plan $12 per month buy now today", false},
      {"few letters", "12345 67890 12345 67890 abc def ghi jkl mno", false},
      {"menu bar", "File Edit View History Bookmarks Window Help menu bar items", false},
      {"starts with drive", "C:\\Program Files\\Something is the place where we store our notes", false},
      {"users path under 60", "Open the folder Users/anna/notes for the meeting", false},
      {"users path at 60", "Open the folder Users/anna/notes for the meeting about hiring now", true},
      {"desktop path under 60", "Look at Desktop/report about the next quarter", false},
      {"desktop path at 60", "Look at Desktop/report about the next quarter and the hiring plan", true},
      {"two currency chars", "Dinner was lovely and cost us \u20AC40 and then \u00A335 more", false},
      {"breadcrumbs", "Home > Products > Garden tools and outdoor furniture for the summer", false},
      {"breadcrumbs with many words",
       "Home > Products > Garden tools and outdoor furniture for the summer season in our lovely town square", true},
      {"fewer than 5 wordish words", "We go to it as we do at an old inn by the sea now", false},
  };
  for (const Case& c : cases) {
    std::string cleaned = clean_ocr_text(c.segment);
    if (c.kept) {
      EXPECT_EQ(cleaned, c.segment) << c.name;
    } else {
      EXPECT_EQ(cleaned, "") << c.name;
    }
  }
}

TEST(CleanOcrText, WhiteSpaceOtherThanBlankReachesRules14And15) {
  // Four tab-separated words: no blank in the segment at all.
  EXPECT_EQ(clean_ocr_text("abcd\tefgh\tijkl\tmnop"), "");     // 19 bytes: rule 1 still applies first
  EXPECT_EQ(clean_ocr_text("abcde\tfghij\tklmno\tpqrs"), "");  // 22 bytes, no blank: rule 14
  // 25 bytes or more without a blank pass rule 14 but fall to rule 20 (4 words).
  EXPECT_EQ(clean_ocr_text("abcdef\tghijkl\tmnopqr\tstuvwx"), "");
  EXPECT_EQ(clean_ocr_text("abcdef\tghijkl\tmnopqr\tstuvwx\tyzabcd"), "abcdef\tghijkl\tmnopqr\tstuvwx\tyzabcd");
  EXPECT_EQ(clean_ocr_text("/abcdef\tghijkl\tmnopqr\tstuvwx\tyzabcd"), "");  // rule 15
}

TEST(CleanOcrText, SegmentsAtSentenceEndsAndBars) {
  EXPECT_EQ(
      clean_ocr_text(
          "The first sentence is right here. The second sentence follows right after it | the third part comes last"),
      "The first sentence is right here. The second sentence follows right after it the third part comes last");
  // The three segments survive separately: a lone bar segment proves the split.
  EXPECT_EQ(clean_ocr_text("The first sentence is right here. Ok | the third part comes after that"),
            "The first sentence is right here. the third part comes after that");
  // A full stop before a lower-case word does not split.
  EXPECT_EQ(clean_ocr_text("We met approx. once a week to talk about plans"),
            "We met approx. once a week to talk about plans");
  // A bar without blanks on both sides stays.
  EXPECT_EQ(clean_ocr_text("Alpha beta|gamma delta epsilon zeta eta theta"),
            "Alpha beta|gamma delta epsilon zeta eta theta");
  // Lines never join into one segment; CRLF line ends are accepted.
  EXPECT_EQ(clean_ocr_text("  Short line\r\n" + kProse + "\r\n\r\n"), kProse);
  // An upper-case letter of any script closes a sentence.
  EXPECT_EQ(
      clean_ocr_text("Tiny. \u0416\u0435\u043B\u0442\u044B\u0439 \u0434\u043E\u043C \u0441\u0442\u043E\u0438\u0442 "
                     "\u0442\u0430\u043C \u0434\u0430\u0432\u043D\u043E \u0443\u0436\u0435"),
      "\u0416\u0435\u043B\u0442\u044B\u0439 \u0434\u043E\u043C \u0441\u0442\u043E\u0438\u0442 \u0442\u0430\u043C "
      "\u0434\u0430\u0432\u043D\u043E \u0443\u0436\u0435");
}

TEST(CleanOcrText, RepeatedShapesKeepTheirFirstTwo) {
  std::vector<std::string> rows = {"Basic plan includes email support and weekly reports always",
                                   "Prime plan includes phone support and daily reports always",
                                   "Team plan includes chat support and hourly reports always",
                                   "Enterprise plan includes onsite support and live reports always",
                                   "Startup plan includes forum support and monthly reports always",
                                   "We looked at every plan carefully before choosing the team one",
                                   "Our finance lead approved the budget for the whole year",
                                   "Hiring continues with two new engineers joining in spring"};
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  std::string cleaned = clean_ocr_text(text);
  // Five rows share one shape; only the first two of them remain.
  EXPECT_EQ(cleaned, rows[0] + " " + rows[1] + " " + rows[5] + " " + rows[6] + " " + rows[7]);
}

TEST(CleanOcrText, EmptyResults) {
  EXPECT_EQ(clean_ocr_text(""), "");
  EXPECT_EQ(clean_ocr_text("OK\nCancel\nFile Edit View"), "");
}

TEST(QualityGate, Table) {
  struct Case {
    std::string name;
    std::string text;
    bool quality;
  };
  const std::vector<Case> cases = {
      {"7 words", "alpha beta gamma delta epsilon zeta eta", false},
      {"29 plain words (prose run)", repeat_words("word", 29), true},
      {"30 plain words", repeat_words("word", 30), true},
      {"few real words", "a1 b2 c3 d4 e5 f6 g7 h8 i9 j10 word", false},
      {"sentence mark", "x1 y2 alpha. beta gamma 12 34 56", true},
      {"em dash", "x1 y2 alpha\u2014 beta gamma 12 34 56", true},
      {"dash between blanks", "x1 y2 alpha - beta gamma 34 56", true},
      {"no run of five", "x1 alpha beta 2 gamma delta 3 epsilon zeta", false},
      {"apostrophes join runs", "x1 we're all here and it's fine 9", true},
      // Eight Cyrillic words: two-byte letters make each word's letters fewer
      // than half of its bytes, but more than half of its characters.
      {"cyrillic prose", "Мы обсудили план работы на следующий квартал вчера", true},
      {"greek prose",
       "\u03B1\u03C5\u03C4\u03CC \u03B5\u03AF\u03BD\u03B1\u03B9 \u03AD\u03BD\u03B1 "
       "\u03BA\u03B5\u03AF\u03BC\u03B5\u03BD\u03BF "
       "\u03BC\u03B5 \u03C0\u03BF\u03BB\u03BB\u03AD\u03C2 \u03BB\u03AD\u03BE\u03B5\u03B9\u03C2 \u03B5\u03B4\u03CE",
       true},
      {"hebrew prose",
       "\u05D6\u05D4\u05D5 \u05D8\u05E7\u05E1\u05D8 \u05D0\u05E8\u05D5\u05DA \u05E2\u05DD \u05D4\u05E8\u05D1\u05D4 "
       "\u05DE\u05D9\u05DC\u05D9\u05DD \u05D1\u05E2\u05D1\u05E8\u05D9\u05EA \u05DB\u05D0\u05DF",
       true},
      {"chinese without spaces", "\u6211\u4EEC\u4ECA\u5929\u8BA8\u8BBA\u4E86\u9879\u76EE\u8BA1\u5212\u548C\u9884\u7B97",
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_quality_content(c.text), c.quality) << c.name;
}

TEST(DeltaText, Table) {
  struct Case {
    std::string previous, current, delta;
  };
  const std::vector<Case> cases = {
      {"same text here", "same text here", ""},
      {"old line of text", "  new line of text  ", "new line of text"},
      {"kept line\nold one", "kept line\nfresh one\nfresh one\nabc", "fresh one\nfresh one"},
      {"", "short\r\nlonger line", "short\nlonger line"},
      {"a b c d e", "tiny", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_delta_text(c.previous, c.current), c.delta) << c.current;
}

TEST(TextSimilarity, Table) {
  EXPECT_DOUBLE_EQ(text_similarity("a b", "b c"), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(text_similarity("", "  "), 1.0);
  EXPECT_DOUBLE_EQ(text_similarity("", "word"), 0.0);
  EXPECT_DOUBLE_EQ(text_similarity("Word", "word"), 0.0);
  EXPECT_DOUBLE_EQ(text_similarity("a a b", "b\ta"), 1.0);
}

TEST(Words, SplitAtEveryUnicodeWhiteSpace) {
  EXPECT_EQ(word_count("one\u00A0two\u2003three\tfour\nfive"), 5u);
  EXPECT_EQ(word_count(" \n "), 0u);
}

}  // namespace
}  // namespace velmarin::capture
