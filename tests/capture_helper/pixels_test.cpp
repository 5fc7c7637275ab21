#include <gtest/gtest.h>

#include "pixels.h"

namespace velmarin::capture_helper {
namespace {

struct Format {
  std::string name;
  int bits_per_pixel;
  bool msb_first;
  unsigned long red_mask, green_mask, blue_mask;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

// Packs raw pixel values as an X server would: `bits_per_pixel / 8` bytes in
// the given byte order, rows padded with `padding` extra bytes.
std::vector<std::uint8_t> pack(const std::vector<std::uint32_t>& values, int width, const Format& format, int padding) {
  int bytes = format.bits_per_pixel / 8;
  int height = static_cast<int>(values.size()) / width;
  int stride = width * bytes + padding;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(stride) * height, 0xAB);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t value = values[static_cast<std::size_t>(y) * width + x];
      for (int i = 0; i < bytes; ++i) {
        int shift = format.msb_first ? 8 * (bytes - 1 - i) : 8 * i;
        data[static_cast<std::size_t>(y) * stride + x * bytes + i] = static_cast<std::uint8_t>(value >> shift);
      }
    }
  }
  return data;
}

// The raw value of a colour given in whole channel ranges (0 or full).
std::uint32_t encode(const Format& f, bool red, bool green, bool blue) {
  return static_cast<std::uint32_t>((red ? f.red_mask : 0) | (green ? f.green_mask : 0) | (blue ? f.blue_mask : 0));
}

class PixelConversion : public ::testing::TestWithParam<Format> {};

TEST_P(PixelConversion, ReadsChannelsByMaskByteOrderAndSize) {
  const Format& f = GetParam();
  // Row 0: black, white, red, green; row 1: blue, yellow, cyan, magenta.
  std::vector<std::uint32_t> values{encode(f, false, false, false), encode(f, true, true, true),
                                    encode(f, true, false, false),  encode(f, false, true, false),
                                    encode(f, false, false, true),  encode(f, true, true, false),
                                    encode(f, false, true, true),   encode(f, true, false, true)};
  auto data = pack(values, 4, f, 3);
  PixelLayout layout{data.data(),      4,           2,          4 * f.bits_per_pixel / 8 + 3,
                     f.bits_per_pixel, f.msb_first, f.red_mask, f.green_mask,
                     f.blue_mask};

  auto rgb = [&](int x, int y) {
    RgbPixel p = pixel_at(layout, x, y);
    return std::vector<int>{p.red, p.green, p.blue};
  };
  EXPECT_EQ(rgb(0, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(rgb(1, 0), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(rgb(2, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(rgb(3, 0), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(rgb(0, 1), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(rgb(3, 1), (std::vector<int>{255, 0, 255}));

  auto grey = to_grey(layout);
  ASSERT_TRUE(grey.has_value());
  EXPECT_EQ(grey->width, 4);
  EXPECT_EQ(grey->height, 2);
  EXPECT_EQ(grey->pixels, (std::vector<std::uint8_t>{0, 255, 77, 149, 29, 226, 178, 106}));
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelConversion,
                         ::testing::Values(Format{"depth24_in_32_lsb", 32, false, 0xFF0000, 0x00FF00, 0x0000FF},
                                           Format{"depth24_in_32_msb", 32, true, 0xFF0000, 0x00FF00, 0x0000FF},
                                           Format{"depth32_bgr_masks", 32, false, 0x0000FF, 0x00FF00, 0xFF0000},
                                           Format{"depth30_in_32", 32, false, 0x3FF00000, 0x000FFC00, 0x000003FF},
                                           Format{"packed_24_lsb", 24, false, 0xFF0000, 0x00FF00, 0x0000FF},
                                           Format{"depth16_565_lsb", 16, false, 0xF800, 0x07E0, 0x001F},
                                           Format{"depth16_565_msb", 16, true, 0xF800, 0x07E0, 0x001F},
                                           Format{"depth15_555_lsb", 16, false, 0x7C00, 0x03E0, 0x001F}),
                         [](const auto& info) { return info.param.name; });

// Screens of a whole byte per channel take a quicker road; it must give
// what every pixel's own colour gives, whatever the colours.
TEST_P(PixelConversion, GreyIsTheLuminanceOfEveryPixelsColour) {
  const Format& f = GetParam();
  std::vector<std::uint32_t> values;
  std::uint32_t state = 2026;
  for (int i = 0; i < 64 * 3; ++i) {
    state = state * 1664525u + 1013904223u;
    values.push_back(state & static_cast<std::uint32_t>(f.red_mask | f.green_mask | f.blue_mask));
  }
  auto data = pack(values, 64, f, 5);
  PixelLayout layout{data.data(),      64,          3,          64 * f.bits_per_pixel / 8 + 5,
                     f.bits_per_pixel, f.msb_first, f.red_mask, f.green_mask,
                     f.blue_mask};

  auto grey = to_grey(layout);
  ASSERT_TRUE(grey.has_value());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 64; ++x) {
      RgbPixel p = pixel_at(layout, x, y);
      int expected = (77 * p.red + 150 * p.green + 29 * p.blue + 128) >> 8;
      ASSERT_EQ(grey->pixels[static_cast<std::size_t>(y) * 64 + x], expected) << x << "," << y;
    }
  }
}

TEST(PixelConversion, MidTonesScaleToTheFullRange) {
  // 565: red 16 of 31, green 32 of 63, blue 8 of 31.
  Format f{"565", 16, false, 0xF800, 0x07E0, 0x001F};
  std::uint32_t value = (16u << 11) | (32u << 5) | 8u;
  auto data = pack({value}, 1, f, 0);
  PixelLayout layout{data.data(), 1, 1, 2, 16, false, f.red_mask, f.green_mask, f.blue_mask};
  RgbPixel p = pixel_at(layout, 0, 0);
  EXPECT_EQ(p.red, 132);    // 16 * 255 / 31, rounded
  EXPECT_EQ(p.green, 130);  // 32 * 255 / 63, rounded
  EXPECT_EQ(p.blue, 66);    // 8 * 255 / 31, rounded
}

TEST(PixelConversion, RefusesLayoutsItCannotRead) {
  std::vector<std::uint8_t> data(64, 0);
  PixelLayout good{data.data(), 4, 2, 16, 32, false, 0xFF0000, 0xFF00, 0xFF};
  ASSERT_TRUE(to_grey(good).has_value());

  PixelLayout colour_mapped = good;
  colour_mapped.bits_per_pixel = 8;
  colour_mapped.red_mask = colour_mapped.green_mask = colour_mapped.blue_mask = 0;
  EXPECT_FALSE(to_grey(colour_mapped).has_value());

  PixelLayout no_masks = good;
  no_masks.green_mask = 0;
  EXPECT_FALSE(to_grey(no_masks).has_value());

  PixelLayout short_rows = good;
  short_rows.bytes_per_line = 12;
  EXPECT_FALSE(to_grey(short_rows).has_value());

  PixelLayout no_data = good;
  no_data.data = nullptr;
  EXPECT_FALSE(to_grey(no_data).has_value());
}

}  // namespace
}  // namespace velmarin::capture_helper
