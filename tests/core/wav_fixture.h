#pragma once
// Hand-built WAV files for tests: every header field can be set, so tests
// can describe layouts and faults that no writer of ours produces.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmarin::testing {

inline void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline std::string chunk(const std::string& id, const std::string& body, bool pad = true) {
  std::string out = id;
  put_le(out, body.size(), 4);
  out += body;
  if (pad && body.size() % 2 == 1) out.push_back('\0');
  return out;
}

struct FmtFields {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 16000;
  std::uint16_t bits = 16;
  int block_align = -1;  // -1: channels × bytes per sample
  // For tag 0xFFFE: the sub-format's tag and the valid bits.
  std::uint16_t sub_tag = 1;
  int valid_bits = -1;  // -1: bits
};

inline std::string fmt_body(const FmtFields& f) {
  const std::uint16_t block = f.block_align >= 0 ? static_cast<std::uint16_t>(f.block_align)
                                                 : static_cast<std::uint16_t>(f.channels * ((f.bits + 7) / 8));
  std::string body;
  put_le(body, f.tag, 2);
  put_le(body, f.channels, 2);
  put_le(body, f.sample_rate, 4);
  put_le(body, static_cast<std::uint64_t>(f.sample_rate) * block, 4);
  put_le(body, block, 2);
  put_le(body, f.bits, 2);
  if (f.tag == 0xFFFE) {
    put_le(body, 22, 2);
    put_le(body, f.valid_bits >= 0 ? f.valid_bits : f.bits, 2);
    put_le(body, 0, 4);  // channel mask
    put_le(body, f.sub_tag, 2);
    body += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  return body;
}

// RIFF/WAVE around the given chunks; `riff_size` -1 computes the true size.
inline std::string riff(const std::string& chunks, std::int64_t riff_size = -1) {
  std::string out = "RIFF";
  put_le(out, riff_size >= 0 ? static_cast<std::uint64_t>(riff_size) : chunks.size() + 4, 4);
  out += "WAVE";
  out += chunks;
  return out;
}

inline std::string simple_wav(const FmtFields& fields, const std::string& data) {
  return riff(chunk("fmt ", fmt_body(fields)) + chunk("data", data));
}

inline std::string int16_samples(const std::vector<std::int16_t>& samples) {
  std::string out;
  for (auto s : samples) put_le(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

inline std::string float32_samples(const std::vector<float>& samples) {
  std::string out;
  for (float s : samples) {
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof s);
    __builtin_memcpy(&bits, &s, sizeof bits);
    put_le(out, bits, 4);
  }
  return out;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace velmarin::testing
