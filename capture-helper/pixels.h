#pragma once
// Turning the pixels of a captured X image into the grey image the
// recogniser reads.

#include <cstdint>
#include <optional>
#include <vector>

namespace velmarin::capture_helper {

// How an X server laid out the pixels of one image (a ZPixmap of a
// TrueColor or DirectColor visual). Does not own `data`.
struct PixelLayout {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int bytes_per_line = 0;
  int bits_per_pixel = 0;               // 16, 24 or 32
  bool most_significant_first = false;  // the image's byte order
  unsigned long red_mask = 0;
  unsigned long green_mask = 0;
  unsigned long blue_mask = 0;
};

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row after row, one byte per pixel
};

struct RgbPixel {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The colour of one pixel, each channel scaled to 0-255 from its mask.
RgbPixel pixel_at(const PixelLayout& layout, int x, int y);

// Luminance (ITU-R BT.601 weights) of every pixel. Nothing when the layout
// is not one we can read: other pixel sizes, missing masks, short data.
std::optional<GreyImage> to_grey(const PixelLayout& layout);

}  // namespace velmarin::capture_helper
