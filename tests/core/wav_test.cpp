#include "core/wav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/wav_fixture.h"
#include "support/temporary_directory.h"

namespace velmarin::wav {
namespace {

using namespace velmarin::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::int32_t> read_all_integers(Reader& reader) {
  std::vector<std::int32_t> out(reader.samples_left());
  auto got = reader.read_integers(out);
  EXPECT_TRUE(got) << got.error();
  out.resize(got ? *got : 0);
  return out;
}

std::vector<double> read_all_floats(Reader& reader) {
  std::vector<double> out(reader.samples_left());
  auto got = reader.read_floats(out);
  EXPECT_TRUE(got) << got.error();
  out.resize(got ? *got : 0);
  return out;
}

TEST(WavFloatToInt16, ScalesClampsTruncatesAndZeroesNan) {
  struct Case {
    float in;
    std::int16_t out;
  } cases[] = {
      {1.0f, 32767},
      {-1.0f, -32767},
      {1.5f, 32767},
      {-1.5f, -32768},
      {-2.0f, -32768},
      {0.5f, 16383},
      {-0.5f, -16383},
      {0.0f, 0},
      {1e-6f, 0},
      {-3.1e-5f, -1},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(float_to_int16(c.in), c.out) << c.in;
}

TEST(WavWriter, Int16FileHasTheCanonicalHeaderAndReadsBack) {
  velmarin::testing::TemporaryDirectory dir;
  const auto path = dir.path() / "take.wav";
  {
    auto writer = Writer::create(path, {.channels = 2, .sample_rate = 48000, .bits_per_sample = 16});
    ASSERT_TRUE(writer) << writer.error();
    const std::vector<std::int16_t> first = {1, -1, 32767, -32768};
    ASSERT_TRUE(writer->write_int16(first));
    const std::vector<float> second = {0.5f, -1.5f};
    ASSERT_TRUE(writer->write_float32(second));
    EXPECT_EQ(writer->samples_written(), 6u);
    ASSERT_TRUE(writer->finalize());
    EXPECT_FALSE(writer->write_int16(first));
  }
  const std::string bytes = read_file(path);
  ASSERT_EQ(bytes.size(), 44u + 12u);
  const std::string expected_header = riff(chunk("fmt ", fmt_body({.channels = 2, .sample_rate = 48000, .bits = 16})) +
                                           chunk("data", std::string(12, '\0')))
                                          .substr(0, 44);
  EXPECT_EQ(bytes.substr(0, 44), expected_header);

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto reader = Reader::open(path);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader->format().channels, 2);
  EXPECT_EQ(reader->format().sample_rate, 48000u);
  EXPECT_EQ(reader->sample_count(), 6u);
  EXPECT_THAT(read_all_integers(*reader), ElementsAre(1, -1, 32767, -32768, 16383, -32768));
}

TEST(WavWriter, DestructorFinalizesAndFloatFilesKeepTheirValues) {
  velmarin::testing::TemporaryDirectory dir;
  const auto path = dir.path() / "float.wav";
  {
    auto writer = Writer::create(
        path, {.channels = 1, .sample_rate = 44100, .bits_per_sample = 32, .kind = SampleKind::floating});
    ASSERT_TRUE(writer) << writer.error();
    const std::vector<float> samples = {0.25f, -1.75f, 3.0f};
    ASSERT_TRUE(writer->write_float32(samples));
    const std::vector<std::int16_t> ints = {1};
    EXPECT_FALSE(writer->write_int16(ints));
  }
  auto reader = Reader::open(path);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader->format().kind, SampleKind::floating);
  EXPECT_THAT(read_all_floats(*reader), ElementsAre(0.25, -1.75, 3.0));
}

TEST(WavWriter, RefusesFormatsItCannotWriteAndUnwritablePaths) {
  velmarin::testing::TemporaryDirectory dir;
  EXPECT_FALSE(Writer::create(dir.path() / "a.wav", {.bits_per_sample = 24}));
  EXPECT_FALSE(Writer::create(dir.path() / "b.wav", {.channels = 0}));
  EXPECT_FALSE(Writer::create(dir.path() / "c.wav", {.sample_rate = 0}));
  auto missing = Writer::create(dir.path() / "no-such-dir" / "d.wav", {});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), HasSubstr("No such file"));
}

// A real file that cannot grow past `limit` bytes, as on a full disk:
// writes inside the file succeed, a write past the limit stores what fits
// and fails.
class FullDiskSink final : public Sink {
 public:
  FullDiskSink(std::unique_ptr<Sink> file, std::uint64_t limit) : file_(std::move(file)), limit_(limit) {}

  Result<void> write_at(std::uint64_t offset, std::span<const char> bytes) override {
    if (offset + bytes.size() <= limit_) return file_->write_at(offset, bytes);
    if (offset < limit_) static_cast<void>(file_->write_at(offset, bytes.first(limit_ - offset)));
    return fail("No space left on device");
  }
  Result<void> close() override { return file_->close(); }

 private:
  std::unique_ptr<Sink> file_;
  std::uint64_t limit_;
};

Result<Writer> writer_on_full_disk(const std::filesystem::path& path, std::uint64_t limit) {
  auto file = create_file_sink(path);
  if (!file) return file.take_error();
  return Writer::create(std::make_unique<FullDiskSink>(std::move(*file), limit), {.channels = 1, .sample_rate = 16000});
}

std::vector<std::int16_t> int16_ramp(std::size_t count, int first) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>((first + int(i)) % 30000);
  return samples;
}

TEST(WavWriter, AFullDiskFailsTheWriteAndLeavesTheStoredSamplesReadable) {
  velmarin::testing::TemporaryDirectory dir;
  const auto path = dir.path() / "full.wav";
  // Room for the header, one 64 KiB buffer of samples and 100 bytes more.
  auto writer = writer_on_full_disk(path, 44 + 65536 + 100);
  ASSERT_TRUE(writer) << writer.error();
  const auto stored = int16_ramp(32768, 0);
  ASSERT_TRUE(writer->write_int16(stored));
  auto refused = writer->write_int16(int16_ramp(32768, 7));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No space left on device");
  // The recording goes on after the lost buffer.
  const auto later = int16_ramp(10, 500);
  ASSERT_TRUE(writer->write_int16(later));
  ASSERT_TRUE(writer->finalize());

  auto reader = Reader::open(path);
  ASSERT_TRUE(reader) << reader.error();
  std::vector<std::int32_t> expected(stored.begin(), stored.end());
  expected.insert(expected.end(), later.begin(), later.end());
  EXPECT_EQ(read_all_integers(*reader), expected);
}

TEST(WavWriter, AFullDiskAtTheEndFailsFinalizeAndLeavesAReadableFile) {
  velmarin::testing::TemporaryDirectory dir;
  const auto path = dir.path() / "full.wav";
  auto writer = writer_on_full_disk(path, 44 + 10);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->write_int16(int16_ramp(100, 0)));  // still buffered
  auto finalized = writer->finalize();
  ASSERT_FALSE(finalized);
  EXPECT_EQ(finalized.error(), "No space left on device");

  auto reader = Reader::open(path);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader->format().sample_rate, 16000u);
  EXPECT_EQ(reader->sample_count(), 0u);
}

TEST(WavReader, ReadsEveryLayoutItAccepts) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::int32_t> integers;
    std::vector<double> floats;
  };
  const std::string odd_list = chunk("LIST", "abc");  // odd size, padded
  const Case cases[] = {
      {"8-bit unsigned widened without scaling",
       simple_wav({.bits = 8}, std::string("\x00\x80\xFF\x7F", 4)),
       {-128, 0, 127, -1},
       {}},
      {"16-bit", simple_wav({}, int16_samples({-32768, 0, 32767})), {-32768, 0, 32767}, {}},
      {"24-bit sign extension",
       simple_wav({.bits = 24}, std::string("\xFF\xFF\xFF\x00\x00\x80\xFF\xFF\x7F", 9)),
       {-1, -8388608, 8388607},
       {}},
      {"32-bit integer",
       simple_wav({.bits = 32}, std::string("\xFF\xFF\xFF\x7F\x00\x00\x00\x80", 8)),
       {2147483647, std::numeric_limits<std::int32_t>::min()},
       {}},
      {"32-bit float", simple_wav({.tag = 3, .bits = 32}, float32_samples({0.5f, -2.0f})), {}, {0.5, -2.0}},
      {"64-bit float",
       simple_wav({.tag = 3, .bits = 64}, std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8)),
       {},
       {1.0}},
      {"extensible PCM 24 in 24",
       simple_wav({.tag = 0xFFFE, .bits = 24, .sub_tag = 1}, std::string("\x01\x00\x00", 3)),
       {1},
       {}},
      {"extensible PCM 20 valid bits in 24",
       simple_wav({.tag = 0xFFFE, .bits = 24, .sub_tag = 1, .valid_bits = 20}, std::string("\x10\x00\x00", 3)),
       {16},
       {}},
      {"extensible float", simple_wav({.tag = 0xFFFE, .bits = 32, .sub_tag = 3}, float32_samples({0.75f})), {}, {0.75}},
      {"chunks before, between and after",
       riff(odd_list + chunk("fmt ", fmt_body({.channels = 2})) + chunk("fact", "1234") +
            chunk("data", int16_samples({5, -5})) + chunk("junk", "zz")),
       {5, -5},
       {}},
      {"data before fmt", riff(chunk("data", int16_samples({7})) + chunk("fmt ", fmt_body({}))), {7}, {}},
      {"a cut-off last sample is not read",
       simple_wav({.channels = 2}, int16_samples({1, 2, 3}) + "\x04"),
       {1, 2, 3},
       {}},
      {"an empty data chunk", simple_wav({}, ""), {}, {}},
      {"a RIFF size one byte past the end (unwritten pad)",
       riff(chunk("fmt ", fmt_body({.bits = 8})) + chunk("data", "\x81", false), 4 + 24 + 10),
       {1},
       {}},
      {"bytes after the RIFF chunk are ignored", simple_wav({}, int16_samples({9})) + "trailing", {9}, {}},
  };
  velmarin::testing::TemporaryDirectory dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "case.wav";
    write_file(path, c.file);
    auto reader = Reader::open(path);
    ASSERT_TRUE(reader) << reader.error();
    if (reader->format().kind == SampleKind::integer) {
      EXPECT_EQ(read_all_integers(*reader), c.integers);
      EXPECT_FALSE(reader->read_floats(std::span<double>()));
    } else {
      EXPECT_EQ(read_all_floats(*reader), c.floats);
    }
    EXPECT_EQ(reader->samples_left(), 0u);
  }
}

TEST(WavReader, RefusesBrokenHeadersWithAnExplanation) {
  const std::string data = int16_samples({1, 2});
  const std::string fmt16 = chunk("fmt ", fmt_body({}));
  struct Case {
    const char* name;
    std::string file;
    const char* error;
  };
  const Case cases[] = {
      {"0 channels", simple_wav({.channels = 0}, data), "the header declares 0 channels"},
      {"rate 0", simple_wav({.sample_rate = 0}, data), "the header declares a sample rate of 0"},
      {"0 bits", simple_wav({.bits = 0, .block_align = 2}, data), "the header declares 0 bits per sample"},
      {"block size 0", simple_wav({.block_align = 0}, data), "the header declares a block size of 0"},
      {"block size not matching", simple_wav({.block_align = 4}, data),
       "the block size 4 does not match 1 channels of 16 bits"},
      {"data size past the end", riff(fmt16 + "data" + std::string("\x10\x00\x00\x00", 4) + data),
       "the 'data' chunk size runs past the end of the file"},
      {"huge data size", riff(fmt16 + "data" + std::string("\xFF\xFF\xFF\xFF", 4) + data),
       "the 'data' chunk size runs past the end of the file"},
      {"fmt size past the end", riff(std::string("fmt ") + std::string("\xFF\x00\x00\x00", 4) + "x"),
       "the 'fmt ' chunk size runs past the end of the file"},
      {"RIFF size past the end", riff(fmt16 + chunk("data", data), 4000), "the RIFF chunk size runs past the end"},
      {"not RIFF", "RIFX" + simple_wav({}, data).substr(4), "not a RIFF file"},
      {"not WAVE", simple_wav({}, data).replace(8, 4, "AVI "), "not a WAVE file"},
      {"cut inside the RIFF header", "RIFF\x04", "the file ends inside the RIFF header"},
      {"no fmt", riff(chunk("data", data)), "no fmt chunk"},
      {"no data", riff(fmt16), "no data chunk"},
      {"short fmt", riff(chunk("fmt ", "abcd") + chunk("data", data)), "the fmt chunk is too short (4 bytes)"},
      {"ADPCM", simple_wav({.tag = 2}, data), "unsupported format tag 0x0002"},
      {"12-bit PCM", simple_wav({.bits = 12}, data), "unsupported integer sample width of 12 bits"},
      {"16-bit float", simple_wav({.tag = 3, .bits = 16}, data), "unsupported float sample width of 16 bits"},
      {"extensible with a foreign sub-format", simple_wav({.tag = 0xFFFE}, data).replace(46, 1, "X"),
       "unsupported extensible sub-format"},
      {"extensible with more valid bits than the container", simple_wav({.tag = 0xFFFE, .valid_bits = 20}, data),
       "the header declares 20 valid bits in a 16-bit sample"},
  };
  velmarin::testing::TemporaryDirectory dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "broken.wav";
    write_file(path, c.file);
    auto reader = Reader::open(path);
    ASSERT_FALSE(reader);
    EXPECT_THAT(reader.error(), HasSubstr(c.error));
  }
  auto missing = Reader::open(dir.path() / "missing.wav");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  auto directory = Reader::open(dir.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "not a regular file");
}

// Files written by sox, an independent WAV implementation, read as sox
// itself decodes them to raw samples.
TEST(WavReader, AgreesWithSoxOnItsOwnFiles) {
  velmarin::testing::TemporaryDirectory dir;
  struct Case {
    const char* name;
    const char* options;  // sox output options for the WAV file
    const char* raw;      // sox options for the raw dump of the same file
    bool floating;
  } cases[] = {
      {"8-bit unsigned", "-b 8 -e unsigned-integer", "-e signed-integer -b 8", false},
      {"16-bit stereo", "-b 16 -c 2", "-e signed-integer -b 16", false},
      {"24-bit (extensible)", "-b 24", "-e signed-integer -b 32", false},
      {"32-bit integer, 3 channels (extensible)", "-b 32 -c 3", "-e signed-integer -b 32", false},
      {"32-bit float", "-e floating-point -b 32", "-e floating-point -b 32", true},
      {"64-bit float", "-e floating-point -b 64", "-e floating-point -b 64", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto wav = dir.path() / "sox.wav";
    const auto raw = dir.path() / "sox.raw";
    const std::string make =
        std::string("sox -q -n -r 22050 ") + c.options + " " + wav.string() + " synth 0.05 sine 440 sine 1000 vol 0.7";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::string dump = "sox -q -D " + wav.string() + " -t raw " + c.raw + " " + raw.string();
    ASSERT_EQ(std::system(dump.c_str()), 0) << dump;
    const std::string raw_bytes = read_file(raw);

    auto reader = Reader::open(wav);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->format().sample_rate, 22050u);
    if (c.floating) {
      const auto values = read_all_floats(*reader);
      const std::size_t width = reader->format().bits_per_sample / 8;
      ASSERT_EQ(values.size() * width, raw_bytes.size());
      for (std::size_t i = 0; i < values.size(); ++i) {
        double expected;
        if (width == 4) {
          float f;
          std::memcpy(&f, raw_bytes.data() + 4 * i, 4);
          expected = f;
        } else {
          std::memcpy(&expected, raw_bytes.data() + 8 * i, 8);
        }
        ASSERT_EQ(values[i], expected) << i;
      }
    } else {
      const auto values = read_all_integers(*reader);
      const int bits = reader->format().bits_per_sample;
      const std::size_t width = bits == 8 ? 1 : bits == 16 ? 2 : 4;
      ASSERT_EQ(values.size() * width, raw_bytes.size());
      for (std::size_t i = 0; i < values.size(); ++i) {
        std::int32_t expected = 0;
        if (width == 1) expected = static_cast<std::int8_t>(raw_bytes[i]);
        if (width == 2) {
          std::int16_t v;
          std::memcpy(&v, raw_bytes.data() + 2 * i, 2);
          expected = v;
        }
        if (width == 4) std::memcpy(&expected, raw_bytes.data() + 4 * i, 4);
        if (bits == 24) expected >>= 8;  // sox widened 24-bit samples to 32 by shifting
        ASSERT_EQ(values[i], expected) << i;
      }
    }
  }
}

}  // namespace
}  // namespace velmarin::wav
