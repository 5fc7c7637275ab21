#include "capture/recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/wav.h"
#include "platform/platform.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/pulse_server.h"
#include "support/scoped_environment.h"
#include "support/temporary_directory.h"

namespace velmarin::capture {
namespace {

namespace fs = std::filesystem;
using velmarin::testing::LogCapture;
using velmarin::testing::ManualClock;
using velmarin::testing::PulseServer;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

struct WavContents {
  wav::Format format;
  std::vector<std::int32_t> samples;
};

WavContents read_wav(const fs::path& path) {
  auto reader = wav::Reader::open(path);
  EXPECT_TRUE(reader) << reader.error();
  if (!reader) return {};
  WavContents contents{reader->format(), std::vector<std::int32_t>(reader->sample_count())};
  auto got = reader->read_integers(contents.samples);
  EXPECT_TRUE(got);
  EXPECT_EQ(fs::file_size(path), 44 + contents.samples.size() * 2);
  return contents;
}

double rms(const std::vector<std::int32_t>& samples) {
  double sum = 0;
  for (auto s : samples) sum += double(s) * double(s);
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

TEST(SoundLevel, RmsOnTheSixteenBitScale) {
  EXPECT_EQ(sound_level({}), 0.0);
  std::vector<float> full(64, 1.0f);
  EXPECT_NEAR(sound_level(full), 32767.0, 1e-6);
  std::vector<float> with_nan = {std::nanf(""), 1.0f};
  EXPECT_NEAR(sound_level(with_nan), 32767.0 / std::sqrt(2.0), 1e-6);
  std::vector<float> quiet(100, 0.001f);
  EXPECT_LT(sound_level(quiet), kSoundLevel);
}

TEST(Recorder, SineMicrophoneGivesAWavWithSound) {
  PulseServer server(velmarin::testing::sine_microphone(48000));
  ASSERT_TRUE(server.ready()) << server.log();
  EXPECT_TRUE(platform::check_mic_permission());
  velmarin::testing::TemporaryDirectory data;
  LogCapture log;

  auto handle = start_recording(data.path());
  ASSERT_TRUE(handle) << handle.error();
  EXPECT_TRUE(log.contains("[Audio] Recording started: " + handle->recording_id + " (48000Hz, 1ch)"));
  EXPECT_EQ(handle->audio_path, data.path() / "meetings" / (handle->recording_id + ".wav"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  handle->stop_flag.request_stop();
  auto saved = handle->outcome->wait(velmarin::testing::kSafetyNet);
  ASSERT_TRUE(saved.has_value());
  ASSERT_TRUE(*saved) << saved->error();
  EXPECT_TRUE(log.contains("[Audio] WAV finalized: \"" + handle->audio_path.string() + "\""));

  EXPECT_EQ(mode_of(data.path() / "meetings"), 0700u);
  EXPECT_EQ(mode_of(handle->audio_path), 0600u);
  WavContents wav = read_wav(handle->audio_path);
  EXPECT_EQ(wav.format.channels, 1);
  EXPECT_EQ(wav.format.sample_rate, 48000u);
  EXPECT_EQ(wav.format.bits_per_sample, 16);
  EXPECT_GT(wav.samples.size(), 24000u);
  EXPECT_GT(rms(wav.samples), 200.0);
}

// Moves the clock by `step` (at most 40 s), which wakes the recorder, and
// then by its own half-second interval until a wake finds sound in the ring
// (its file grows). The sound server hands sound over in pieces of up to
// two seconds, so most steps need such wakes; each costs half a second of
// the 150 s of silence allowed, and the pauses between them double, so
// only minutes without any sound could use up the rest. `sleeps` counts the
// sleeps the recorder has begun.
void advance_until_sound_is_taken_in(ManualClock& clock, Duration step, std::size_t& sleeps, const fs::path& file) {
  std::chrono::milliseconds pause(5);
  for (int wakes = 0; wakes < 200; ++wakes) {
    const auto size = fs::file_size(file);
    clock.advance(step);
    ASSERT_TRUE(clock.wait_for_sleeps(++sleeps));  // it has emptied the ring and sleeps again
    if (fs::file_size(file) > size) return;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    step = std::chrono::milliseconds(500);
  }
  FAIL() << "no sound reached the recorder";
}

TEST(Recorder, SoundKeepsTheRecordingGoing) {
  PulseServer server(velmarin::testing::sine_microphone(16000));
  ASSERT_TRUE(server.ready()) << server.log();
  velmarin::testing::TemporaryDirectory data;
  ManualClock clock;
  auto handle = start_recording(data.path(), clock);
  ASSERT_TRUE(handle) << handle.error();
  std::size_t sleeps = 1;
  ASSERT_TRUE(clock.wait_for_sleeps(sleeps));
  // Over 200 s of clock time in steps of 40 s, each taken once the recorder
  // has taken in sound since the step before.
  for (int i = 0; i < 5; ++i) {
    ASSERT_NO_FATAL_FAILURE(
        advance_until_sound_is_taken_in(clock, std::chrono::seconds(40), sleeps, handle->audio_path));
  }
  EXPECT_FALSE(handle->stop_flag.stop_requested());
  handle->stop_flag.request_stop();
  auto saved = handle->outcome->wait(velmarin::testing::kSafetyNet);
  ASSERT_TRUE(saved && *saved);
}

TEST(Recorder, SilenceStopsTheRecordingAfter150Seconds) {
  PulseServer server(velmarin::testing::silent_microphone());
  ASSERT_TRUE(server.ready()) << server.log();
  velmarin::testing::TemporaryDirectory data;
  LogCapture log;
  ManualClock clock;
  auto handle = start_recording(data.path(), clock);
  ASSERT_TRUE(handle) << handle.error();

  // 149 s of silence are not enough.
  for (int i = 0; i < 298; ++i) {
    ASSERT_TRUE(clock.wait_for_sleeps(i + 1));
    clock.advance(std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(clock.wait_for_sleeps(299));
  EXPECT_FALSE(handle->stop_flag.stop_requested());
  clock.advance(std::chrono::milliseconds(500));  // 149.5 s
  ASSERT_TRUE(clock.wait_for_sleeps(300));
  clock.advance(std::chrono::milliseconds(500));  // 150 s

  auto saved = handle->outcome->wait(velmarin::testing::kSafetyNet);
  ASSERT_TRUE(saved.has_value());
  ASSERT_TRUE(*saved) << saved->error();
  EXPECT_TRUE(handle->stop_flag.stop_requested());
  EXPECT_TRUE(log.contains("[Audio] Auto-stopping after 150s of silence"));
  WavContents wav = read_wav(handle->audio_path);
  EXPECT_EQ(wav.format.channels, 2);
  EXPECT_EQ(wav.format.sample_rate, 44100u);
  EXPECT_LT(rms(wav.samples), 1.0);
}

// Silence is measured on the steady clock: the wall clock jumping forward
// (a laptop waking) does not stop a recording at once, and one set back
// does not keep the microphone on past the limit.
TEST(Recorder, SilenceLimitIgnoresWallClockSteps) {
  for (const auto step : {std::chrono::hours(1), -std::chrono::hours(1)}) {
    SCOPED_TRACE(step.count());
    PulseServer server(velmarin::testing::silent_microphone());
    ASSERT_TRUE(server.ready()) << server.log();
    velmarin::testing::TemporaryDirectory data;
    ManualClock clock;
    auto handle = start_recording(data.path(), clock);
    ASSERT_TRUE(handle) << handle.error();
    clock.set_time(clock.now() + step);

    for (int i = 0; i < 299; ++i) {  // 149.5 s
      ASSERT_TRUE(clock.wait_for_sleeps(i + 1));
      clock.advance(std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(clock.wait_for_sleeps(300));
    EXPECT_FALSE(handle->stop_flag.stop_requested());
    clock.advance(std::chrono::milliseconds(500));  // 150 s

    auto saved = handle->outcome->wait(velmarin::testing::kSafetyNet);
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(*saved);
    EXPECT_TRUE(handle->stop_flag.stop_requested());
  }
}

TEST(Recorder, WithoutAMicrophoneNothingIsRecorded) {
  struct Case {
    std::string name;
    std::vector<std::string> config;
    bool run_server;
  };
  const std::vector<Case> cases = {
      {"only the monitor of an output", velmarin::testing::only_a_monitor(), true},
      {"no sound server", {}, false},
  };
  for (const Case& c : cases) {
    std::optional<PulseServer> server;
    velmarin::testing::ScopedEnvironment no_server;
    if (c.run_server) {
      server.emplace(c.config);
      ASSERT_TRUE(server->ready()) << server->log();
    } else {
      no_server.set("PULSE_SERVER", "unix:/nonexistent/velmarin/native");
    }
    velmarin::testing::TemporaryDirectory data;
    EXPECT_FALSE(platform::check_mic_permission()) << c.name;
    auto handle = start_recording(data.path());
    ASSERT_FALSE(handle) << c.name;
    EXPECT_EQ(handle.error(), "No microphone found. Please check your audio input settings.") << c.name;
    EXPECT_TRUE(fs::is_directory(data.path() / "meetings")) << c.name;
    EXPECT_TRUE(fs::is_empty(data.path() / "meetings")) << c.name;
  }
}

TEST(Recorder, MeetingsFolderThatCannotBeMadeIsReportedWithTheSystemError) {
  velmarin::testing::TemporaryDirectory data;
  std::ofstream(data.path() / "meetings") << "a file where the folder belongs";
  auto handle = start_recording(data.path());
  ASSERT_FALSE(handle);
  std::error_code expected;
  fs::create_directories(data.path() / "meetings", expected);
  ASSERT_TRUE(expected);
  EXPECT_EQ(handle.error(), "Failed to create meetings dir: " + expected.message());
}

}  // namespace
}  // namespace velmarin::capture
