#pragma once
// The microphone as the sound server offers it (PulseAudio, or PipeWire
// through its PulseAudio service). Samples always arrive as 32-bit floats:
// the server converts whatever the device delivers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "core/result.h"

namespace velmarin::platform {

struct InputDevice {
  std::string name;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
};

// The server's default source when it is a real input (the monitor of an
// output is not a microphone); none when there is no such source. Fails
// when the sound server cannot be reached.
Result<std::optional<InputDevice>> default_input_device();

// A running recording stream from one device. Callbacks run on the sound
// server client's own thread; none runs once the destructor has returned.
class AudioCapture {
 public:
  // Interleaved frames, all channels together.
  using SamplesCallback = std::function<void(std::span<const float> samples)>;
  using ErrorCallback = std::function<void(const std::string& message)>;

  struct Impl;
  explicit AudioCapture(std::unique_ptr<Impl> impl);
  ~AudioCapture();
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;

 private:
  std::unique_ptr<Impl> impl_;
};

enum class AudioStartStage { build, start };

struct AudioStartError {
  AudioStartStage stage;
  std::string message;
};

// Opens the stream and waits until samples flow. On failure, says whether
// the stream could not be set up (build) or not started (start).
std::variant<std::unique_ptr<AudioCapture>, AudioStartError> start_audio_capture(
    const InputDevice& device, AudioCapture::SamplesCallback on_samples, AudioCapture::ErrorCallback on_error);

}  // namespace velmarin::platform
