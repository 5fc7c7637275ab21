#include "shell/host_channel.h"

#include <gio/gio.h>

#include <array>
#include <deque>
#include <string_view>

#include "core/log.h"
#include "core/task_pool.h"
#include "shell/gobject.h"
#include "shell/main_thread.h"

namespace velmarin::shell {
namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

struct Outgoing {
  std::string text;
  HostChannel::WrittenHandler written;
};

}  // namespace

// Shared with the reads and writes in flight: a callback that runs after
// the channel has gone finds `closed` set and does nothing.
struct HostChannel::State {
  GObjectPtr<GSocketConnection> connection;
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  LineReader reader;
  ClosedHandler on_closed;
  ChannelLimits limits;
  // The one thread that parses, in order, when the channel has one.
  std::unique_ptr<TaskPool> parser;
  std::array<char, kReadBytes> chunk{};
  // What has arrived of the line being read.
  std::string partial;
  std::deque<Outgoing> outgoing;
  std::size_t queued_bytes = 0;
  bool writing = false;
  bool ending = false;
  bool closed = false;
};

namespace {

using State = HostChannel::State;

void read_next(const std::shared_ptr<State>& state);
void write_next(const std::shared_ptr<State>& state);

// Every text not yet written is dropped; the one being written stays
// queued, since the cancelled write may still hold it until its callback
// runs.
void drop_outgoing(State& state) {
  for (auto& item : state.outgoing) {
    if (auto written = std::move(item.written)) written();
  }
  if (state.writing) {
    state.outgoing.resize(1);
  } else {
    state.outgoing.clear();
  }
  state.queued_bytes = 0;
}

void end(State& state) {
  if (state.closed) return;
  state.closed = true;
  g_cancellable_cancel(state.cancellable.get());
  if (state.parser) state.parser->close();
  drop_outgoing(state);
  // The handler may destroy the channel that owns this state.
  if (auto closed = std::move(state.on_closed)) closed();
}

// Ends the line from the main loop, not from inside the caller, which the
// closed handler could otherwise destroy under it.
void end_soon(const std::shared_ptr<State>& state) {
  if (state->ending || state->closed) return;
  state->ending = true;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        end(**static_cast<std::shared_ptr<State>*>(data));
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<State>(state), [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
}

// Runs `work` on the main thread unless the channel has ended by then.
void on_main_while_open(const std::weak_ptr<State>& weak, std::function<void()> work) {
  run_on_main([weak, work = std::move(work)] {
    if (auto state = weak.lock(); state && !state->closed) work();
  });
}

// A complete line: parsed here, or in order on the parser's thread.
void take_line(const std::shared_ptr<State>& state, std::string line) {
  if (state->parser) {
    state->parser->post([reader = state->reader, weak = std::weak_ptr<State>(state), line = std::move(line)]() mutable {
      if (auto work = reader(std::move(line))) on_main_while_open(weak, std::move(work));
    });
    return;
  }
  if (auto work = state->reader(std::move(line))) work();
}

// The other end closed its side, or the line failed: the lines before
// are handled first.
void take_end(const std::shared_ptr<State>& state) {
  if (!state->parser) {
    end(*state);
    return;
  }
  state->parser->post([weak = std::weak_ptr<State>(state)] {
    run_on_main([weak] {
      if (auto state = weak.lock()) end(*state);
    });
  });
}

// A line longer than the reading end takes ends the line, as soon as its
// first bytes past the limit have come.
bool too_long(State& state, std::size_t length) {
  if (length <= state.limits.max_line_bytes) return false;
  log_error("Windows", "The other process sent a line longer than " + std::to_string(state.limits.max_line_bytes) +
                           " bytes; ending the line");
  end(state);
  return true;
}

// Splits what has arrived into lines; false once the line has ended.
bool take_lines(const std::shared_ptr<State>& state, std::size_t scan_from) {
  std::string& partial = state->partial;
  std::size_t start = 0;
  std::size_t newline;
  while (!state->closed && (newline = partial.find('\n', scan_from)) != std::string::npos) {
    if (too_long(*state, newline - start)) return false;
    if (start == 0 && newline > kReadBytes) {
      // A line that took many reads: the arrived text becomes the line,
      // and only what follows it (less than one read) is copied.
      std::string rest = partial.substr(newline + 1);
      std::string line = std::exchange(partial, std::move(rest));
      line.resize(newline);
      take_line(state, std::move(line));
    } else {
      take_line(state, partial.substr(start, newline - start));
      start = newline + 1;
    }
    scan_from = start;
  }
  if (state->closed) return false;
  partial.erase(0, start);
  return !too_long(*state, partial.size());
}

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(data));
  const std::shared_ptr<State> state = *held;
  GError* raw_error = nullptr;
  const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &raw_error);
  GErrorPtr error(raw_error);
  if (state->closed) return;
  if (count <= 0) {
    // Nothing and no error: the other end closed its side.
    if (error) log_error("Windows", std::string("The line to the other process failed: ") + error->message);
    take_end(state);
    return;
  }
  const std::size_t scan_from = state->partial.size();
  state->partial.append(state->chunk.data(), static_cast<std::size_t>(count));
  if (take_lines(state, scan_from)) read_next(state);
}

void read_next(const std::shared_ptr<State>& state) {
  GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(state->connection.get()));
  g_input_stream_read_async(input, state->chunk.data(), state->chunk.size(), G_PRIORITY_DEFAULT,
                            state->cancellable.get(), on_read, new std::shared_ptr<State>(state));
}

void on_written(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(data));
  const std::shared_ptr<State> state = *held;
  GError* raw_error = nullptr;
  const gboolean written = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  if (state->closed) return;
  if (!written) {
    log_error("Windows", std::string("The line to the other process failed: ") + (error ? error->message : ""));
    end(*state);
    return;
  }
  Outgoing done = std::move(state->outgoing.front());
  state->outgoing.pop_front();
  state->queued_bytes -= done.text.size();
  state->writing = false;
  // The text is freed before its handler learns it has gone.
  done.text = std::string();
  if (done.written) done.written();
  write_next(state);
}

void write_next(const std::shared_ptr<State>& state) {
  if (state->closed || state->writing || state->outgoing.empty()) return;
  state->writing = true;
  // The text stays at the front of the queue until it is written.
  const std::string& text = state->outgoing.front().text;
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(state->connection.get()));
  g_output_stream_write_all_async(output, text.data(), text.size(), G_PRIORITY_DEFAULT, state->cancellable.get(),
                                  on_written, new std::shared_ptr<State>(state));
}

template <class J>
LineReader objects_of(std::function<void(J message)> handler, Result<J> (*parse)(std::string_view)) {
  return [handler = std::move(handler), parse](std::string line) -> std::function<void()> {
    auto message = parse(line);
    line = std::string();
    if (!message || !message->is_object()) {
      log_error("Windows", "Dropped a line from the other process that is not a JSON object");
      return nullptr;
    }
    return [handler, message = std::make_shared<J>(std::move(*message))] { handler(std::move(*message)); };
  };
}

}  // namespace

LineReader json_objects(std::function<void(Json message)> handler) {
  return objects_of<Json>(std::move(handler), parse_json);
}

LineReader ordered_json_objects(std::function<void(OrderedJson message)> handler) {
  return objects_of<OrderedJson>(std::move(handler), parse_ordered_json);
}

Result<std::unique_ptr<HostChannel>> HostChannel::adopt_socket(int fd, LineReader reader, ClosedHandler on_closed,
                                                               ChannelLimits limits) {
  GError* raw_error = nullptr;
  auto socket = adopt(g_socket_new_from_fd(fd, &raw_error));
  if (!socket) {
    GErrorPtr error(raw_error);
    return fail(std::string("Could not use the socket: ") + (error ? error->message : ""));
  }
  auto state = std::make_shared<State>();
  state->connection = adopt(g_socket_connection_factory_create_connection(socket.get()));
  state->reader = std::move(reader);
  state->on_closed = std::move(on_closed);
  state->limits = limits;
  if (limits.parse_on_own_thread) state->parser = std::make_unique<TaskPool>(1);
  read_next(state);
  return std::unique_ptr<HostChannel>(new HostChannel(std::move(state)));
}

HostChannel::~HostChannel() {
  state_->on_closed = nullptr;
  end(*state_);
  // The other end sees the line end now; the socket itself closes once the
  // cancelled reads and writes have returned.
  g_socket_shutdown(g_socket_connection_get_socket(state_->connection.get()), TRUE, TRUE, nullptr);
}

void HostChannel::send(const OrderedJson& message) { send_text(to_compact(message)); }

void HostChannel::send_text(std::string line, WrittenHandler written) {
  if (state_->closed || state_->ending) {
    if (written) written();
    return;
  }
  line += '\n';
  if (state_->queued_bytes + line.size() > state_->limits.max_queued_bytes) {
    log_error("Windows", "The other process has left " + std::to_string(state_->queued_bytes) +
                             " bytes unread; ending the line");
    if (written) written();
    end_soon(state_);
    return;
  }
  state_->queued_bytes += line.size();
  state_->outgoing.push_back({std::move(line), std::move(written)});
  write_next(state_);
}

}  // namespace velmarin::shell
