#pragma once
// Cutting a screen image into horizontal bands that are recognised
// independently: cuts fall only in blank rows, so no text line is split.

#include <vector>

#include "pixels.h"

namespace velmarin::capture_helper {

// A rectangle of the image: rows [top, top + height), columns
// [left, left + width).
struct Band {
  int top = 0;
  int height = 0;
  int left = 0;
  int width = 0;
};

// Whether row `y` holds no ink: along the row the grey changes only at
// borders that run straight up and down (panes, panels, window edges), so
// a screen with side panels still has blank rows between its text lines.
bool row_is_blank(const GreyImage& image, int y);

// Bands over the whole image, top to bottom, cut in the middle of
// every blank gap that has a text line's body above and below it: as a
// rule one text line per band, a few where lines stand too close for a gap.
// A band is then taken apart, left to right, into the stretches of its
// columns that hold ink, wherever more than 48 columns that keep one colour
// from its top row to its bottom row stand between them (a clock beside the
// text, panes side by side); each piece keeps 8 such columns on either side
// and nothing more, so what stands beside it does not change its pixels.
// The columns left out hold nothing to read. Each cut depends only on the
// pixels around it, so a change on screen touches only the pieces near it,
// and a line that scrolls keeps the pixels of its pieces.
std::vector<Band> split_at_gaps(const GreyImage& image);

}  // namespace velmarin::capture_helper
