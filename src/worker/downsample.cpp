#include "worker/downsample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "core/log.h"
#include "core/wav.h"

namespace velmarin::worker {
namespace {

constexpr std::size_t kReadBlockSamples = 1 << 15;

// The samples that become 16-bit values: integer files of up to 16 bits and
// 32-bit float files. Others yield nothing at all.
bool has_usable_samples(const wav::Format& format) {
  if (format.kind == wav::SampleKind::integer) return format.bits_per_sample <= 16;
  return format.bits_per_sample == 32;
}

// The recording's samples as 16-bit values, mixed to one channel, in order.
class MonoSamples {
 public:
  explicit MonoSamples(wav::Reader& reader)
      : reader_(reader), channels_(reader.format().channels), usable_(has_usable_samples(reader.format())) {}

  // The number of mono samples the header promises.
  std::uint64_t expected_count() const {
    if (!usable_) return 0;
    const std::uint64_t samples = reader_.sample_count();
    return channels_ >= 2 ? (samples + channels_ - 1) / channels_ : samples;
  }

  // The next mono sample; none at the end (or when the file cannot be read
  // any further: unreadable samples are skipped, never an error).
  std::optional<std::int16_t> next() {
    if (position_ == mono_.size() && !refill()) return std::nullopt;
    return mono_[position_++];
  }

 private:
  bool refill() {
    mono_.clear();
    position_ = 0;
    if (!usable_) return false;
    const std::size_t group = channels_ >= 2 ? channels_ : 1;
    const std::size_t wanted = std::max<std::size_t>(kReadBlockSamples / group, 1) * group;
    samples_.resize(wanted);
    std::size_t got = 0;
    if (reader_.format().kind == wav::SampleKind::integer) {
      integers_.resize(wanted);
      auto read = reader_.read_integers(integers_);
      got = read ? *read : 0;
      for (std::size_t i = 0; i < got; ++i) samples_[i] = static_cast<std::int16_t>(integers_[i]);
    } else {
      floats_.resize(wanted);
      auto read = reader_.read_floats(floats_);
      got = read ? *read : 0;
      for (std::size_t i = 0; i < got; ++i) samples_[i] = wav::float_to_int16(static_cast<float>(floats_[i]));
    }
    if (group == 1) {
      mono_.assign(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(got));
    } else {
      // The last group may be shorter; it is still divided by the channel count.
      for (std::size_t start = 0; start < got; start += group) {
        std::int32_t sum = 0;
        for (std::size_t k = start; k < std::min(start + group, got); ++k) sum += samples_[k];
        mono_.push_back(static_cast<std::int16_t>(sum / static_cast<std::int32_t>(group)));
      }
    }
    return !mono_.empty();
  }

  wav::Reader& reader_;
  std::uint16_t channels_;
  bool usable_;
  std::vector<std::int32_t> integers_;
  std::vector<double> floats_;
  std::vector<std::int16_t> samples_;
  std::vector<std::int16_t> mono_;
  std::size_t position_ = 0;
};

void append_sample(std::string& out, std::int16_t sample) {
  const auto bits = static_cast<std::uint16_t>(sample);
  out.push_back(static_cast<char>(bits & 0xFF));
  out.push_back(static_cast<char>(bits >> 8));
}

std::int16_t to_sample(double value) {
  return static_cast<std::int16_t>(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

std::uint64_t output_count(std::uint64_t n, double ratio) {
  return static_cast<std::uint64_t>(std::floor(static_cast<double>(n) / ratio));
}

// Linear interpolation at positions ratio × i of the mono samples, reading
// them once, front to back: the positions never go backwards, so the two
// samples around the current position are all that must be kept. Should the
// file yield fewer samples than its header promised, the count shrinks to
// what was read and the tail is computed as if the file had been that long.
void resample_into(MonoSamples& mono, double ratio, std::string& out) {
  std::uint64_t n = mono.expected_count();
  std::uint64_t m = output_count(n, ratio);
  std::uint64_t loaded = 0;         // samples taken from the stream so far
  std::int16_t window[2] = {0, 0};  // samples at indices loaded - 2 and loaded - 1
  auto load_through = [&](std::uint64_t index) {
    while (loaded <= index) {
      auto sample = mono.next();
      if (!sample) {
        n = loaded;
        m = output_count(n, ratio);
        return false;
      }
      window[0] = window[1];
      window[1] = *sample;
      ++loaded;
    }
    return true;
  };
  auto sample_at = [&](std::uint64_t index) { return index + 1 == loaded ? window[1] : window[0]; };

  for (std::uint64_t i = 0; i < m;) {
    const double p = ratio * static_cast<double>(i);
    const auto j = static_cast<std::uint64_t>(std::floor(p));
    const std::uint64_t ia = std::min(j, n - 1);
    const std::uint64_t ib = std::min(j + 1, n - 1);
    if (!load_through(ib)) continue;  // n and m shrank; recompute this index
    const double a = sample_at(ia);
    const double b = sample_at(ib);
    append_sample(out, to_sample((p - static_cast<double>(j)) * (b - a) + a));
    ++i;
  }
}

Result<std::string> convert(wav::Reader& reader) {
  const wav::Format& format = reader.format();
  MonoSamples mono(reader);
  const bool resample = format.sample_rate != kUploadSampleRate;
  const double ratio = static_cast<double>(format.sample_rate) / kUploadSampleRate;
  const std::uint64_t expected = resample ? output_count(mono.expected_count(), ratio) : mono.expected_count();

  const wav::Format upload{.channels = 1, .sample_rate = kUploadSampleRate, .bits_per_sample = 16};
  auto header = wav::encode_header(upload, expected * 2);
  if (!header) return fail("WAV write error: " + header.error());

  std::string out;
  out.reserve(header->size() + expected * 2);
  out.append(header->size(), '\0');
  if (resample) {
    resample_into(mono, ratio, out);
  } else {
    while (auto sample = mono.next()) append_sample(out, *sample);
  }

  auto final_header = wav::encode_header(upload, out.size() - header->size());
  if (!final_header) return fail("WAV finalize error: " + final_header.error());
  std::memcpy(out.data(), final_header->data(), final_header->size());
  return out;
}

std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace

std::string megabytes_text(std::uint64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return text;
}

Result<std::string> downsample_wav(const std::filesystem::path& path) {
  auto reader = wav::Reader::open(path);
  if (!reader) return fail("Failed to open WAV " + path.string() + ": " + reader.error());
  auto bytes = convert(*reader);
  if (!bytes) return bytes.take_error();
  log_info("Worker", "Downsampled WAV: " + megabytes_text(file_size_or_zero(path)) + " MB \u2192 " +
                         megabytes_text(bytes->size()) + " MB (mono 16kHz)");
  return bytes;
}

}  // namespace velmarin::worker
