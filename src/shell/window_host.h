#pragma once
// The desktop's side of its windows' process (velmarin-windows): every
// window, with the web engine and its graphics stack, lives in that
// process, so the tray alone never loads them and the memory they took
// goes back to the system when it ends. It is started for the first
// window, and ended once no window has been open for kWindowsLinger: a
// window asked for within that time opens at once, with a web process
// already warm.
//
// Main thread only, apart from the reply functions handed to `answer`,
// which build each reply's line on the thread that answered.

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "core/json.h"
#include "core/result.h"
#include "shell/child_ending.h"
#include "shell/gobject.h"
#include "shell/host_channel.h"
#include "shell/reply_room.h"
#include "shell/window_layouts.h"

namespace velmarin::shell {

inline constexpr std::chrono::seconds kWindowsLinger{30};
inline constexpr std::string_view kWindowsProgram = "velmarin-windows";
// How long a windows' process has to end once its line has closed, before
// it is asked to (SIGTERM), and again before it is killed.
inline constexpr std::chrono::seconds kWindowsExitGrace{2};
// After a windows' process ended before it handled a request, none starts
// for this long, doubled for each such start in a row up to
// kMaxStartBackOff: a program that cannot start is not started again and
// again.
inline constexpr std::chrono::seconds kStartBackOff{2};
inline constexpr std::chrono::seconds kMaxStartBackOff{64};
// The replies built and waiting for the line, at most (ReplyRoom).
inline constexpr std::size_t kMaxWaitingReplyBytes = std::size_t{256} << 20;
// The error a page gets for an answer longer than the windows take.
inline constexpr std::string_view kAnswerTooLarge = "The answer is too large to show";

// How a window asked for now opens.
struct WindowContext {
  Theme theme = Theme::light;
  // The asking key press's or click's time; 0 when there was none.
  std::uint32_t user_time = 0;
  // A launcher's startup notification id, when this request is its launch.
  std::string startup_id;
};

struct WindowHostServices {
  // Answers a page's message the windows do not answer themselves, parsed;
  // `deliver` takes the reply on any thread.
  std::function<void(Json message, std::function<void(OrderedJson reply)> deliver)> answer;
  std::function<void()> relaunch;
  std::function<void()> open_login_page;
  // A window asked for did not open because its process ended before it
  // handled the request (the reason, as open() gives its own).
  std::function<void(const std::string& reason)> failed;
};

struct WindowHostTimes {
  // How long the process outlives its last window.
  std::chrono::milliseconds linger = kWindowsLinger;
  std::chrono::milliseconds exit_grace = kWindowsExitGrace;
  std::chrono::milliseconds start_back_off = kStartBackOff;
};

class WindowHost {
 public:
  // `program`: the windows' program, or why there is none (then every
  // window asked for fails with that reason).
  WindowHost(Result<std::filesystem::path> program, WindowHostServices services, WindowHostTimes times = {});
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Opens or raises the window `request` names (its label; the address for
  // the popups that carry one), starting the windows' process when none runs.
  Result<void> open(const WindowRequest& request, const WindowContext& context);
  void close(const std::string& label);
  // Sends an event to every page; none when no window is open.
  void emit(const std::string& event, const OrderedJson& payload);
  // An event every main window gets once its page is ready, in every
  // windows' process from now on.
  void keep_for_main_windows(const std::string& event, const OrderedJson& payload);
  // Ends the windows' process and its windows now: its line closes, and a
  // process that does not end with it is made to.
  void end();
  // True once every process ended so far is gone; false when `deadline`
  // passes first.
  bool wait_for_ended(Deadline deadline);

  // The windows' process, while one runs.
  std::optional<int> process_id() const;

 private:
  // A window request, kept until the process says it has handled it.
  struct OpenRequest {
    OrderedJson message;
    bool resent = false;
  };
  // A process whose line has closed, until it has exited: the requests it
  // had not handled, how many it had, and how it ended.
  struct Ended {
    std::uint64_t generation = 0;
    std::deque<OpenRequest> unhandled;
    std::uint64_t handled = 0;
    std::optional<std::string> status;
  };

  Result<void> start();
  void on_closed();
  // Closes the current process's line and sees the process to its end.
  void retire();
  void on_exited(std::uint64_t generation, const std::string& status);
  // Fails or resends the requests an ended process had not handled.
  void settle(Ended ended);
  Result<void> send_open(OpenRequest request);
  void handle(Json message);
  void answer(Json message);
  // The windows' process's count of open windows, after it had handled
  // `handled` open requests.
  void note_windows(std::uint64_t open, std::uint64_t handled);
  // Ends the process once `linger_` has passed with no window open.
  void linger();
  void stop_lingering();

  Result<std::filesystem::path> program_;
  WindowHostServices services_;
  WindowHostTimes times_;
  std::vector<OrderedJson> kept_;
  std::shared_ptr<HostChannel> channel_;
  GObjectPtr<GSubprocess> process_;
  std::optional<ProcessHandle> process_handle_;
  std::shared_ptr<ReplyRoom> replies_;
  // Counts the processes started, so that each one's exit finds its own.
  std::uint64_t generation_ = 0;
  // The current process's requests not yet handled, oldest first, and how
  // many it has handled.
  std::deque<OpenRequest> unhandled_;
  std::uint64_t handled_ = 0;
  std::vector<Ended> ended_;
  // How the current process ended, when it did before its line closed.
  std::optional<std::string> exit_status_;
  // Starts in a row that ended before handling a request, the last one's
  // reason, and when the next start may be.
  unsigned failed_starts_ = 0;
  std::string failure_;
  std::chrono::steady_clock::time_point next_start_{};
  guint linger_source_ = 0;
  ChildEndings endings_;
  // Exit callbacks that come after this host has gone find this expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The line that carries a page's reply to the window `window_id`; the
// error kAnswerTooLarge instead when it would be longer than `max_bytes`.
std::string reply_line(std::uint64_t window_id, OrderedJson reply, std::size_t max_bytes = kMaxDesktopLineBytes);

// The windows' program of this installation: beside the running program or
// in its libexec folder.
Result<std::filesystem::path> find_windows_program();

}  // namespace velmarin::shell
