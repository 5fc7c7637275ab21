#include "pixels.h"

#include <bit>

namespace velmarin::capture_helper {

namespace {

struct Channel {
  int shift = 0;
  std::uint32_t maximum = 0;  // the mask shifted down
};

Channel channel_of(unsigned long mask) {
  if (mask == 0) return {};
  int shift = std::countr_zero(mask);
  return {shift, static_cast<std::uint32_t>(mask >> shift)};
}

std::uint8_t scaled(std::uint32_t value, const Channel& channel) {
  std::uint32_t raw = (value >> channel.shift) & channel.maximum;
  return static_cast<std::uint8_t>((raw * 255 + channel.maximum / 2) / channel.maximum);
}

std::uint32_t read_pixel(const PixelLayout& layout, int x, int y) {
  int bytes = layout.bits_per_pixel / 8;
  const std::uint8_t* at =
      layout.data + static_cast<std::size_t>(y) * layout.bytes_per_line + static_cast<std::size_t>(x) * bytes;
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    int index = layout.most_significant_first ? i : bytes - 1 - i;
    value = (value << 8) | at[index];
  }
  return value;
}

bool readable(const PixelLayout& layout) {
  bool known_size = layout.bits_per_pixel == 16 || layout.bits_per_pixel == 24 || layout.bits_per_pixel == 32;
  return layout.data != nullptr && known_size && layout.width >= 0 && layout.height >= 0 &&
         layout.bytes_per_line >= layout.width * layout.bits_per_pixel / 8 && layout.red_mask != 0 &&
         layout.green_mask != 0 && layout.blue_mask != 0;
}

}  // namespace

RgbPixel pixel_at(const PixelLayout& layout, int x, int y) {
  std::uint32_t value = read_pixel(layout, x, y);
  return {scaled(value, channel_of(layout.red_mask)), scaled(value, channel_of(layout.green_mask)),
          scaled(value, channel_of(layout.blue_mask))};
}

std::optional<GreyImage> to_grey(const PixelLayout& layout) {
  if (!readable(layout)) return std::nullopt;
  Channel red = channel_of(layout.red_mask);
  Channel green = channel_of(layout.green_mask);
  Channel blue = channel_of(layout.blue_mask);
  GreyImage image{layout.width, layout.height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(layout.width) * layout.height)};
  std::uint8_t* out = image.pixels.data();
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x) {
      std::uint32_t value = read_pixel(layout, x, y);
      std::uint32_t luminance = 77u * scaled(value, red) + 150u * scaled(value, green) + 29u * scaled(value, blue);
      *out++ = static_cast<std::uint8_t>((luminance + 128) >> 8);
    }
  }
  return image;
}

}  // namespace velmarin::capture_helper
