// The sound server through the PulseAudio client library, on its threaded
// main loop. Every wait is bounded, so a stuck server never blocks a caller
// for good.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <thread>

#include "core/log.h"
#include "platform/audio_input.h"

namespace velmarin::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kServerTimeLimit = std::chrono::seconds(4);

struct MainloopDeleter {
  void operator()(pa_threaded_mainloop* loop) const {
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
  }
};
struct ContextDeleter {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
struct StreamDeleter {
  void operator()(pa_stream* stream) const {
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
};
struct OperationDeleter {
  void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using OperationPtr = std::unique_ptr<pa_operation, OperationDeleter>;

// Holds the main loop's lock for a scope.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// Polls `done` (checked with the loop's lock held) until it holds or the
// time limit passes. Polling instead of pa_threaded_mainloop_wait keeps the
// wait bounded.
template <class Predicate>
bool wait_until(pa_threaded_mainloop* loop, Predicate done, std::chrono::milliseconds limit = kServerTimeLimit) {
  const auto deadline = SteadyClock::now() + limit;
  while (true) {
    {
      LoopLock lock(loop);
      if (done()) return true;
    }
    if (SteadyClock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A connection to the sound server.
struct Session {
  std::unique_ptr<pa_threaded_mainloop, MainloopDeleter> loop;
  std::unique_ptr<pa_context, ContextDeleter> context;

  // Lock-held destruction order: the context goes first, then the loop.
  ~Session() {
    if (loop && context) {
      LoopLock lock(loop.get());
      context.reset();
    }
  }
};

std::string context_error(pa_context* context) { return pa_strerror(pa_context_errno(context)); }

Result<std::unique_ptr<Session>> connect_session() {
  auto session = std::make_unique<Session>();
  session->loop.reset(pa_threaded_mainloop_new());
  if (!session->loop) return fail("could not create the sound server main loop");
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(session->loop.get());
  session->context.reset(pa_context_new(api, "Velmarin"));
  if (!session->context) return fail("could not create a sound server context");
  if (pa_context_connect(session->context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return fail("cannot reach the sound server: " + context_error(session->context.get()));
  }
  if (pa_threaded_mainloop_start(session->loop.get()) < 0) return fail("could not start the sound server main loop");

  pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
  bool settled = wait_until(session->loop.get(), [&] {
    state = pa_context_get_state(session->context.get());
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  if (!settled) return fail("the sound server did not answer");
  if (state != PA_CONTEXT_READY) {
    LoopLock lock(session->loop.get());
    return fail("cannot reach the sound server: " + context_error(session->context.get()));
  }
  return session;
}

struct DefaultSourceQuery {
  bool server_done = false;
  std::string default_source;
  bool source_done = false;
  bool found = false;
  bool is_monitor = false;
  pa_sample_spec format{};
};

void on_server_info(pa_context*, const pa_server_info* info, void* data) {
  auto* query = static_cast<DefaultSourceQuery*>(data);
  if (info && info->default_source_name) query->default_source = info->default_source_name;
  query->server_done = true;
}

void on_source_info(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* query = static_cast<DefaultSourceQuery*>(data);
  if (eol != 0) {
    query->source_done = true;
    return;
  }
  if (!info) return;
  query->found = true;
  query->is_monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  query->format = info->sample_spec;
}

void on_stream_read(pa_stream* stream, size_t, void* data);
void on_stream_state(pa_stream* stream, void* data);

}  // namespace

struct AudioCapture::Impl {
  std::unique_ptr<Session> session;
  std::unique_ptr<pa_stream, StreamDeleter> stream;
  AudioCapture::SamplesCallback on_samples;
  AudioCapture::ErrorCallback on_error;
  bool reported_failure = false;

  ~Impl() {
    if (session && stream) {
      LoopLock lock(session->loop.get());
      stream.reset();
    }
  }
};

namespace {

void on_stream_read(pa_stream* stream, size_t, void* data) {
  auto* impl = static_cast<AudioCapture::Impl*>(data);
  while (pa_stream_readable_size(stream) > 0) {
    const void* bytes = nullptr;
    size_t length = 0;
    if (pa_stream_peek(stream, &bytes, &length) < 0) return;
    if (length == 0) return;
    if (bytes) {
      try {
        impl->on_samples(std::span<const float>(static_cast<const float*>(bytes), length / sizeof(float)));
      } catch (...) {
        // A failing consumer loses this buffer; the stream goes on.
      }
    }
    pa_stream_drop(stream);
  }
}

void on_stream_state(pa_stream* stream, void* data) {
  auto* impl = static_cast<AudioCapture::Impl*>(data);
  if (pa_stream_get_state(stream) != PA_STREAM_FAILED || impl->reported_failure) return;
  impl->reported_failure = true;
  try {
    impl->on_error(context_error(pa_stream_get_context(stream)));
  } catch (...) {}
}

}  // namespace

AudioCapture::AudioCapture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioCapture::~AudioCapture() = default;

Result<std::optional<InputDevice>> default_input_device() {
  auto session = connect_session();
  if (!session) return session.take_error();
  pa_threaded_mainloop* loop = (*session)->loop.get();
  pa_context* context = (*session)->context.get();

  DefaultSourceQuery query;
  {
    LoopLock lock(loop);
    OperationPtr(pa_context_get_server_info(context, on_server_info, &query));
  }
  if (!wait_until(loop, [&] { return query.server_done; })) return fail("the sound server did not answer");
  if (query.default_source.empty()) return std::optional<InputDevice>();
  {
    LoopLock lock(loop);
    OperationPtr(pa_context_get_source_info_by_name(context, query.default_source.c_str(), on_source_info, &query));
  }
  if (!wait_until(loop, [&] { return query.source_done; })) return fail("the sound server did not answer");
  if (!query.found || query.is_monitor) return std::optional<InputDevice>();
  return std::optional<InputDevice>(
      InputDevice{query.default_source, query.format.rate, static_cast<std::uint16_t>(query.format.channels)});
}

std::variant<std::unique_ptr<AudioCapture>, AudioStartError> start_audio_capture(
    const InputDevice& device, AudioCapture::SamplesCallback on_samples, AudioCapture::ErrorCallback on_error) {
  auto session = connect_session();
  if (!session) return AudioStartError{AudioStartStage::build, session.error()};
  auto impl = std::make_unique<AudioCapture::Impl>();
  impl->on_samples = std::move(on_samples);
  impl->on_error = std::move(on_error);
  impl->session = std::move(*session);
  pa_threaded_mainloop* loop = impl->session->loop.get();
  pa_context* context = impl->session->context.get();

  pa_sample_spec format{PA_SAMPLE_FLOAT32LE, device.sample_rate, static_cast<std::uint8_t>(device.channels)};
  {
    LoopLock lock(loop);
    if (!pa_sample_spec_valid(&format))
      return AudioStartError{AudioStartStage::build, "invalid sample format of the device"};
    impl->stream.reset(pa_stream_new(context, "Meeting recording", &format, nullptr));
    if (!impl->stream) return AudioStartError{AudioStartStage::build, context_error(context)};
    pa_stream_set_read_callback(impl->stream.get(), on_stream_read, impl.get());
    pa_stream_set_state_callback(impl->stream.get(), on_stream_state, impl.get());
    // Buffers of about 100 ms keep the silence watch and the file close to
    // real time; the server's default would hand over seconds at once.
    pa_buffer_attr buffering{};
    buffering.maxlength = static_cast<std::uint32_t>(-1);
    buffering.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(100'000, &format));
    if (pa_stream_connect_record(impl->stream.get(), device.name.c_str(), &buffering, PA_STREAM_ADJUST_LATENCY) < 0) {
      return AudioStartError{AudioStartStage::start, context_error(context)};
    }
  }
  pa_stream_state_t state = PA_STREAM_UNCONNECTED;
  bool settled = wait_until(loop, [&] {
    state = pa_stream_get_state(impl->stream.get());
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  });
  if (!settled) return AudioStartError{AudioStartStage::start, "the sound server did not start the stream"};
  if (state != PA_STREAM_READY) {
    LoopLock lock(loop);
    return AudioStartError{AudioStartStage::start, context_error(context)};
  }
  return std::make_unique<AudioCapture>(std::move(impl));
}

}  // namespace velmarin::platform
