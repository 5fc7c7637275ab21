#include "shell/windows_process.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "core/constants.h"
#include "core/log.h"
#include "shell/bridge.h"
#include "shell/display.h"
#include "shell/gobject.h"
#include "shell/host_channel.h"
#include "shell/startup_notification.h"
#include "shell/web_views.h"
#include "shell/windows.h"

namespace velmarin::shell {
namespace {

constexpr int kUsageStatus = 2;

// The small windows the tray and the shortcuts open, by label.
std::optional<WindowLayout> small_window(std::string_view label) {
  for (WindowLayout layout : {quick_capture_layout(), ask_layout(), settings_layout()}) {
    if (layout.label == label) return layout;
  }
  return std::nullopt;
}

class WindowsProcess {
 public:
  explicit WindowsProcess(AssetTable assets)
      : app_(adopt(gtk_application_new(std::string(kAppIdentifier).c_str(), G_APPLICATION_NON_UNIQUE))),
        views_(
            std::move(assets), [this](WebKitWebView* view, std::string text) { bridge_.receive(view, text); },
            open_with_system_handler),
        windows_(views_),
        bridge_(windows_, services()) {
    windows_.set_theme_source([this] { return theme_; });
    windows_.on_destroyed([this](const std::string&) {
      if (windows_.all().empty()) hand_over_clipboard();
      report();
    });
  }

  int run() {
    g_signal_connect(app_.get(), "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
    char program[] = "velmarin-windows";
    char* argv[] = {program, nullptr};
    return g_application_run(G_APPLICATION(app_.get()), 1, argv);
  }

 private:
  ShellServices services() {
    return {
        .relaunch =
            [this] {
              send({{"relaunch", true}});
            },
        .open_external = open_with_system_handler,
        .open_login_page =
            [this] {
              send({{"open_login_page", true}});
            },
        .answer =
            [this](std::uint64_t window_id, const std::string& text) {
              if (channel_) channel_->send_text(call_line(text, window_id));
            },
    };
  }

  static void on_startup(GApplication* application, gpointer data) {
    auto* self = static_cast<WindowsProcess*>(data);
    // Windows come and go; the desktop decides when this process ends.
    g_application_hold(application);
    self->windows_.set_application(self->app_.get());
    auto channel = HostChannel::adopt_socket(
        kWindowsChannelFd, ordered_json_objects([self](OrderedJson message) { self->handle(message); }),
        [application] { g_application_quit(application); }, {.max_line_bytes = kMaxDesktopLineBytes});
    if (!channel) {
      std::fprintf(stderr, "velmarin-windows is started by velmarin-desktop (%s)\n", channel.error().c_str());
      std::_Exit(kUsageStatus);
    }
    self->channel_ = std::move(*channel);
  }

  void send(const OrderedJson& message) {
    if (channel_) channel_->send(message);
  }

  // Text copied in a page with the keys or the menu belongs to this
  // process, and an X selection dies with its owner: the desktop, which
  // lives all session, takes it over while this process still runs.
  void hand_over_clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !gdk_selection_owner_get_for_display(display, GDK_SELECTION_CLIPBOARD)) return;
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer self) {
          if (text) static_cast<WindowsProcess*>(self)->send({{"copy_text", text}});
        },
        this);
  }

  void report() { send({{"windows", windows_.all().size()}, {"handled", handled_}}); }

  void handle(const OrderedJson& message) {
    if (message.contains("open")) {
      open(message);
    } else if (message.contains("close")) {
      windows_.close(text_field(message, "close"));
    } else if (message.contains("event")) {
      bridge_.emit_to_pages(text_field(message, "event"), message.value("payload", OrderedJson()));
    } else if (message.contains("keep")) {
      bridge_.keep_for_main_windows(text_field(message, "keep"), message.value("payload", OrderedJson()));
    } else if (message.contains("reply")) {
      bridge_.send(count_field(message, "reply"), message.value("message", OrderedJson()));
    } else {
      log_error("Windows", "Dropped a message of the desktop that names nothing known");
    }
  }

  void open(const OrderedJson& message) {
    const std::string label = text_field(message, "open");
    const std::string url = text_field(message, "url");
    theme_ = theme_named(text_field(message, "theme"));
    windows_.set_user_time(static_cast<guint32>(count_field(message, "user_time")));
    windows_.set_startup_id(text_field(message, "startup_id"));
    if (label == kMainLabel) {
      windows_.create_main_window();
    } else if (label == kAmbientLabel) {
      windows_.create_ambient_popup(url);
    } else if (label == kMeetingIndicatorLabel) {
      windows_.open_meeting_indicator();
    } else if (label == kMeetingResultLabel) {
      windows_.create_meeting_result_window(url);
    } else if (auto layout = small_window(label)) {
      windows_.create_window(*layout);
    } else {
      log_error("Windows", "No window is called " + label);
    }
    // A launch whose window could not be opened: its launcher waits no longer.
    end_startup_sequence(windows_.take_startup_id());
    ++handled_;
    report();
  }

  GObjectPtr<GtkApplication> app_;
  WebViews views_;
  Windows windows_;
  Bridge bridge_;
  std::unique_ptr<HostChannel> channel_;
  Theme theme_ = Theme::light;
  std::uint64_t handled_ = 0;
};

}  // namespace

int run_windows_process(AssetTable assets) {
  // The line is this process's alone: the web engine's processes, and any
  // program it starts, must not inherit it.
  if (const int flags = ::fcntl(kWindowsChannelFd, F_GETFD); flags >= 0) {
    ::fcntl(kWindowsChannelFd, F_SETFD, flags | FD_CLOEXEC);
  }
  open_display_without_gl();
  WindowsProcess process(std::move(assets));
  process.run();
  // The windows and the web engine are left to the end of the process:
  // tearing them down would only delay it.
  std::_Exit(0);
}

}  // namespace velmarin::shell
