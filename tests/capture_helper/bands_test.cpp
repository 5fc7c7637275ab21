// Splitting a screen into bands recognised on their own: cuts fall only
// between text lines, and the lines come back as one pass would give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bands.h"
#include "recognizer.h"
#include "screen.h"
#include "support/x_server.h"

namespace velmarin::capture_helper {
namespace {

struct Rows {
  int first = 0;
  int last = 0;  // inclusive
};

constexpr int kPaneWidth = 30;

// A white image with black ink on the given rows, each ink row broken into
// strokes that change from row to row, as letters do. With `side_pane`, a
// grey pane with a dark border runs down the left edge, as a panel or a
// file list beside the text.
GreyImage page_with_ink(int width, int height, const std::vector<Rows>& ink, bool side_pane) {
  GreyImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255)};
  auto pixel = [&](int x, int y) -> std::uint8_t& { return image.pixels[static_cast<std::size_t>(y) * width + x]; };
  int left = side_pane ? kPaneWidth + 5 : 0;
  for (const Rows& rows : ink) {
    for (int y = rows.first; y <= rows.last; ++y) {
      for (int x = left + y % 3; x < width; x += 3) pixel(x, y) = 0;
    }
  }
  if (side_pane) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < kPaneWidth; ++x) pixel(x, y) = 200;
      pixel(kPaneWidth, y) = 60;
    }
  }
  return image;
}

// Text lines of `height` rows separated by `gap` blank rows. Every other
// line has a blank row inside it, below a strip of two ink rows (as between
// the dot of an "i" and its stem in a line without capitals): no cut may
// take that row, nor the gap above the strip.
struct Page {
  std::vector<Rows> lines;
  std::vector<Rows> ink;
};

Page text_page(int image_height, int top, int height, int gap) {
  Page page;
  for (int y = top; y + height <= image_height; y += height + gap) {
    page.lines.push_back({y, y + height - 1});
    if (page.lines.size() % 2 == 1) {
      page.ink.push_back({y, y + 1});
      page.ink.push_back({y + 3, y + height - 1});
    } else {
      page.ink.push_back({y, y + height - 1});
    }
  }
  return page;
}

void expect_bands_cover_in_order(const std::vector<Band>& bands, int height) {
  ASSERT_FALSE(bands.empty());
  EXPECT_EQ(bands.front().top, 0);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    EXPECT_GT(bands[i].height, 0);
    if (i + 1 < bands.size()) {
      EXPECT_EQ(bands[i].top + bands[i].height, bands[i + 1].top);
    }
  }
  EXPECT_EQ(bands.back().top + bands.back().height, height);
}

struct SplitCase {
  std::string name;
  int image_height;
  int top;
  int line_height;
  int gap;
  std::size_t expected_bands;
  bool side_pane = false;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitIntoBands : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitIntoBands, CutsOnlyBetweenLinesAndCoversTheImageInOrder) {
  const SplitCase& c = GetParam();
  Page page = text_page(c.image_height, c.top, c.line_height, c.gap);
  GreyImage image = page_with_ink(200, c.image_height, page.ink, c.side_pane);

  std::vector<Band> bands = split_at_gaps(image);

  expect_bands_cover_in_order(bands, c.image_height);
  EXPECT_EQ(bands.size(), c.expected_bands);
  for (std::size_t i = 1; i < bands.size(); ++i) {
    int cut = bands[i].top;
    EXPECT_TRUE(row_is_blank(image, cut)) << "cut at " << cut;
    for (const Rows& line : page.lines) {
      EXPECT_FALSE(cut > line.first && cut <= line.last)
          << "cut at " << cut << " splits the line at " << line.first << "-" << line.last;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitIntoBands,
                         ::testing::Values(SplitCase{"a_full_screen", 1080, 4, 17, 3, 27},
                                           SplitCase{"beside_a_side_pane", 1080, 4, 17, 3, 27, true},
                                           SplitCase{"tight_lines_two_rows_apart", 1080, 0, 15, 2, 32},
                                           SplitCase{"one_safe_gap", 60, 2, 17, 3, 2},
                                           SplitCase{"blank_screen", 1080, 1080, 17, 3, 1}),
                         [](const auto& info) { return info.param.name; });

TEST(SplitIntoBands, KeepsOneBandWhenNoRowIsBlank) {
  // A diagonal line crosses every row: no row is free of ink.
  GreyImage image{64, 400, std::vector<std::uint8_t>(64 * 400, 255)};
  for (int y = 0; y < image.height; ++y) image.pixels[static_cast<std::size_t>(y) * image.width + y % 64] = 0;

  std::vector<Band> bands = split_at_gaps(image);

  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].top, 0);
  EXPECT_EQ(bands[0].height, 400);
}

// One text line with ink in the given column ranges, and a dark vertical
// border line at `border` when it is not negative.
struct PieceCase {
  std::string name;
  std::vector<Rows> columns;  // first and last column of each stretch of ink
  int border;
  std::vector<std::pair<int, int>> expected;  // left and width of each piece
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class SplitIntoPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(SplitIntoPieces, TakesStretchesOfInkApartOnlyAtWideGaps) {
  const PieceCase& c = GetParam();
  GreyImage image{400, 20, std::vector<std::uint8_t>(400 * 20, 255)};
  for (int y = 4; y < 16; ++y) {
    for (const Rows& stretch : c.columns) {
      for (int x = stretch.first + y % 3; x <= stretch.last; x += 3)
        image.pixels[static_cast<std::size_t>(y) * 400 + x] = 0;
    }
  }
  if (c.border >= 0) {
    for (int y = 0; y < 20; ++y) image.pixels[static_cast<std::size_t>(y) * 400 + c.border] = 60;
  }

  std::vector<std::pair<int, int>> pieces;
  for (const Band& band : split_at_gaps(image)) {
    EXPECT_EQ(band.top, 0);
    EXPECT_EQ(band.height, 20);
    pieces.emplace_back(band.left, band.width);
  }
  EXPECT_EQ(pieces, c.expected);
}

// Ink from column 10 starts a piece at column 2, 8 columns before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitIntoPieces,
    ::testing::Values(
        PieceCase{"words_close_together", {{10, 100}, {110, 150}}, -1, {{2, 157}}},
        PieceCase{"a_gap_of_48_columns", {{10, 100}, {149, 200}}, -1, {{2, 207}}},
        PieceCase{"a_gap_of_49_columns", {{10, 100}, {150, 200}}, -1, {{2, 107}, {142, 67}}},
        PieceCase{"margins_end_at_the_edges", {{0, 20}, {100, 120}, {300, 399}}, -1, {{0, 29}, {92, 37}, {292, 108}}},
        PieceCase{"a_border_counts_as_blank", {{10, 100}, {200, 250}}, 150, {{2, 107}, {192, 67}}},
        PieceCase{"nothing_to_read", {}, -1, {{0, 400}}}),
    [](const auto& info) { return info.param.name; });

const std::vector<std::string> kLines{
    "The quick brown fox jumps over the lazy dog",  "Meeting notes for the quarterly planning review",
    "Remember to send the budget report on Friday", "Invoice number 4821 was paid in full",
    "Velmarin keeps what you read on screen",       "Pending items: draft contract and hotel booking",
    "Release 2.1 ships after the security review",  "Forecast for the third quarter shows growth",
    "Support ticket 118 was closed this morning",   "Travel to the office on Monday at 10:30",
    "The final summary goes to the whole team",     "Next meeting is planned for September",
};

std::vector<std::string> texts_of(const RecognizerOutcome& outcome) {
  std::vector<std::string> texts;
  for (const auto& line : outcome.lines) texts.push_back(line.best ? line.best->text : "");
  return texts;
}

TEST(RecognizeLines, BandsGiveTheSameLinesInTheSameOrderAsOnePass) {
  testing::XServer server({.width = 800, .height = 800, .depth = 24});
  std::vector<std::string> args{"--geometry", "800x800+0+0"};
  for (const auto& line : kLines) {
    args.push_back("--line");
    args.push_back(line);
  }
  auto page = testing::start_fixture(server, args);
  Display* display = server.display();
  auto captured = capture_main_display(display);
  ASSERT_TRUE(captured);
  auto image = to_grey(layout_of(*captured, DefaultVisual(display, DefaultScreen(display))));
  ASSERT_TRUE(image);

  RecognizerSettings one_pass = screen_settings();
  one_pass.bands = false;
  RecognizerSettings banded_settings = screen_settings();
  banded_settings.bands = true;
  banded_settings.threads = 4;
  ASSERT_EQ(split_at_gaps(*image).size(), kLines.size());

  RecognizerOutcome whole = recognize_lines(*image, one_pass);
  RecognizerOutcome banded = recognize_lines(*image, banded_settings);

  ASSERT_FALSE(whole.error) << *whole.error;
  ASSERT_FALSE(banded.error) << *banded.error;
  EXPECT_EQ(texts_of(banded), texts_of(whole));
  EXPECT_EQ(texts_of(whole), kLines);
}

}  // namespace
}  // namespace velmarin::capture_helper
