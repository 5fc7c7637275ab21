#include "core/wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace velmarin::wav {
namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatFloat = 0x0003;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Bytes 2..15 of the KSDATAFORMAT_SUBTYPE GUIDs for PCM and IEEE float; the
// first two bytes carry the plain format tag.
constexpr std::array<unsigned char, 14> kSubformatGuidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr std::uint64_t kMaxRiffSize = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kReadChunkSamples = 16384;
constexpr std::size_t kWriterBufferBytes = 1 << 16;

std::string system_error_text(int error) { return std::system_category().message(error); }

std::uint16_t read_u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t read_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string chunk_name(const unsigned char* id) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = id[i];
    name.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return name;
}

// Reads exactly `count` bytes at `offset`, or fails naming what was cut short.
Result<void> read_at(std::FILE* file, std::uint64_t offset, void* out, std::size_t count, const char* what) {
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
    return fail(std::string("cannot seek to the ") + what + ": " + system_error_text(errno));
  }
  if (std::fread(out, 1, count, file) != count) {
    if (std::ferror(file)) return fail(std::string("cannot read the ") + what + ": " + system_error_text(errno));
    return fail(std::string("the file ends inside the ") + what);
  }
  return ok();
}

Result<Format> parse_format_chunk(const std::string& body) {
  if (body.size() < 16) return fail("the fmt chunk is too short (" + std::to_string(body.size()) + " bytes)");
  const auto* p = reinterpret_cast<const unsigned char*>(body.data());
  std::uint16_t tag = read_u16(p);
  Format format;
  format.channels = read_u16(p + 2);
  format.sample_rate = read_u32(p + 4);
  const std::uint16_t block_align = read_u16(p + 12);
  format.bits_per_sample = read_u16(p + 14);

  if (tag == kFormatExtensible) {
    if (body.size() < 40)
      return fail("the extensible fmt chunk is too short (" + std::to_string(body.size()) + " bytes)");
    const std::uint16_t valid_bits = read_u16(p + 18);
    if (valid_bits > format.bits_per_sample) {
      return fail("the header declares " + std::to_string(valid_bits) + " valid bits in a " +
                  std::to_string(format.bits_per_sample) + "-bit sample");
    }
    const unsigned char* guid = p + 24;
    if (!std::equal(kSubformatGuidTail.begin(), kSubformatGuidTail.end(), guid + 2)) {
      return fail("unsupported extensible sub-format");
    }
    tag = read_u16(guid);
  }

  if (format.channels == 0) return fail("the header declares 0 channels");
  if (format.sample_rate == 0) return fail("the header declares a sample rate of 0");
  if (format.bits_per_sample == 0) return fail("the header declares 0 bits per sample");
  if (block_align == 0) return fail("the header declares a block size of 0");

  switch (tag) {
    case kFormatPcm:
      format.kind = SampleKind::integer;
      if (format.bits_per_sample != 8 && format.bits_per_sample != 16 && format.bits_per_sample != 24 &&
          format.bits_per_sample != 32) {
        return fail("unsupported integer sample width of " + std::to_string(format.bits_per_sample) + " bits");
      }
      break;
    case kFormatFloat:
      format.kind = SampleKind::floating;
      if (format.bits_per_sample != 32 && format.bits_per_sample != 64) {
        return fail("unsupported float sample width of " + std::to_string(format.bits_per_sample) + " bits");
      }
      break;
    default: {
      char text[8];
      std::snprintf(text, sizeof text, "0x%04X", tag);
      return fail(std::string("unsupported format tag ") + text);
    }
  }
  if (block_align != format.block_align()) {
    return fail("the block size " + std::to_string(block_align) + " does not match " + std::to_string(format.channels) +
                " channels of " + std::to_string(format.bits_per_sample) + " bits");
  }
  return format;
}

}  // namespace

std::int16_t float_to_int16(float sample) {
  if (std::isnan(sample)) return 0;
  const float scaled = std::clamp(sample * 32767.0f, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(scaled);
}

Result<std::string> encode_header(const Format& format, std::uint64_t data_bytes) {
  const bool is_float = format.kind == SampleKind::floating;
  const std::uint32_t fmt_size = is_float ? 18 : 16;
  const std::uint64_t fact_bytes = is_float ? 12 : 0;
  const std::uint64_t padded_data = data_bytes + (data_bytes & 1);
  const std::uint64_t riff_size = 4 + (8 + fmt_size) + fact_bytes + 8 + padded_data;
  if (riff_size > kMaxRiffSize) return fail("the audio is too long for one WAV file");

  std::string out;
  out.reserve(static_cast<std::size_t>(riff_size + 8 - padded_data));
  out += "RIFF";
  put_u32(out, static_cast<std::uint32_t>(riff_size));
  out += "WAVEfmt ";
  put_u32(out, fmt_size);
  put_u16(out, is_float ? kFormatFloat : kFormatPcm);
  put_u16(out, format.channels);
  put_u32(out, format.sample_rate);
  put_u32(out, format.sample_rate * format.block_align());
  put_u16(out, format.block_align());
  put_u16(out, format.bits_per_sample);
  if (is_float) {
    put_u16(out, 0);  // no extension bytes
    out += "fact";
    put_u32(out, 4);
    const std::uint64_t frames = format.block_align() ? data_bytes / format.block_align() : 0;
    put_u32(out, static_cast<std::uint32_t>(frames));
  }
  out += "data";
  put_u32(out, static_cast<std::uint32_t>(data_bytes));
  return out;
}

// ---------------------------------------------------------------- Reader

Result<Reader> Reader::open(const std::filesystem::path& path) {
  FileHandle file(std::fopen(path.c_str(), "rbe"));
  if (!file) return fail(system_error_text(errno));

  struct stat info {};
  if (::fstat(fileno(file.get()), &info) != 0) return fail(system_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  const std::uint64_t file_size = static_cast<std::uint64_t>(info.st_size);

  unsigned char riff[12];
  if (auto read = read_at(file.get(), 0, riff, sizeof riff, "RIFF header"); !read) return read.take_error();
  if (std::memcmp(riff, "RIFF", 4) != 0) return fail("not a RIFF file");
  if (std::memcmp(riff + 8, "WAVE", 4) != 0) return fail("not a WAVE file");
  const std::uint64_t riff_end = 8 + static_cast<std::uint64_t>(read_u32(riff + 4));
  // A writer may count a final pad byte it never wrote; one byte of slack.
  if (riff_end > file_size + 1) return fail("the RIFF chunk size runs past the end of the file");
  const std::uint64_t end = std::min(riff_end, file_size);

  std::optional<Format> format;
  std::optional<std::uint64_t> data_offset;
  std::uint64_t data_size = 0;
  std::uint64_t offset = 12;
  while (offset + 8 <= end && !(format && data_offset)) {
    unsigned char header[8];
    if (auto read = read_at(file.get(), offset, header, sizeof header, "chunk header"); !read) {
      return read.take_error();
    }
    const std::uint64_t size = read_u32(header + 4);
    const std::uint64_t body = offset + 8;
    if (body + size > end) {
      return fail("the '" + chunk_name(header) + "' chunk size runs past the end of the file");
    }
    if (std::memcmp(header, "fmt ", 4) == 0 && !format) {
      std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, 64)), '\0');
      if (auto read = read_at(file.get(), body, bytes.data(), bytes.size(), "fmt chunk"); !read) {
        return read.take_error();
      }
      auto parsed = parse_format_chunk(bytes);
      if (!parsed) return parsed.take_error();
      format = *parsed;
    } else if (std::memcmp(header, "data", 4) == 0 && !data_offset) {
      data_offset = body;
      data_size = size;
    }
    offset = body + size + (size & 1);
  }
  if (!format) return fail("no fmt chunk");
  if (!data_offset) return fail("no data chunk");

  if (fseeko(file.get(), static_cast<off_t>(*data_offset), SEEK_SET) != 0) {
    return fail("cannot seek to the data chunk: " + system_error_text(errno));
  }
  return Reader(std::move(file), *format, data_size / format->bytes_per_sample());
}

Result<std::size_t> Reader::read_raw(std::size_t max_samples) {
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>({max_samples, samples_left(), kReadChunkSamples}));
  const std::size_t bytes = count * format_.bytes_per_sample();
  buffer_.resize(bytes);
  if (count == 0) return std::size_t{0};
  const std::size_t got = std::fread(buffer_.data(), 1, bytes, file_.get());
  if (got != bytes) {
    const std::string cause = std::ferror(file_.get()) ? system_error_text(errno) : "unexpected end of file";
    samples_read_ = sample_count_;  // nothing more can be read reliably
    return fail("cannot read samples: " + cause);
  }
  samples_read_ += count;
  return count;
}

template <class T, class Decode>
Result<std::size_t> Reader::read_decoded(std::span<T> out, Decode decode) {
  std::size_t total = 0;
  while (total < out.size()) {
    auto got = read_raw(out.size() - total);
    if (!got) return got.take_error();
    if (*got == 0) break;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
    const std::size_t width = format_.bytes_per_sample();
    for (std::size_t i = 0; i < *got; ++i) out[total + i] = decode(bytes + width * i);
    total += *got;
  }
  return total;
}

Result<std::size_t> Reader::read_integers(std::span<std::int32_t> out) {
  if (format_.kind != SampleKind::integer) return fail("the file holds float samples");
  switch (format_.bits_per_sample) {
    case 8: return read_decoded(out, [](const unsigned char* p) { return static_cast<std::int32_t>(p[0]) - 128; });
    case 16:
      return read_decoded(out,
                          [](const unsigned char* p) { return std::int32_t{static_cast<std::int16_t>(read_u16(p))}; });
    case 24:
      return read_decoded(out, [](const unsigned char* p) {
        const std::uint32_t raw = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
        return static_cast<std::int32_t>(raw << 8) >> 8;
      });
    default: return read_decoded(out, [](const unsigned char* p) { return static_cast<std::int32_t>(read_u32(p)); });
  }
}

Result<std::size_t> Reader::read_floats(std::span<double> out) {
  if (format_.kind != SampleKind::floating) return fail("the file holds integer samples");
  if (format_.bits_per_sample == 32) {
    return read_decoded(out, [](const unsigned char* p) {
      const std::uint32_t bits = read_u32(p);
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return double{value};
    });
  }
  return read_decoded(out, [](const unsigned char* p) {
    const std::uint64_t bits = read_u32(p) | (static_cast<std::uint64_t>(read_u32(p + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  });
}

// ---------------------------------------------------------------- Writer

namespace {

class FileSink final : public Sink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Result<void> write_at(std::uint64_t offset, std::span<const char> bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (written < 0) {
        if (errno == EINTR) continue;
        return fail(system_error_text(errno));
      }
      bytes = bytes.subspan(static_cast<std::size_t>(written));
      offset += static_cast<std::uint64_t>(written);
    }
    return ok();
  }

  Result<void> close() override {
    const bool synced = ::fsync(fd_) == 0;
    const int sync_error = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced) return fail(system_error_text(sync_error));
    if (!closed) return fail(system_error_text(errno));
    return ok();
  }

 private:
  int fd_;
};

bool is_writable(const Format& format) {
  return (format.kind == SampleKind::integer && format.bits_per_sample == 16) ||
         (format.kind == SampleKind::floating && format.bits_per_sample == 32);
}

Result<void> check_writable(const Format& format) {
  if (!is_writable(format)) return fail("only 16-bit integer and 32-bit float samples can be written");
  if (format.channels == 0) return fail("a WAV file needs at least one channel");
  if (format.sample_rate == 0) return fail("a WAV file needs a sample rate above 0");
  return ok();
}

}  // namespace

Result<std::unique_ptr<Sink>> create_file_sink(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(system_error_text(errno));
  return std::unique_ptr<Sink>(std::make_unique<FileSink>(fd));
}

Result<Writer> Writer::create(const std::filesystem::path& path, Format format) {
  if (auto writable = check_writable(format); !writable) return writable.take_error();
  auto sink = create_file_sink(path);
  if (!sink) return sink.take_error();
  return create(std::move(*sink), format);
}

Result<Writer> Writer::create(std::unique_ptr<Sink> sink, Format format) {
  if (auto writable = check_writable(format); !writable) return writable.take_error();
  auto header = encode_header(format, 0);
  if (!header) return header.take_error();
  if (auto written = sink->write_at(0, *header); !written) return written.take_error();
  Writer writer(std::move(sink), format, header->size());
  writer.buffer_.reserve(kWriterBufferBytes);
  return writer;
}

Writer& Writer::operator=(Writer&& other) noexcept {
  if (this != &other) {
    if (sink_) (void)finalize();
    sink_ = std::move(other.sink_);
    format_ = other.format_;
    header_bytes_ = other.header_bytes_;
    data_bytes_ = other.data_bytes_;
    stored_bytes_ = other.stored_bytes_;
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

Writer::~Writer() {
  if (sink_) (void)finalize();
}

Result<void> Writer::append(const void* bytes, std::size_t count) {
  if (!sink_) return fail("the WAV file is already finalized");
  buffer_.append(static_cast<const char*>(bytes), count);
  data_bytes_ += count;
  return buffer_.size() >= kWriterBufferBytes ? store_buffer() : ok();
}

// A failed write drops the buffered samples: the file then ends with the
// last samples stored, and later samples follow them.
Result<void> Writer::store_buffer() {
  auto stored = sink_->write_at(header_bytes_ + stored_bytes_, buffer_);
  if (stored) stored_bytes_ += buffer_.size();
  buffer_.clear();
  data_bytes_ = stored_bytes_;
  return stored;
}

Result<void> Writer::write_int16(std::span<const std::int16_t> samples) {
  if (format_.kind != SampleKind::integer) return fail("integer samples cannot go into a float WAV file");
  if (!encode_header(format_, data_bytes_ + samples.size() * 2)) {
    return fail("the WAV file has reached its 4 GiB size limit");
  }
  std::array<unsigned char, 4096> bytes;
  std::size_t used = 0;
  for (const std::int16_t sample : samples) {
    const auto value = static_cast<std::uint16_t>(sample);
    bytes[used++] = static_cast<unsigned char>(value & 0xFF);
    bytes[used++] = static_cast<unsigned char>(value >> 8);
    if (used == bytes.size()) {
      if (auto written = append(bytes.data(), used); !written) return written;
      used = 0;
    }
  }
  return used ? append(bytes.data(), used) : ok();
}

Result<void> Writer::write_float32(std::span<const float> samples) {
  if (format_.kind == SampleKind::integer) {
    std::array<std::int16_t, 2048> converted;
    while (!samples.empty()) {
      const std::size_t n = std::min(samples.size(), converted.size());
      for (std::size_t i = 0; i < n; ++i) converted[i] = float_to_int16(samples[i]);
      if (auto written = write_int16(std::span(converted.data(), n)); !written) return written;
      samples = samples.subspan(n);
    }
    return ok();
  }
  if (!encode_header(format_, data_bytes_ + samples.size() * 4)) {
    return fail("the WAV file has reached its 4 GiB size limit");
  }
  std::array<unsigned char, 4096> bytes;
  std::size_t used = 0;
  for (const float sample : samples) {
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) bytes[used++] = static_cast<unsigned char>((bits >> shift) & 0xFF);
    if (used == bytes.size()) {
      if (auto written = append(bytes.data(), used); !written) return written;
      used = 0;
    }
  }
  return used ? append(bytes.data(), used) : ok();
}

// The header is written last, for the samples the sink holds, even after a
// failed write: the file stays readable up to its last stored sample.
Result<void> Writer::finalize() {
  if (!sink_) return fail("the WAV file is already finalized");
  Result<void> outcome = buffer_.empty() ? ok() : store_buffer();
  const auto keep_first_error = [&outcome](Result<void> step) {
    if (outcome && !step) outcome = std::move(step);
  };
  const std::unique_ptr<Sink> sink = std::move(sink_);
  if (stored_bytes_ & 1) keep_first_error(sink->write_at(header_bytes_ + stored_bytes_, std::string(1, '\0')));
  auto header = encode_header(format_, stored_bytes_);
  if (header) {
    keep_first_error(sink->write_at(0, *header));
  } else {
    keep_first_error(header.take_error());
  }
  keep_first_error(sink->close());
  return outcome;
}

}  // namespace velmarin::wav
