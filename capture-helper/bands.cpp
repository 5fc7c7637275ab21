#include "bands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace velmarin::capture_helper {

namespace {

// Ink shorter than this, next to a blank run, is a dot, an accent or an
// underline belonging to a line, not the body of a line.
constexpr int kLineBodyRows = 5;

// Rows up and down that an edge must run straight to count as a border
// rather than the stroke of a letter: taller than the stems of any but the
// largest headings.
constexpr int kBorderRows = 12;

bool differs(std::uint8_t a, std::uint8_t b) { return (a > b ? a - b : b - a) >= 16; }

struct Run {
  bool blank = false;
  int first = 0;
  int length = 0;
};

std::vector<Run> runs_of_rows(const GreyImage& image) {
  std::vector<Run> runs;
  for (int y = 0; y < image.height; ++y) {
    bool blank = row_is_blank(image, y);
    if (runs.empty() || runs.back().blank != blank) runs.push_back({blank, y, 0});
    ++runs.back().length;
  }
  return runs;
}

// Rows where a cut splits no text line: the middle of each blank run that
// has a line's body directly above and below it. The blank row between the
// dot of an "i" and its stem, or between a line and its underline, has a
// short run of ink on one side and is never chosen.
std::vector<int> safe_cuts(const GreyImage& image) {
  std::vector<Run> runs = runs_of_rows(image);
  std::vector<int> cuts;
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
    if (!runs[i].blank) continue;
    if (runs[i - 1].length < kLineBodyRows || runs[i + 1].length < kLineBodyRows) continue;
    cuts.push_back(runs[i].first + runs[i].length / 2);
  }
  return cuts;
}

// Blank columns wider than this split a band into pieces side by side: far
// wider than the space between words, as between a clock and the text
// beside it, or between panes.
constexpr int kColumnGap = 48;

// Uniform columns kept on either side of a piece's ink. A fixed margin, not
// a share of the gap, keeps a piece's pixels its own: a clock's digits that
// grow or shrink do not change the piece of the text beside it.
constexpr int kPieceMargin = 8;

// Whether each column of rows [top, top + height) keeps one colour.
std::vector<bool> uniform_columns(const GreyImage& image, int top, int height) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  std::vector<bool> uniform(width, true);
  const std::uint8_t* first = image.pixels.data() + static_cast<std::size_t>(top) * width;
  for (int y = top + 1; y < top + height; ++y) {
    const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) {
      if (differs(first[x], row[x])) uniform[x] = false;
    }
  }
  return uniform;
}

// The pieces of rows [top, top + height): its stretches of columns with
// ink, those less than kColumnGap uniform columns apart taken together,
// each with kPieceMargin columns on either side. The whole rows when they
// hold no ink at all.
std::vector<Band> pieces_of_rows(const GreyImage& image, int top, int height) {
  const std::vector<bool> uniform = uniform_columns(image, top, height);
  std::vector<Band> pieces;
  int first = -1;  // the current piece's first and last column with ink
  int last = -1;
  auto close_piece = [&] {
    const int left = std::max(0, first - kPieceMargin);
    const int right = std::min(image.width, last + 1 + kPieceMargin);
    pieces.push_back({top, height, left, right - left});
  };
  for (int x = 0; x < image.width; ++x) {
    if (uniform[static_cast<std::size_t>(x)]) continue;
    if (first >= 0 && x - last - 1 > kColumnGap) {
      close_piece();
      first = -1;
    }
    if (first < 0) first = x;
    last = x;
  }
  if (first >= 0) {
    close_piece();
  } else {
    pieces.push_back({top, height, 0, image.width});
  }
  return pieces;
}

}  // namespace

bool row_is_blank(const GreyImage& image, int y) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * width;
  int above = std::max(0, y - kBorderRows);
  int below = std::min(image.height - 1, y + kBorderRows);
  for (std::size_t x = 1; x < width; ++x) {
    if (!differs(row[x - 1], row[x])) continue;
    // A change of colour along the row is ink unless the same two colours
    // run straight up and down from here: the border of a pane or panel.
    for (int other = above; other <= below; ++other) {
      const std::uint8_t* next = image.pixels.data() + static_cast<std::size_t>(other) * width;
      if (differs(next[x - 1], row[x - 1]) || differs(next[x], row[x])) return false;
    }
  }
  return true;
}

std::vector<Band> split_at_gaps(const GreyImage& image) {
  std::vector<int> cuts = safe_cuts(image);
  cuts.insert(cuts.begin(), 0);
  cuts.push_back(image.height);
  std::vector<Band> bands;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    if (cuts[i + 1] <= cuts[i]) continue;
    for (Band piece : pieces_of_rows(image, cuts[i], cuts[i + 1] - cuts[i])) bands.push_back(piece);
  }
  return bands;
}

}  // namespace velmarin::capture_helper
