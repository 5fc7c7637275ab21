#include "capture/recorder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <sstream>
#include <thread>

#include "capture/sample_ring.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/uuid.h"
#include "core/wav.h"
#include "platform/audio_input.h"

namespace velmarin::capture {
namespace {

namespace fs = std::filesystem;
constexpr auto kPollInterval = std::chrono::milliseconds(500);
// The ring holds this much sound, far more than arrives between two wakes
// of the recorder thread.
constexpr std::size_t kRingSeconds = 10;
// Sound is measured over pieces of this length.
constexpr std::size_t kPiecesPerSecond = 10;

// What the audio callback shares with the recorder thread: only the ring,
// and a count of the samples it had no room for.
struct SharedRecording {
  explicit SharedRecording(std::size_t capacity) : ring(capacity) {}
  SampleRing ring;
  std::atomic<std::uint64_t> dropped{0};
};

// The file and the time of the last sound; the recorder thread's alone.
struct RecordingFile {
  wav::Writer writer;
  SteadyTime last_sound;  // steady: a clock set back never stretches the silence
  std::vector<float> piece;
  bool write_failed = false;
};

std::string quoted(const fs::path& path) {
  std::ostringstream out;
  out << path;
  return out.str();
}

// Runs on the sound server's thread: a copy into the ring and nothing else.
void on_samples(SharedRecording& shared, std::span<const float> samples) {
  const std::size_t taken = shared.ring.push(samples);
  if (taken < samples.size()) shared.dropped.fetch_add(samples.size() - taken, std::memory_order_relaxed);
}

// Moves what the callback left in the ring into the file, noting sound.
void store_samples(SharedRecording& shared, RecordingFile& file, Clock& clock) {
  while (const std::size_t count = shared.ring.pop(file.piece)) {
    const std::span<const float> samples(file.piece.data(), count);
    if (sound_level(samples) > kSoundLevel) file.last_sound = clock.steady_now();
    // A failed write loses these samples; the recording goes on. A full
    // disk fails write after write, so only the first failure is logged.
    auto written = file.writer.write_float32(samples);
    if (!written && !file.write_failed) log_error("Audio", "Failed to write samples: " + written.error());
    if (!written) file.write_failed = true;
  }
  if (const std::uint64_t dropped = shared.dropped.exchange(0, std::memory_order_relaxed)) {
    log_error("Audio", "Dropped " + std::to_string(dropped) + " samples: the recorder fell behind");
  }
}

bool silent_too_long(const RecordingFile& file, Clock& clock) {
  return clock.steady_now() - file.last_sound >= kSilenceStop;
}

Result<void> finalize(RecordingFile& file, const fs::path& path) {
  auto saved = file.writer.finalize();
  if (saved) {
    log_info("Audio", "WAV finalized: " + quoted(path));
  } else {
    log_error("Audio", "Failed to finalize WAV: " + saved.error());
  }
  return saved;
}

// The recorder thread: answers once on `answer`, then records until the
// stop flag is set, and finalises the file.
void record(platform::InputDevice device, fs::path path, StopFlag stop, std::shared_ptr<RecordingOutcome> outcome,
            std::promise<Result<void>> answer, Clock& clock) {
  wav::Format format{device.channels, device.sample_rate, 16, wav::SampleKind::integer};
  auto writer = wav::Writer::create(path, format);
  if (!writer) {
    std::string error = "Failed to create WAV file: " + writer.error();
    outcome->finish(fail(error));
    answer.set_value(fail(error));
    return;
  }
  const std::size_t samples_per_second = std::size_t{device.sample_rate} * device.channels;
  RecordingFile file{std::move(*writer), clock.steady_now(),
                     std::vector<float>(std::max<std::size_t>(samples_per_second / kPiecesPerSecond, 1))};
  auto shared = std::make_shared<SharedRecording>(samples_per_second * kRingSeconds);

  auto started = platform::start_audio_capture(
      device, [shared](std::span<const float> samples) { on_samples(*shared, samples); },
      [](const std::string& message) { log_error("Audio", "Stream error: " + message); });
  if (auto* error = std::get_if<platform::AudioStartError>(&started)) {
    std::string text = (error->stage == platform::AudioStartStage::build ? "Failed to build stream: "
                                                                         : "Failed to start recording: ") +
                       error->message;
    outcome->finish(finalize(file, path));
    answer.set_value(fail(text));
    return;
  }
  auto stream = std::move(std::get<std::unique_ptr<platform::AudioCapture>>(started));
  answer.set_value(ok());

  std::stop_token token = stop.get_token();
  while (!token.stop_requested()) {
    clock.sleep_for(kPollInterval, token);
    if (token.stop_requested()) break;
    store_samples(*shared, file, clock);
    if (silent_too_long(file, clock)) {
      log_info("Audio", "Auto-stopping after " + std::to_string(kSilenceStop.count()) + "s of silence");
      stop.request_stop();
    }
  }
  stream.reset();  // no callback runs after this
  store_samples(*shared, file, clock);
  outcome->finish(finalize(file, path));
}

}  // namespace

void RecordingOutcome::finish(Result<void> saved) {
  {
    std::lock_guard lock(mutex_);
    saved_ = std::move(saved);
  }
  done_.notify_all();
}

std::optional<Result<void>> RecordingOutcome::wait(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  if (!done_.wait_for(lock, limit, [&] { return saved_.has_value(); })) return std::nullopt;
  return saved_;
}

double sound_level(std::span<const float> samples) {
  double sum = 0.0;
  for (float sample : samples) {
    float scaled = std::isnan(sample) ? 0.0f : sample * 32767.0f;
    sum += static_cast<double>(scaled) * static_cast<double>(scaled);
  }
  return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(samples.size(), 1)));
}

Result<RecordingHandle> start_recording(const fs::path& data_dir, Clock& clock) {
  RecordingHandle handle;
  handle.recording_id = new_uuid_v4();
  const fs::path meetings = data_dir / "meetings";
  if (auto error = make_private_directory(meetings)) return fail("Failed to create meetings dir: " + error.message());
  handle.audio_path = meetings / (handle.recording_id + ".wav");

  // One reading of the device serves both the file and the stream.
  auto device = platform::default_input_device();
  if (!device) log_error("Audio", "Sound server: " + device.error());
  if (!device || !device->has_value()) return fail("No microphone found. Please check your audio input settings.");
  const platform::InputDevice input = **device;
  if (input.sample_rate == 0 || input.channels == 0) {
    return fail("Failed to get mic config: the device reports no sample rate or channels");
  }

  handle.outcome = std::make_shared<RecordingOutcome>();
  std::promise<Result<void>> answer;
  std::future<Result<void>> answered = answer.get_future();
  std::thread(record, input, handle.audio_path, handle.stop_flag, handle.outcome, std::move(answer), std::ref(clock))
      .detach();

  if (answered.wait_for(kRecorderStartLimit) != std::future_status::ready) {
    // Nobody would ever stop a recorder that comes up late.
    handle.stop_flag.request_stop();
    return fail("Timeout starting audio recording");
  }
  auto started = answered.get();
  if (!started) return started.take_error();
  log_info("Audio", "Recording started: " + handle.recording_id + " (" + std::to_string(input.sample_rate) + "Hz, " +
                        std::to_string(input.channels) + "ch)");
  return handle;
}

}  // namespace velmarin::capture
