#include "shell/window_host.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/log.h"
#include "platform/platform.h"
#include "shell/clipboard.h"
#include "shell/main_thread.h"

namespace velmarin::shell {

Result<std::filesystem::path> find_windows_program() {
  const auto candidates = platform::helper_program_candidates(kWindowsProgram);
  for (const auto& candidate : candidates) {
    if (platform::is_executable_file(candidate)) return candidate;
  }
  std::string text = std::string(kWindowsProgram) + " not found. Searched:";
  for (const auto& candidate : candidates) text += "\n  " + candidate.string();
  return fail(text);
}

WindowHost::WindowHost(std::filesystem::path program, WindowHostServices services, std::chrono::milliseconds linger)
    : program_(std::move(program)), services_(std::move(services)), linger_(linger) {}

WindowHost::~WindowHost() { end(); }

Result<void> WindowHost::start() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return fail(std::string("Could not start the windows: ") + std::strerror(errno));
  }
  auto launcher = adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
  // The launcher closes the child's end here once it is gone.
  g_subprocess_launcher_take_fd(launcher.get(), ends[1], kWindowsChannelFd);
  GError* raw_error = nullptr;
  process_ = adopt(g_subprocess_launcher_spawn(launcher.get(), &raw_error, program_.c_str(), nullptr));
  if (!process_) {
    GErrorPtr error(raw_error);
    ::close(ends[0]);
    return fail(std::string("Could not start the windows: ") + (error ? error->message : ""));
  }
  g_subprocess_wait_check_async(process_.get(), nullptr, on_exit, nullptr);

  auto adopted = HostChannel::adopt_socket(
      ends[0], [this](const OrderedJson& message) { handle(message); }, [this] { on_closed(); });
  if (!adopted) {
    g_subprocess_force_exit(process_.get());
    process_.reset();
    return adopted.take_error();
  }
  channel_ = std::shared_ptr<HostChannel>(std::move(*adopted));
  handled_ = 0;
  for (const auto& message : kept_) channel_->send(message);
  return {};
}

// The process ended, or the line to it broke: its windows are gone. The
// requests it had not handled yet go to a new process, once: a process
// that died as a window was asked for must not swallow the request.
void WindowHost::on_closed() {
  auto lost = std::exchange(unhandled_, {});
  channel_.reset();
  process_.reset();
  for (auto& request : lost) {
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
  channel_.reset();
  process_.reset();
}

std::optional<int> WindowHost::process_id() const {
  const char* id = process_ ? g_subprocess_get_identifier(process_.get()) : nullptr;
  if (!id) return std::nullopt;
  return std::atoi(id);
}

void WindowHost::handle(const OrderedJson& message) {
  if (message.contains("call")) {
    const auto window = message.find("window");
    if (window == message.end() || !window->is_number_unsigned()) return;
    std::weak_ptr<HostChannel> line = channel_;
    services_.answer(text_field(message, "call"), [line, window_id = window->get<std::uint64_t>()](OrderedJson reply) {
      // A reply that arrives after its process has gone finds
      // the line expired: the windows it asked for are gone.
      run_on_main([line, window_id, reply = std::move(reply)] {
        if (auto open = line.lock()) open->send({{"reply", window_id}, {"message", reply}});
      });
    });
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

void WindowHost::note_windows(std::uint64_t open, std::uint64_t handled) {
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
      static_cast<guint>(linger_.count()),
      [](gpointer data) {
        auto* host = static_cast<WindowHost*>(data);
        host->linger_source_ = 0;
        host->end();
      },
      this);
}

void WindowHost::on_exit(GObject* source, GAsyncResult* result, gpointer) {
  GError* raw_error = nullptr;
  if (!g_subprocess_wait_check_finish(G_SUBPROCESS(source), result, &raw_error)) {
    GErrorPtr error(raw_error);
    log_error("Windows", std::string("The windows' process ended: ") + (error ? error->message : ""));
  }
}

}  // namespace velmarin::shell
