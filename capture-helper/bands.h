#pragma once
// Cutting a screen image into horizontal bands that can be recognised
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

// About `count` bands of similar height covering the whole image, top to
// bottom. Cuts go only to the middle of a blank gap with a text line's body
// above and below it, the one nearest each even position; a cut with no
// such gap near it is dropped, which leaves fewer, taller bands.
std::vector<Band> split_into_bands(const GreyImage& image, int count);

}  // namespace velmarin::capture_helper
