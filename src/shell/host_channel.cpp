#include "shell/host_channel.h"

#include <fcntl.h>
#include <gio/gio.h>

#include <cerrno>
#include <cstring>

#include <deque>

#include "core/log.h"
#include "shell/gobject.h"

namespace velmarin::shell {

// Shared with the reads and writes in flight: a callback that runs after
// the channel has gone finds `closed` set and does nothing.
struct HostChannel::State {
  GObjectPtr<GSocketConnection> connection;
  GObjectPtr<GDataInputStream> input;
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  MessageHandler on_message;
  ClosedHandler on_closed;
  std::deque<std::string> outgoing;
  bool writing = false;
  bool closed = false;
};

namespace {

using State = HostChannel::State;

void read_next(const std::shared_ptr<State>& state);
void write_next(const std::shared_ptr<State>& state);

void end(State& state) {
  if (state.closed) return;
  state.closed = true;
  // The text being written stays queued: the cancelled write may still
  // hold it until its callback runs.
  g_cancellable_cancel(state.cancellable.get());
  // The handler may destroy the channel that owns this state.
  if (auto closed = std::move(state.on_closed)) closed();
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(data));
  const std::shared_ptr<State> state = *held;
  GError* raw_error = nullptr;
  gsize length = 0;
  GCharPtr line(g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, &raw_error));
  GErrorPtr error(raw_error);
  if (state->closed) return;
  if (!line) {
    // No line and no error: the other end closed its side.
    if (error) log_error("Windows", std::string("The line to the other process failed: ") + error->message);
    end(*state);
    return;
  }
  auto message = parse_ordered_json(std::string_view(line.get(), length));
  if (message && message->is_object()) {
    state->on_message(*message);
  } else {
    log_error("Windows", "Dropped a line from the other process that is not a JSON object");
  }
  if (!state->closed) read_next(state);
}

void read_next(const std::shared_ptr<State>& state) {
  g_data_input_stream_read_line_async(state->input.get(), G_PRIORITY_DEFAULT, state->cancellable.get(), on_line,
                                      new std::shared_ptr<State>(state));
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
  state->outgoing.pop_front();
  state->writing = false;
  write_next(state);
}

void write_next(const std::shared_ptr<State>& state) {
  if (state->closed || state->writing || state->outgoing.empty()) return;
  state->writing = true;
  // The text stays at the front of the queue until it is written.
  const std::string& text = state->outgoing.front();
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(state->connection.get()));
  g_output_stream_write_all_async(output, text.data(), text.size(), G_PRIORITY_DEFAULT, state->cancellable.get(),
                                  on_written, new std::shared_ptr<State>(state));
}

}  // namespace

std::string text_field(const OrderedJson& message, const char* key) {
  const auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::uint64_t count_field(const OrderedJson& message, const char* key) {
  const auto found = message.find(key);
  return found != message.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

Result<std::unique_ptr<HostChannel>> HostChannel::adopt_socket(int fd, MessageHandler on_message,
                                                               ClosedHandler on_closed) {
  GError* raw_error = nullptr;
  auto socket = adopt(g_socket_new_from_fd(fd, &raw_error));
  if (!socket) {
    GErrorPtr error(raw_error);
    return fail(std::string("Could not use the socket: ") + (error ? error->message : ""));
  }
  auto state = std::make_shared<State>();
  state->connection = adopt(g_socket_connection_factory_create_connection(socket.get()));
  state->input = adopt(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(state->connection.get()))));
  g_data_input_stream_set_newline_type(state->input.get(), G_DATA_STREAM_NEWLINE_TYPE_LF);
  state->on_message = std::move(on_message);
  state->on_closed = std::move(on_closed);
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

void HostChannel::send(const OrderedJson& message) {
  if (state_->closed) return;
  state_->outgoing.push_back(to_compact(message) + "\n");
  write_next(state_);
}

}  // namespace velmarin::shell
