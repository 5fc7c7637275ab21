#include "worker/downsample.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/wav.h"
#include "core/wav_fixture.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"

namespace velmarin::worker {
namespace {

using namespace velmarin::testing;
using ::testing::ElementsAreArray;

// The samples of an upload WAV, after checking that its header is the
// 16 kHz mono 16-bit one for exactly those samples.
std::vector<std::int16_t> upload_samples(const std::string& bytes) {
  EXPECT_GE(bytes.size(), 44u);
  const std::string data = bytes.substr(44);
  const std::string expected_header = simple_wav({.channels = 1, .sample_rate = 16000, .bits = 16}, data).substr(0, 44);
  EXPECT_EQ(bytes.substr(0, 44), expected_header);
  std::vector<std::int16_t> samples(data.size() / 2);
  // An empty vector's data() may be null, which memcpy may not be given.
  if (!samples.empty()) std::memcpy(samples.data(), data.data(), samples.size() * 2);
  return samples;
}

std::vector<std::int16_t> ramp(int count, int step) {
  std::vector<std::int16_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::int16_t>(i * step));
  return out;
}

TEST(DownsampleWav, ArithmeticAgainstHandComputedSamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::int16_t> expected;
  } cases[] = {
      {"16 kHz mono 16-bit stays as it is",
       simple_wav({}, int16_samples({5, -32768, 32767, 0})),
       {5, -32768, 32767, 0}},
      {"stereo mixes by truncating the average; a lone last sample is halved",
       simple_wav({.channels = 2}, int16_samples({100, 201, -100, -201, 32767, 32767, -32768, -32768, -7})),
       {150, -150, 32767, -32768, -3}},
      {"three channels, last group short", simple_wav({.channels = 3}, int16_samples({3, 3, 4, -5, 1})), {3, -1}},
      {"44.1 kHz mono: floor(12 / 2.75625) = 4 samples, interpolated and truncated towards zero",
       simple_wav({.sample_rate = 44100}, int16_samples(ramp(12, 100))),
       {0, 275, 551, 826}},
      {"the same falling: truncation, not flooring",
       simple_wav({.sample_rate = 44100}, int16_samples(ramp(12, -100))),
       {0, -275, -551, -826}},
      {"48 kHz keeps every third sample", simple_wav({.sample_rate = 48000}, int16_samples(ramp(10, 10))), {0, 30, 60}},
      {"8 kHz is stretched, the end held",
       simple_wav({.sample_rate = 8000}, int16_samples({0, 1000})),
       {0, 500, 1000, 1000}},
      {"float: scaled in single precision, clamped, NaN as 0",
       simple_wav({.tag = 3, .bits = 32}, float32_samples({1.5f, -2.0f, 0.5f, nan, -0.5f, 1.0f})),
       {32767, -32768, 16383, 0, -16383, 32767}},
      {"float stereo: converted, then mixed",
       simple_wav({.tag = 3, .channels = 2, .bits = 32}, float32_samples({1.0f, 1.0f, -1.5f, -1.5f, 0.5f, -0.25f})),
       {32767, -32768, 4096}},
      {"8-bit widened without scaling", simple_wav({.bits = 8}, std::string("\x00\xFF\x80\x81", 4)), {-128, 127, 0, 1}},
      {"24-bit samples cannot be read as 16-bit and are skipped",
       simple_wav({.bits = 24}, std::string("\x01\x00\x00\x02\x00\x00", 6)),
       {}},
      {"64-bit float samples are skipped", simple_wav({.tag = 3, .bits = 64}, std::string(16, '\0')), {}},
      {"no samples: an empty data chunk", simple_wav({.channels = 2, .sample_rate = 48000}, ""), {}},
  };
  velmarin::testing::TemporaryDirectory dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "in.wav";
    write_file(path, c.file);
    auto bytes = downsample_wav(path);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_THAT(upload_samples(*bytes), ElementsAreArray(c.expected));
  }
}

TEST(DownsampleWav, TenSecondsOf48kStereoBecomeASixthAndTheSizesAreLogged) {
  velmarin::testing::TemporaryDirectory dir;
  const auto path = dir.path() / "meeting.wav";
  std::vector<std::int16_t> frames;
  for (std::uint32_t i = 0; i < 480000; ++i) {
    frames.push_back(static_cast<std::int16_t>(i * 7919u));
    frames.push_back(static_cast<std::int16_t>(i * 104729u));
  }
  {
    auto writer = wav::Writer::create(path, {.channels = 2, .sample_rate = 48000});
    ASSERT_TRUE(writer) << writer.error();
    ASSERT_TRUE(writer->write_int16(frames));
    ASSERT_TRUE(writer->finalize());
  }
  LogCapture log;
  auto bytes = downsample_wav(path);
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_EQ(bytes->size(), 44u + 320000u);
  const auto samples = upload_samples(*bytes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::int32_t left = frames[6 * i], right = frames[6 * i + 1];
    ASSERT_EQ(samples[i], (left + right) / 2) << i;
  }
  EXPECT_THAT(log.lines(), ElementsAreArray({"[Worker] Downsampled WAV: 1.8 MB \u2192 0.3 MB (mono 16kHz)"}));
}

TEST(DownsampleWav, UnreadableRecordingsFailWithThePath) {
  velmarin::testing::TemporaryDirectory dir;
  struct Case {
    const char* name;
    std::string file;
    const char* reason;
  } cases[] = {
      {"rate 0", simple_wav({.sample_rate = 0}, int16_samples({1})), "the header declares a sample rate of 0"},
      {"0 channels", simple_wav({.channels = 0}, int16_samples({1})), "the header declares 0 channels"},
      {"data past the end", riff(chunk("fmt ", fmt_body({})) + "data" + std::string("\x06\0\0\0\1\0", 6)),
       "the 'data' chunk size runs past the end of the file"},
      {"not a WAV", "hello", "the file ends inside the RIFF header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "bad.wav";
    write_file(path, c.file);
    auto bytes = downsample_wav(path);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), "Failed to open WAV " + path.string() + ": " + c.reason);
  }
  const auto missing = dir.path() / "missing.wav";
  EXPECT_EQ(downsample_wav(missing).error(), "Failed to open WAV " + missing.string() + ": No such file or directory");
}

// Our interpolation against sox's band-limited resampler on the same
// recording: the two must agree closely on speech-band content, so a wrong
// ratio, channel mix, byte order or offset shows up as a large error.
TEST(DownsampleWav, AgreesWithSoxOnARecording) {
  velmarin::testing::TemporaryDirectory dir;
  for (const char* rate : {"48000", "44100"}) {
    SCOPED_TRACE(rate);
    const auto recording = dir.path() / "recording.wav";
    const auto reference = dir.path() / "reference.wav";
    const std::string make = std::string("sox -q -D -n -r ") + rate + " -c 2 -b 16 " + recording.string() +
                             " synth 3 sine 150-2500 sine 440 synth pinknoise amod 0.3 lowpass 3000 vol 0.6";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::string convert = "sox -q -D " + recording.string() + " -r 16000 -c 1 -b 16 " + reference.string();
    ASSERT_EQ(std::system(convert.c_str()), 0) << convert;

    auto ours = downsample_wav(recording);
    ASSERT_TRUE(ours) << ours.error();
    const auto samples = upload_samples(*ours);

    auto reader = wav::Reader::open(reference);
    ASSERT_TRUE(reader) << reader.error();
    std::vector<std::int32_t> expected(reader->sample_count());
    ASSERT_TRUE(reader->read_integers(expected));

    ASSERT_NEAR(static_cast<double>(samples.size()), static_cast<double>(expected.size()), 1.0);
    const std::size_t n = std::min(samples.size(), expected.size());
    double signal = 0, error = 0;
    for (std::size_t i = 0; i < n; ++i) {
      signal += static_cast<double>(expected[i]) * expected[i];
      const double diff = static_cast<double>(samples[i]) - expected[i];
      error += diff * diff;
    }
    ASSERT_GT(signal / n, 1e6) << "the recording should not be near silence";
    const double snr_db = 10 * std::log10(signal / error);
    EXPECT_GT(snr_db, 30.0);
  }
}

}  // namespace
}  // namespace velmarin::worker
