#pragma once
// Cutting a screen image into horizontal bands that are recognised
// independently: cuts fall only in blank rows, so no text line is split.

#include <vector>

#include "pixels.h"

namespace velmarin::capture_helper {

struct Band {
  int top = 0;
  int height = 0;
};

// Whether row `y` holds no ink: along the row the grey changes only at
// borders that run straight up and down (panes, panels, window edges), so
// a screen with side panels still has blank rows between its text lines.
bool row_is_blank(const GreyImage& image, int y);

// Bands covering the whole image, top to bottom, cut in the middle of
// every blank gap that has a text line's body above and below it: as a
// rule one text line per band, a few where lines stand too close for a gap.
// Each cut depends only on the rows around it, so a change on screen moves
// no cut far from it, and a line that scrolls keeps the pixels of its band.
std::vector<Band> split_at_gaps(const GreyImage& image);

}  // namespace velmarin::capture_helper
