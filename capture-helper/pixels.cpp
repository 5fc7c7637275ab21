#include "pixels.h"

#include <bit>
#include <cstring>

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

std::uint8_t luminance_of(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return static_cast<std::uint8_t>((77u * red + 150u * green + 29u * blue + 128) >> 8);
}

// Where in a 32-bit pixel a mask of one whole byte sits; nothing for other
// masks.
std::optional<int> byte_of(unsigned long mask, bool most_significant_first) {
  for (int byte = 0; byte < 4; ++byte) {
    if (mask == 0xFFul << (8 * byte)) return most_significant_first ? 3 - byte : byte;
  }
  return std::nullopt;
}

// The usual screen: 32 bits a pixel, a whole byte a channel. Read byte by
// byte, it gives what the general path gives (a full byte scales to
// itself) in a fraction of the time: a screen is converted on every read,
// even when none of its text is recognised again.
std::optional<GreyImage> byte_channels_to_grey(const PixelLayout& layout) {
  // Words are read in the machine's order, which is the bytes' order only
  // on a little-endian machine.
  if (layout.bits_per_pixel != 32 || std::endian::native != std::endian::little) return std::nullopt;
  auto red = byte_of(layout.red_mask, layout.most_significant_first);
  auto green = byte_of(layout.green_mask, layout.most_significant_first);
  auto blue = byte_of(layout.blue_mask, layout.most_significant_first);
  if (!red || !green || !blue) return std::nullopt;
  GreyImage image{layout.width, layout.height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(layout.width) * layout.height)};
  // Whole words with shifts rather than single bytes: the compiler turns
  // the row into vector code.
  const int red_shift = 8 * *red;
  const int green_shift = 8 * *green;
  const int blue_shift = 8 * *blue;
  std::uint8_t* out = image.pixels.data();
  for (int y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = layout.data + static_cast<std::size_t>(y) * layout.bytes_per_line;
    for (int x = 0; x < layout.width; ++x) {
      std::uint32_t word = 0;
      std::memcpy(&word, row + 4 * static_cast<std::size_t>(x), sizeof word);
      *out++ = luminance_of((word >> red_shift) & 0xFF, (word >> green_shift) & 0xFF, (word >> blue_shift) & 0xFF);
    }
  }
  return image;
}

}  // namespace

RgbPixel pixel_at(const PixelLayout& layout, int x, int y) {
  std::uint32_t value = read_pixel(layout, x, y);
  return {scaled(value, channel_of(layout.red_mask)), scaled(value, channel_of(layout.green_mask)),
          scaled(value, channel_of(layout.blue_mask))};
}

std::optional<GreyImage> to_grey(const PixelLayout& layout) {
  if (!readable(layout)) return std::nullopt;
  if (auto fast = byte_channels_to_grey(layout)) return fast;
  Channel red = channel_of(layout.red_mask);
  Channel green = channel_of(layout.green_mask);
  Channel blue = channel_of(layout.blue_mask);
  GreyImage image{layout.width, layout.height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(layout.width) * layout.height)};
  std::uint8_t* out = image.pixels.data();
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x) {
      std::uint32_t value = read_pixel(layout, x, y);
      *out++ = luminance_of(scaled(value, red), scaled(value, green), scaled(value, blue));
    }
  }
  return image;
}

}  // namespace velmarin::capture_helper
