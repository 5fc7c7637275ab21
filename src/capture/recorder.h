#pragma once
// The meeting recorder: one recording at a time from the default
// microphone into a 16-bit PCM WAV file at the device's own rate and
// channel count, on a thread of its own. It stops when told to, or by
// itself after 150 seconds without sound.
//
// The audio callback only copies samples into a ring (sample_ring.h); the
// recorder thread, which wakes every 500 ms, measures their sound and
// writes them to the file, so the sound server's thread never waits for
// the disk.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "core/clock.h"
#include "core/result.h"

namespace velmarin::capture {

inline constexpr std::chrono::seconds kSilenceStop{150};
inline constexpr double kSoundLevel = 200.0;  // RMS on the 16-bit scale, about -44.3 dBFS
inline constexpr std::chrono::seconds kRecorderStartLimit{5};

// Set once by whoever ends the recording; the recorder thread watches it.
using StopFlag = std::stop_source;

// Whether, and how, the recorder thread finished writing its file.
class RecordingOutcome {
 public:
  void finish(Result<void> saved);
  // The outcome once the file is finalised; none when `limit` passed first.
  std::optional<Result<void>> wait(std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable done_;
  std::optional<Result<void>> saved_;
};

struct RecordingHandle {
  std::string recording_id;
  std::filesystem::path audio_path;
  StopFlag stop_flag;
  std::shared_ptr<RecordingOutcome> outcome;
};

// Starts a recording into <data_dir>/meetings/<uuid>.wav (folder 0700, file
// 0600) and waits up to 5 seconds until the microphone stream runs. `clock`
// measures the silence and must outlive the recording.
Result<RecordingHandle> start_recording(const std::filesystem::path& data_dir, Clock& clock = system_clock());

// The RMS level of a buffer on the 16-bit scale (NaN samples count as 0).
double sound_level(std::span<const float> samples);

}  // namespace velmarin::capture
