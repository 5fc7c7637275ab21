#pragma once
// RIFF/WAVE files: the reader the transcription uses and the streaming
// writer the meeting recorder uses. Our own code, because the sample
// arithmetic on both sides must be exact.
//
// The reader walks the RIFF chunks, accepts integer PCM of 8, 16, 24 and 32
// bits and IEEE float of 32 and 64 bits, in the plain and the
// WAVE_FORMAT_EXTENSIBLE layout, and refuses headers that would make later
// arithmetic meaningless (no channels, no rate, no bits, no block size) or
// chunks that claim more bytes than the file holds. A data chunk whose last
// sample is cut short yields only its whole samples.
//
// The writer writes integer PCM of 16 bits or IEEE float of 32 bits, as the
// samples arrive, through a 64 KiB buffer into a sink (a file);
// `finalize` (or the destructor) writes the chunk sizes into the header.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core/result.h"

namespace velmarin::wav {

enum class SampleKind { integer, floating };

struct Format {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 16000;
  std::uint16_t bits_per_sample = 16;
  SampleKind kind = SampleKind::integer;

  // Bytes of one sample of one channel (bits rounded up to whole bytes).
  std::uint16_t bytes_per_sample() const { return static_cast<std::uint16_t>((bits_per_sample + 7) / 8); }
  std::uint16_t block_align() const { return static_cast<std::uint16_t>(channels * bytes_per_sample()); }
};

// The recorder's conversion of a float sample to 16 bits: x × 32767 in single
// precision, limited to −32768…32767, the fraction dropped; NaN gives 0.
std::int16_t float_to_int16(float sample);

// The 44-byte header of a 16-bit PCM file (or the float header with its
// "fact" chunk) whose data chunk holds `data_bytes` bytes. Fails when the
// sizes do not fit the 32-bit fields.
Result<std::string> encode_header(const Format& format, std::uint64_t data_bytes);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

class Reader {
 public:
  // Opens `path` and reads its header. Error texts describe the fault
  // without the path ("the header declares 0 channels").
  static Result<Reader> open(const std::filesystem::path& path);

  const Format& format() const { return format_; }
  // Whole samples (all channels counted) in the data chunk.
  std::uint64_t sample_count() const { return sample_count_; }
  std::uint64_t samples_left() const { return sample_count_ - samples_read_; }

  // Reads the next samples of an integer file, each as its signed value at
  // the file's own width; 8-bit samples (stored unsigned) become −128…127,
  // widened without scaling. Returns how many were read, 0 at the end.
  Result<std::size_t> read_integers(std::span<std::int32_t> out);
  // Reads the next samples of a float file (32 or 64 bits).
  Result<std::size_t> read_floats(std::span<double> out);

 private:
  Reader(FileHandle file, Format format, std::uint64_t sample_count)
      : file_(std::move(file)), format_(format), sample_count_(sample_count) {}
  Result<std::size_t> read_raw(std::size_t max_samples);
  template <class T, class Decode>
  Result<std::size_t> read_decoded(std::span<T> out, Decode decode);

  FileHandle file_;
  Format format_;
  std::uint64_t sample_count_ = 0;
  std::uint64_t samples_read_ = 0;
  std::string buffer_;
};

// Where a Writer's bytes go: a file, or in tests a sink that fails.
class Sink {
 public:
  virtual ~Sink() = default;
  // Writes all of `bytes` at `offset`, or fails having written any part.
  virtual Result<void> write_at(std::uint64_t offset, std::span<const char> bytes) = 0;
  // Makes what was written durable and lets the sink go; called once.
  virtual Result<void> close() = 0;
};

// Creates (or truncates) `path` with mode 0600.
Result<std::unique_ptr<Sink>> create_file_sink(const std::filesystem::path& path);

class Writer {
 public:
  // Creates (or truncates) `path` with mode 0600 and writes a provisional
  // header. Supported: 16-bit integer and 32-bit float samples, any
  // channel count and rate above 0.
  static Result<Writer> create(const std::filesystem::path& path, Format format);
  static Result<Writer> create(std::unique_ptr<Sink> sink, Format format);

  Writer(Writer&& other) noexcept = default;
  Writer& operator=(Writer&& other) noexcept;
  ~Writer();

  const Format& format() const { return format_; }
  std::uint64_t samples_written() const { return data_bytes_ / format_.bytes_per_sample(); }

  // Appends interleaved samples. 16-bit files only.
  Result<void> write_int16(std::span<const std::int16_t> samples);
  // Appends interleaved float samples: stored as they are in a float file,
  // converted with `float_to_int16` in a 16-bit file.
  Result<void> write_float32(std::span<const float> samples);
  // A write that fails (a full disk) loses the samples still buffered and
  // returns the error; the samples stored before stay, and later samples
  // follow them.

  // Writes the buffered samples and the final chunk sizes and closes the
  // file. Later writes fail. The header always describes the samples the
  // sink holds, so the file stays readable even when a write failed (the
  // first error is returned). Called by the destructor when not done
  // before (its error is then lost, so recorders should call it themselves).
  Result<void> finalize();

 private:
  Writer(std::unique_ptr<Sink> sink, Format format, std::size_t header_bytes)
      : sink_(std::move(sink)), format_(format), header_bytes_(header_bytes) {}
  Result<void> append(const void* bytes, std::size_t count);
  Result<void> store_buffer();

  std::unique_ptr<Sink> sink_;  // none once finalized
  Format format_;
  std::size_t header_bytes_ = 0;
  std::uint64_t data_bytes_ = 0;    // accepted: stored and buffered
  std::uint64_t stored_bytes_ = 0;  // in the sink
  std::string buffer_;
};

}  // namespace velmarin::wav
