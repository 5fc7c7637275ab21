#pragma once
// The desktop's side of its windows' process (velmarin-windows): every
// window, with the web engine and its graphics stack, lives in that
// process, so the tray alone never loads them and the memory they took
// goes back to the system when it ends. It is started for the first
// window, and ended once no window has been open for kWindowsLinger: a
// window asked for within that time opens at once, with a web process
// already warm.
//
// Main thread only, apart from the reply functions handed to `answer`.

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
#include "shell/gobject.h"
#include "shell/host_channel.h"
#include "shell/window_layouts.h"

namespace velmarin::shell {

inline constexpr std::chrono::seconds kWindowsLinger{30};
inline constexpr std::string_view kWindowsProgram = "velmarin-windows";

// How a window asked for now opens.
struct WindowContext {
  Theme theme = Theme::light;
  // The asking key press's or click's time; 0 when there was none.
  std::uint32_t user_time = 0;
  // A launcher's startup notification id, when this request is its launch.
  std::string startup_id;
};

struct WindowHostServices {
  // Answers a page's message the windows do not answer themselves;
  // `deliver` takes the reply on any thread.
  std::function<void(const std::string& text, std::function<void(OrderedJson reply)> deliver)> answer;
  std::function<void()> relaunch;
  std::function<void()> open_login_page;
};

class WindowHost {
 public:
  // `linger`: how long the process outlives its last window.
  WindowHost(std::filesystem::path program, WindowHostServices services,
             std::chrono::milliseconds linger = kWindowsLinger);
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
  // Ends the windows' process and its windows now.
  void end();

  // The windows' process, while one runs.
  std::optional<int> process_id() const;

 private:
  // A window request, kept until the process says it has handled it.
  struct OpenRequest {
    OrderedJson message;
    bool resent = false;
  };

  Result<void> start();
  void on_closed();
  Result<void> send_open(OpenRequest request);
  void handle(const OrderedJson& message);
  // The windows' process's count of open windows, after it had handled
  // `handled` open requests.
  void note_windows(std::uint64_t open, std::uint64_t handled);
  // Ends the process once `linger_` has passed with no window open.
  void linger();
  void stop_lingering();
  static void on_exit(GObject* source, GAsyncResult* result, gpointer data);

  std::filesystem::path program_;
  WindowHostServices services_;
  std::chrono::milliseconds linger_;
  std::vector<OrderedJson> kept_;
  std::shared_ptr<HostChannel> channel_;
  GObjectPtr<GSubprocess> process_;
  // The current process's requests not yet handled, oldest first, and how
  // many it has handled.
  std::deque<OpenRequest> unhandled_;
  std::uint64_t handled_ = 0;
  guint linger_source_ = 0;
};

// The windows' program of this installation: beside the running program or
// in its libexec folder.
Result<std::filesystem::path> find_windows_program();

}  // namespace velmarin::shell
