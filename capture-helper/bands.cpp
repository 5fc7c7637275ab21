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
    if (cuts[i + 1] > cuts[i]) bands.push_back({cuts[i], cuts[i + 1] - cuts[i]});
  }
  return bands;
}

}  // namespace velmarin::capture_helper
