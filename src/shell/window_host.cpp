#include "shell/window_host.h"

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/log.h"
#include "core/task_pool.h"
#include "platform/platform.h"
#include "shell/clipboard.h"
#include "shell/main_thread.h"

namespace velmarin::shell {
namespace {

// After a reply this large has been written, the memory it and its
// answer took goes back to the system.
constexpr std::size_t kTrimAfterBytes = std::size_t{16} << 20;

// The freed memory of large replies, built on the command pools' threads
// and written on the main thread, would otherwise stay with the process.
void give_back_freed_memory() {
  static std::atomic<bool> queued{false};
  if (queued.exchange(true)) return;
  const bool posted = shared_pool().post([] {
    queued = false;
    ::malloc_trim(0);
  });
  if (!posted) queued = false;
}

// How a process ended, as its exit callback reads it.
std::string exit_status(GSubprocess* process) {
  if (g_subprocess_get_if_exited(process)) {
    return "exited with status " + std::to_string(g_subprocess_get_exit_status(process));
  }
  if (g_subprocess_get_if_signaled(process)) {
    return "killed by signal " + std::to_string(g_subprocess_get_term_sig(process));
  }
  return "ended";
}

struct ExitWatch {
  std::weak_ptr<int> alive;
  WindowHost* host;
  std::uint64_t generation;
};

}  // namespace

std::string reply_line(std::uint64_t window_id, OrderedJson reply, std::size_t max_bytes) {
  const OrderedJson id = reply.value("id", OrderedJson());
  OrderedJson message = OrderedJson::object();
  message["reply"] = window_id;
  message["message"] = std::move(reply);
  std::string line = to_compact(message);
  if (line.size() <= max_bytes) return line;
  log_error("Windows", "Refused an answer of " + std::to_string(line.size()) + " bytes for a window");
  message["message"] = OrderedJson{{"id", id}, {"ok", false}, {"error", std::string(kAnswerTooLarge)}};
  return to_compact(message);
}

Result<std::filesystem::path> find_windows_program() {
  const auto candidates = platform::helper_program_candidates(kWindowsProgram);
  for (const auto& candidate : candidates) {
    if (platform::is_executable_file(candidate)) return candidate;
  }
  std::string text = std::string(kWindowsProgram) + " not found. Searched:";
  for (const auto& candidate : candidates) text += "\n  " + candidate.string();
  return fail(text);
}

WindowHost::WindowHost(Result<std::filesystem::path> program, WindowHostServices services, WindowHostTimes times)
    : program_(std::move(program)), services_(std::move(services)), times_(times), endings_(times.exit_grace) {}

WindowHost::~WindowHost() { end(); }

Result<void> WindowHost::start() {
  if (!program_) return fail(program_.error());
  if (failed_starts_ > 0 && std::chrono::steady_clock::now() < next_start_) return fail(failure_);
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return fail(std::string("Could not start the windows: ") + std::strerror(errno));
  }
  auto launcher = adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
  // The launcher closes the child's end here once it is gone.
  g_subprocess_launcher_take_fd(launcher.get(), ends[1], kWindowsChannelFd);
  GError* raw_error = nullptr;
  process_ = adopt(g_subprocess_launcher_spawn(launcher.get(), &raw_error, program_->c_str(), nullptr));
  if (!process_) {
    GErrorPtr error(raw_error);
    ::close(ends[0]);
    return fail(std::string("Could not start the windows: ") + (error ? error->message : ""));
  }
  ++generation_;
  // A process that has already ended has no identifier: there is nothing
  // left to end, and its exit is still reported below.
  if (const char* identifier = g_subprocess_get_identifier(process_.get())) {
    auto watched = ProcessHandle::open(std::atoi(identifier));
    if (watched) {
      process_handle_.emplace(std::move(*watched));
    } else {
      log_error("Windows", watched.error());
    }
  }
  g_subprocess_wait_check_async(
      process_.get(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ExitWatch> held(static_cast<ExitWatch*>(data));
        GError* raw_error = nullptr;
        if (!g_subprocess_wait_check_finish(G_SUBPROCESS(source), result, &raw_error)) {
          GErrorPtr error(raw_error);
          log_error("Windows", std::string("The windows' process ended: ") + (error ? error->message : ""));
        }
        if (held->alive.lock()) held->host->on_exited(held->generation, exit_status(G_SUBPROCESS(source)));
      },
      new ExitWatch{alive_, this, generation_});

  auto adopted = HostChannel::adopt_socket(
      ends[0], json_objects([this](Json message) { handle(std::move(message)); }), [this] { on_closed(); },
      {.max_line_bytes = kMaxCallLineBytes, .parse_on_own_thread = true});
  if (!adopted) {
    g_subprocess_force_exit(process_.get());
    process_.reset();
    process_handle_.reset();
    return adopted.take_error();
  }
  channel_ = std::shared_ptr<HostChannel>(std::move(*adopted));
  replies_ = std::make_shared<ReplyRoom>(kMaxWaitingReplyBytes);
  handled_ = 0;
  exit_status_.reset();
  for (const auto& message : kept_) channel_->send(message);
  return {};
}

void WindowHost::retire() {
  if (replies_) replies_->close();
  replies_.reset();
  channel_.reset();
  process_.reset();
  if (process_handle_) endings_.end(std::move(*process_handle_), "windows' process");
  process_handle_.reset();
}

// The line to the process closed: it ended, or is ending. What it did with
// the requests it had not handled yet is known once it has exited too.
void WindowHost::on_closed() {
  Ended ended{.generation = generation_,
              .unhandled = std::exchange(unhandled_, {}),
              .handled = handled_,
              .status = std::exchange(exit_status_, std::nullopt)};
  retire();
  if (ended.status) {
    settle(std::move(ended));
  } else {
    ended_.push_back(std::move(ended));
  }
}

// The line is read to its end first: what the process said before it
// died (the requests it handled) decides what becomes of the others.
void WindowHost::on_exited(std::uint64_t generation, const std::string& status) {
  if (generation == generation_ && channel_) {
    exit_status_ = status;
    return;
  }
  const auto found =
      std::find_if(ended_.begin(), ended_.end(), [&](const Ended& ended) { return ended.generation == generation; });
  if (found == ended_.end()) return;
  Ended ended = std::move(*found);
  ended_.erase(found);
  ended.status = status;
  settle(std::move(ended));
}

// A process that had handled requests and died as a window was asked for
// must not swallow the request: it goes once more to a new process. One
// that ended before it handled any could not start: the request fails, and
// the next start waits a while.
void WindowHost::settle(Ended ended) {
  if (ended.unhandled.empty()) return;
  if (ended.handled == 0) {
    failure_ = "Could not start the windows: " + std::string(kWindowsProgram) + " " + *ended.status +
               " before it opened a window";
    ++failed_starts_;
    const auto back_off = std::min<std::chrono::milliseconds>(
        times_.start_back_off * (1u << std::min(failed_starts_ - 1, 10u)), kMaxStartBackOff);
    next_start_ = std::chrono::steady_clock::now() + back_off;
    if (services_.failed) services_.failed(failure_);
    return;
  }
  for (auto& request : ended.unhandled) {
    if (request.resent) continue;
    request.resent = true;
    if (auto sent = send_open(std::move(request)); !sent) log_error("Windows", sent.error());
  }
}

Result<void> WindowHost::open(const WindowRequest& request, const WindowContext& context) {
  return send_open({.message = {{"open", request.label},
                                {"url", request.url},
                                {"theme", theme_name(context.theme)},
                                {"user_time", context.user_time},
                                {"startup_id", context.startup_id}}});
}

Result<void> WindowHost::send_open(OpenRequest request) {
  if (!channel_) {
    if (auto started = start(); !started) return started;
  }
  stop_lingering();
  channel_->send(request.message);
  unhandled_.push_back(std::move(request));
  return {};
}

void WindowHost::close(const std::string& label) {
  if (channel_) channel_->send({{"close", label}});
}

void WindowHost::emit(const std::string& event, const OrderedJson& payload) {
  if (channel_) channel_->send({{"event", event}, {"payload", payload}});
}

void WindowHost::keep_for_main_windows(const std::string& event, const OrderedJson& payload) {
  OrderedJson message{{"keep", event}, {"payload", payload}};
  if (channel_) channel_->send(message);
  kept_.push_back(std::move(message));
}

void WindowHost::end() {
  stop_lingering();
  unhandled_.clear();
  // The process ends once it sees its line closed.
  retire();
}

bool WindowHost::wait_for_ended(Deadline deadline) { return endings_.wait_until(deadline); }

std::optional<int> WindowHost::process_id() const {
  const char* id = process_ ? g_subprocess_get_identifier(process_.get()) : nullptr;
  if (!id) return std::nullopt;
  return std::atoi(id);
}

void WindowHost::handle(Json message) {
  if (message.contains("call")) {
    answer(std::move(message));
  } else if (message.contains("windows")) {
    note_windows(count_field(message, "windows"), count_field(message, "handled"));
  } else if (message.contains("relaunch")) {
    services_.relaunch();
  } else if (message.contains("open_login_page")) {
    services_.open_login_page();
  } else if (message.contains("copy_text")) {
    own_clipboard_text(text_field(message, "copy_text"));
  } else {
    log_error("Windows", "Dropped a message of the windows' process that names nothing known");
  }
}

// The reply is built where the command ran, waits there for room, and
// reaches the main thread as a finished line: the main thread only queues
// it. A reply that comes after its process has gone finds the line
// expired: the windows it asked for are gone.
void WindowHost::answer(Json message) {
  const auto window = message.find("window");
  if (window == message.end() || !window->is_number_unsigned()) return;
  const std::uint64_t window_id = window->get<std::uint64_t>();
  std::weak_ptr<HostChannel> line = channel_;
  std::shared_ptr<ReplyRoom> room = replies_;
  Json call = std::move(message["call"]);
  message = Json();
  services_.answer(std::move(call), [line, room, window_id](OrderedJson reply) {
    std::string text = reply_line(window_id, std::move(reply));
    const std::size_t size = text.size();
    if (!room->enter(size)) return;
    run_on_main([line, room, size, text = std::move(text)]() mutable {
      const auto written = [room, size] {
        room->leave(size);
        if (size >= kTrimAfterBytes) give_back_freed_memory();
      };
      if (auto open = line.lock()) {
        open->send_text(std::move(text), written);
      } else {
        written();
      }
    });
  });
}

void WindowHost::note_windows(std::uint64_t open, std::uint64_t handled) {
  if (handled > 0) failed_starts_ = 0;
  for (; handled_ < handled && !unhandled_.empty(); ++handled_) unhandled_.pop_front();
  // A request on its way counts as an open window.
  if (open > 0 || !unhandled_.empty()) {
    stop_lingering();
    return;
  }
  if (!linger_source_) linger();
}

void WindowHost::stop_lingering() {
  if (linger_source_) g_source_remove(linger_source_);
  linger_source_ = 0;
}

void WindowHost::linger() {
  linger_source_ = g_timeout_add_once(
      static_cast<guint>(times_.linger.count()),
      [](gpointer data) {
        auto* host = static_cast<WindowHost*>(data);
        host->linger_source_ = 0;
        host->end();
      },
      this);
}

}  // namespace velmarin::shell
