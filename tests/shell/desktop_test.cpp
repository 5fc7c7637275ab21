// velmarin-desktop as a process: on its own Xvfb with openbox, on the
// session bus dbus-run-session gives the test, with the tests' own tray
// watcher and python3-dbusmock's notification daemon. Nothing leaves the
// machine: the service, the model hub and the update feed are on loopback.

#include <gtest/gtest.h>
#include <httplib.h>
// After the test framework, whose names the X11 macros would replace.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/constants.h"
#include "db/database.h"
#include "session_bus.h"
#include "support/fixtures.h"
#include "support/loopback_http_server.h"
#include "support/loopback_listener.h"
#include "support/processes.h"
#include "support/pulse_server.h"
#include "support/x_server.h"
#include "x11/display.h"
#include "x11/selection.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;
using namespace velmarin::shell::testing;
namespace fs = std::filesystem;
using velmarin::testing::Child;
using velmarin::testing::EnvironmentChanges;

constexpr auto kStartLimit = 120s;  // a safety net for a loaded machine

std::string desktop_program() { return std::string(VELMARIN_DESKTOP_PATH); }

// A program as the user runs it (velmarin-desktop, a mock service): the
// test's environment with `environment` on top, both outputs appended to
// `log`.
Child start_logged(const std::vector<std::string>& argv, const EnvironmentChanges& environment, const fs::path& log) {
  return Child(argv, {.environment = environment, .output_file = log});
}

// The whole text of a file, empty when it does not exist.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The service's share route and the update feed on loopback.
class FakeService {
 public:
  FakeService() {
    server_.http.Get(R"(/api/updater/linux/x86_64/(.*))", [this](const httplib::Request& request,
                                                                 httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        asked_versions_.push_back(request.matches[1]);
      }
      response.set_content(R"({"version":"99.0.0","notes":"Fixes","url":"http://127.0.0.1:9/p","signature":"c2ln"})",
                           "application/json");
    });
    server_.http.Get(
        R"(/api/tray/proxy/share/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
          const std::string token = request.matches[1];
          if (token.starts_with("held")) {
            // Answered only once the test lets the held shares go.
            std::unique_lock lock(mutex_);
            ++held_asked_;
            released_.wait(lock, [this] { return held_released_; });
          }
          response.set_content(R"({"title":"Shared )" + token + R"(","record_type":"note"})", "application/json");
        });
    server_.start();
  }
  ~FakeService() {
    release_held_shares();
    server_.stop();
  }
  std::string url() const { return server_.url(); }
  // The running versions the update checks named, in order.
  std::vector<std::string> asked_versions() {
    std::lock_guard lock(mutex_);
    return asked_versions_;
  }
  // The requests for shares whose token starts with "held".
  int held_shares_asked() {
    std::lock_guard lock(mutex_);
    return held_asked_;
  }
  void release_held_shares() {
    {
      std::lock_guard lock(mutex_);
      held_released_ = true;
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  int held_asked_ = 0;
  bool held_released_ = false;
  std::vector<std::string> asked_versions_;
  velmarin::testing::LoopbackHttpServer server_;
};

// A service of python3-dbusmock, from one of its templates or a template
// file; every call it answers is logged to a file.
class MockService {
 public:
  MockService(const fs::path& log, const std::string& template_name, const std::string& bus_name,
              const std::string& parameters = "{}")
      : log_(log),
        process_(start_logged({"/usr/bin/python3", "-m", "dbusmock", "--session", "--template", template_name, "-p",
                               parameters, "-l", log.string()},
                              {}, log.string() + ".out")) {
    if (!pump_bus_until([&] { return name_has_owner(bus_name); })) {
      throw std::runtime_error("the mock service " + bus_name + " did not start");
    }
  }
  ~MockService() {
    process_.signal(SIGTERM);
    process_.wait(30s);
  }
  std::string log() const { return read_file(log_); }
  bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }

 private:
  fs::path log_;
  Child process_;
};

// python3-dbusmock's notification daemon.
class NotificationDaemon : public MockService {
 public:
  explicit NotificationDaemon(const fs::path& log)
      : MockService(log, "notification_daemon", "org.freedesktop.Notifications") {}
  // Whether a notification with this title and body was shown.
  bool shown(const std::string& title, const std::string& body) const {
    return logged("\"" + title + "\" \"" + body + "\"");
  }
};

// The session manager of session_manager.py.
class SessionManager : public MockService {
 public:
  explicit SessionManager(const fs::path& log)
      : MockService(log, VELMARIN_SESSION_MANAGER_TEMPLATE, "org.gnome.SessionManager") {}
};

// A desktop portal that offers GlobalShortcuts (global_shortcuts_portal.py):
// it grants every shortcut, or refuses them all.
class ShortcutsPortal : public MockService {
 public:
  ShortcutsPortal(const fs::path& log, bool refuse)
      : MockService(log, VELMARIN_SHORTCUTS_PORTAL_TEMPLATE, "org.freedesktop.portal.Desktop",
                    refuse ? R"({"refuse": true})" : "{}") {}
  // Presses the bound shortcut `id`, as the desktop reports a key press.
  static void press(const std::string& id) {
    velmarin::testing::run_program(
        {"gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
         "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.DBus.Mock.Press", id},
        {});
  }
};

// The startup notification messages (_NET_STARTUP_INFO) sent on an X
// server, as a launcher's busy feedback listens for them: "new:" when a
// launch begins, "remove:" when the launched program has handled it. Each
// comes from a window of its sender, whose X client tells who sent it.
class StartupMessages {
 public:
  explicit StartupMessages(const std::string& display_name) : x_(XOpenDisplay(display_name.c_str())) {
    if (!x_) throw std::runtime_error("cannot open " + display_name);
    begin_ = XInternAtom(x_, "_NET_STARTUP_INFO_BEGIN", False);
    more_ = XInternAtom(x_, "_NET_STARTUP_INFO", False);
    XSelectInput(x_, DefaultRootWindow(x_), PropertyChangeMask);
    XSync(x_, False);
  }
  ~StartupMessages() { XCloseDisplay(x_); }
  StartupMessages(const StartupMessages&) = delete;
  StartupMessages& operator=(const StartupMessages&) = delete;

  // The ids of the messages of `kind` ("new", "remove") so far, in order.
  std::vector<std::string> ids(const std::string& kind) {
    std::vector<std::string> found;
    for (const auto& message : of_kind(kind)) found.push_back(message.id);
    return found;
  }
  // The X client that ended the launch `id`; none while it has not ended.
  std::optional<XID> ended_by(const std::string& id) {
    for (const auto& message : of_kind("remove")) {
      if (message.id == id) return client_of(message.sender);
    }
    return std::nullopt;
  }
  // The X client that made `window`: Xvfb gives each of its (by default
  // 256) clients a block of 2^21 resource ids.
  static XID client_of(Window window) { return window >> 21; }
  bool ended(const std::string& id) { return ended_by(id).has_value(); }

 private:
  struct Message {
    std::string kind;
    std::string id;
    Window sender = 0;
  };

  std::vector<Message> of_kind(const std::string& kind) {
    read();
    std::vector<Message> found;
    for (const auto& message : messages_) {
      if (message.kind == kind) found.push_back(message);
    }
    return found;
  }

  // A message's value: up to a blank, or quoted with backslash escapes.
  static std::string value_at(const std::string& text, std::size_t at) {
    std::string value;
    const bool quoted = at < text.size() && text[at] == '"';
    for (std::size_t i = at + (quoted ? 1 : 0); i < text.size(); ++i) {
      const char c = text[i];
      if (quoted ? c == '"' : c == ' ') break;
      if (c == '\\' && i + 1 < text.size()) {
        value += text[++i];
      } else {
        value += c;
      }
    }
    return value;
  }

  // A message comes in pieces of 20 bytes, from one window, up to a NUL.
  void read() {
    while (XPending(x_)) {
      XEvent event;
      XNextEvent(x_, &event);
      if (event.type != ClientMessage || event.xclient.format != 8) continue;
      const Atom type = event.xclient.message_type;
      if (type != begin_ && type != more_) continue;
      const Window sender = event.xclient.window;
      std::string& text = partial_[sender];
      if (type == begin_) text.clear();
      const std::string piece(event.xclient.data.b, 20);
      const auto end = piece.find('\0');
      text += piece.substr(0, end);
      if (end == std::string::npos) continue;
      const std::string whole = std::exchange(text, "");
      const auto colon = whole.find(':');
      const auto id_at = whole.find(" ID=");
      if (colon == std::string::npos || id_at == std::string::npos) continue;
      messages_.push_back({whole.substr(0, colon), value_at(whole, id_at + 4), sender});
    }
  }

  Display* x_;
  Atom begin_ = 0;
  Atom more_ = 0;
  std::map<Window, std::string> partial_;
  std::vector<Message> messages_;
};

class DesktopTest : public velmarin::testing::SandboxedTest {
 protected:
  static void SetUpTestSuite() {
    server_ = new velmarin::testing::XServer();
    window_manager_ = new velmarin::testing::Child(velmarin::testing::start_window_manager(*server_));
    watcher_ = new TrayWatcher();
  }
  static void TearDownTestSuite() {
    delete watcher_;
    delete window_manager_;
    delete server_;
  }

  void SetUp() override {
    watcher_->forget_items();
    fs::create_directories(sandbox() / ".velmarin");
    auto store = db::Database::open_at(sandbox() / ".velmarin" / "velmarin.db");
    ASSERT_TRUE(store) << store.error();
    ASSERT_TRUE((*store)->set_config("device_id", "7a1f0c7e-0000-4000-8000-000000000001"));
    ASSERT_TRUE((*store)->set_config("server_url", service_.url()));
    store_ = *store;
    fs::create_directories(sandbox() / "data-dirs");
    std::ofstream browser(sandbox() / "browser");
    browser << "#!/bin/sh\necho \"$1\" >> '" << (sandbox() / "opened").string() << "'\n";
    browser.close();
    fs::permissions(sandbox() / "browser", fs::perms::owner_all);
  }

  EnvironmentChanges environment() const {
    EnvironmentChanges env;
    for (const auto& [name, value] : server_->environment()) env[name] = value;
    const std::string closed = "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port());
    env["HOME"] = sandbox().string();
    env["XDG_DATA_HOME"] = (sandbox() / ".local/share").string();
    env["XDG_CONFIG_HOME"] = (sandbox() / ".config").string();
    env["XDG_CACHE_HOME"] = (sandbox() / ".cache").string();
    env["XDG_DATA_DIRS"] = (sandbox() / "data-dirs").string();
    env["NO_AT_BRIDGE"] = "1";
    env["BROWSER"] = (sandbox() / "browser").string();
    env["VELMARIN_MODEL_HUB_URL"] = closed;
    env["VELMARIN_UPDATE_URL"] = service_.url();
    env["VELMARIN_CAPTURE_DIR"] = std::nullopt;
    if (const char* pulse = std::getenv("PULSE_SERVER")) env["PULSE_SERVER"] = pulse;
    return env;
  }

  std::unique_ptr<Child> start(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), desktop_program());
    return std::make_unique<Child>(start_logged(arguments, environment(), log_file()));
  }

  // Starts the desktop and waits until its tray is registered. Without a
  // tray item the rest of a test has nothing to act on, so it ends there.
  std::unique_ptr<Child> start_in_tray() {
    auto desktop = start();
    if (!pump_bus_until([&] { return watcher_->registered_by(desktop->pid()); }, kStartLimit)) {
      throw std::runtime_error("the desktop never registered its tray item; its log:\n" + log());
    }
    return desktop;
  }

  fs::path log_file() const { return sandbox() / "desktop.log"; }
  std::string log() const { return read_file(log_file()); }
  bool log_has(const std::string& line) const { return log().find(line + "\n") != std::string::npos; }
  bool wait_for_log(const std::string& line) {
    return pump_bus_until([&] { return log_has(line); }, kStartLimit);
  }

  // The id of the tray entry with this label.
  int entry(const std::string& label) {
    for (const auto& menu_entry : TrayWatcher::menu(watcher_->items().front())) {
      if (menu_entry.label == label) return menu_entry.id;
    }
    ADD_FAILURE() << "no tray entry " << label;
    return -1;
  }

  // Top-level windows (by title) the window manager lists.
  std::vector<std::string> window_titles() {
    const auto listed =
        velmarin::testing::run_program({"xdotool", "search", "--onlyvisible", "--name", "."}, server_->environment());
    std::vector<std::string> titles;
    std::istringstream ids(listed.out);
    std::string id;
    while (std::getline(ids, id)) {
      const auto name = velmarin::testing::run_program({"xdotool", "getwindowname", id}, server_->environment());
      std::string title = name.out;
      if (!title.empty() && title.back() == '\n') title.pop_back();
      if (!title.empty()) titles.push_back(title);
    }
    return titles;
  }
  bool window_shown(const std::string& title) {
    return pump_bus_until(
        [&] {
          const auto titles = window_titles();
          return std::find(titles.begin(), titles.end(), title) != titles.end();
        },
        kStartLimit);
  }
  std::string window_size(const std::string& title) {
    const auto found = velmarin::testing::run_program(
        {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", "getwindowgeometry", "%@"},
        server_->environment());
    const auto at = found.out.find("Geometry: ");
    return at == std::string::npos ? "" : found.out.substr(at + 10, found.out.find('\n', at) - at - 10);
  }
  // The X window the window manager shows with this title, 0 when none.
  Window window_id(const std::string& title) {
    const auto found = velmarin::testing::run_program(
        {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, server_->environment());
    return std::strtoul(found.out.c_str(), nullptr, 10);
  }
  bool is_active(Window window) {
    const auto active = velmarin::testing::run_program({"xdotool", "getactivewindow"}, server_->environment());
    return window != 0 && std::strtoul(active.out.c_str(), nullptr, 10) == window;
  }
  // Whether the window shows more than one colour: its page is on screen.
  bool painted(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(server_->display(), window, &attributes)) return false;
    return varied(window, attributes.width, attributes.height);
  }
  // Whether the window's top left `width` x `height` shows more than one colour.
  bool varied(Window window, int width, int height) {
    XImage* image = XGetImage(server_->display(), window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return false;
    bool varied = false;
    const unsigned long first = XGetPixel(image, 0, 0);
    for (int y = 0; y < height && !varied; ++y) {
      for (int x_at = 0; x_at < width && !varied; ++x_at) varied = XGetPixel(image, x_at, y) != first;
    }
    XDestroyImage(image);
    return varied;
  }
  // The windows' processes the desktop `parent` runs.
  static std::vector<pid_t> windows_processes(pid_t parent) {
    return velmarin::testing::running_children(parent, "velmarin-window");
  }
  // Asks the window manager to close the window, as its close button does.
  void close_window(Window window) {
    Display* x = server_->display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager: the user asked
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x);
  }
  // Whether the window's pixel at (x, y) is dark: below a quarter of the
  // brightest grey.
  bool dark_at(Window window, int x_at, int y_at) {
    Display* x = server_->display();
    XImage* image = XGetImage(x, window, x_at, y_at, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long colour = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const unsigned long sum = ((colour >> 16) & 0xff) + ((colour >> 8) & 0xff) + (colour & 0xff);
    return sum < 3 * 64;
  }
  // One property of an X window as xprop prints it.
  std::string xprop(Window window, const std::string& property) {
    return velmarin::testing::run_program({"xprop", "-id", std::to_string(window), property}, server_->environment())
        .out;
  }
  void keys(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    velmarin::testing::run_program(argv, server_->environment());
  }

  // After the exit: the recording is a finished WAV file, a raw item and a
  // transcription job.
  void expect_recording_saved() {
    const auto items = store_->get_all_raw_items(10, std::nullopt).value_or({});
    ASSERT_EQ(items.size(), 1u) << log();
    EXPECT_EQ(items[0].source_type, "meeting");
    const auto jobs = store_->get_recent_jobs(10, 0).value_or({});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].job_type, "transcribe");
    const auto meetings = sandbox() / ".local/share/app.velmarin.desktop/meetings";
    std::size_t wav_files = 0;
    for (const auto& file : fs::directory_iterator(meetings)) {
      if (file.path().extension() == ".wav") {
        ++wav_files;
        EXPECT_GT(fs::file_size(file.path()), 44u);
        EXPECT_EQ(read_file(file.path()).substr(0, 4), "RIFF");
      }
    }
    EXPECT_EQ(wav_files, 1u);
  }

  static velmarin::testing::XServer* server_;
  static velmarin::testing::Child* window_manager_;
  static TrayWatcher* watcher_;
  FakeService service_;
  std::shared_ptr<db::Database> store_;
};

velmarin::testing::XServer* DesktopTest::server_ = nullptr;
velmarin::testing::Child* DesktopTest::window_manager_ = nullptr;
TrayWatcher* DesktopTest::watcher_ = nullptr;

TEST_F(DesktopTest, LivesInTheTrayAndQuitsFromIt) {
  auto desktop = start_in_tray();
  EXPECT_TRUE(name_has_owner("app.velmarin.desktop"));
  const auto& item = watcher_->items().front();
  EXPECT_EQ(TrayWatcher::title(item), "Velmarin \u2014 Memory Layer");
  std::vector<std::string> lines;
  for (const auto& menu_entry : TrayWatcher::menu(item))
    lines.push_back(menu_entry.separator ? "---" : menu_entry.label);
  EXPECT_EQ(lines, (std::vector<std::string>{"Open Velmarin  Super+Shift+O", "---", "Quick Capture",
                                             "Save Selection  Super+Shift+S", "Ask AI", "Start Meeting  Super+Shift+M",
                                             "Transcripts", "---", "Settings", "---", "Quit Velmarin"}));
  EXPECT_TRUE(log_has("[Init] Screen Recording permission granted")) << log();
  EXPECT_EQ(log().find("[Init] Generated device_id"), std::string::npos) << "the store had one";
  // The tray alone loads no GL driver (with Mesa's software one, LLVM).
  const std::string mapped = read_file("/proc/" + std::to_string(desktop->pid()) + "/maps");
  EXPECT_EQ(mapped.find("/dri/"), std::string::npos);
  EXPECT_EQ(mapped.find("libLLVM"), std::string::npos);

  TrayWatcher::click(item, entry("Settings"));
  ASSERT_TRUE(window_shown("Settings")) << log();
  EXPECT_EQ(window_size("Settings"), "400x360");
  // Docks, task switchers and the desktop entry's StartupWMClass find the
  // application by its id; the window carries the app's icon.
  const Window settings = window_id("Settings");
  EXPECT_EQ(xprop(settings, "WM_CLASS"), "WM_CLASS(STRING) = \"app.velmarin.desktop\", \"app.velmarin.desktop\"\n");
  EXPECT_EQ(xprop(settings, "_GTK_APPLICATION_ID"), "_GTK_APPLICATION_ID(UTF8_STRING) = \"app.velmarin.desktop\"\n");
  const std::string icon = xprop(settings, "_NET_WM_ICON");
  for (const char* size : {"16 x 16", "32 x 32", "48 x 48", "64 x 64", "128 x 128"}) {
    EXPECT_NE(icon.find(std::string("Icon (") + size + "):"), std::string::npos) << size;
  }

  TrayWatcher::click(item, entry("Quit Velmarin"));
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
}

// The windows live in a process of their own, which the desktop starts for
// a window and which ends once the last one has been closed for a while,
// or when it dies; the desktop's own process never loads the web engine.
TEST_F(DesktopTest, TheWindowsComeAndGoWithAProcessOfTheirOwn) {
  ASSERT_TRUE(store_->set_config("theme", "dark"));
  auto desktop = start_in_tray();
  const auto item = watcher_->items().front();
  EXPECT_TRUE(windows_processes(desktop->pid()).empty());

  TrayWatcher::click(item, entry("Settings"));
  ASSERT_TRUE(window_shown("Settings")) << log();
  const auto windows = windows_processes(desktop->pid());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(xprop(window_id("Settings"), "_NET_WM_PID"),
            "_NET_WM_PID(CARDINAL) = " + std::to_string(windows[0]) + "\n");
  // Its view keeps its white panel in the stored dark theme, from the
  // first frame on.
  EXPECT_FALSE(dark_at(window_id("Settings"), 20, 20));
  const std::string mapped = read_file("/proc/" + std::to_string(desktop->pid()) + "/maps");
  EXPECT_EQ(mapped.find("libwebkit2gtk"), std::string::npos);
  EXPECT_EQ(mapped.find("libLLVM"), std::string::npos);

  close_window(window_id("Settings"));
  ASSERT_TRUE(pump_bus_until([&] { return window_titles().empty(); }, kStartLimit)) << log();
  ASSERT_TRUE(pump_bus_until([&] { return windows_processes(desktop->pid()).empty(); }, kStartLimit)) << log();

  TrayWatcher::click(item, entry("Settings"));
  ASSERT_TRUE(window_shown("Settings")) << log();
  const auto again = windows_processes(desktop->pid());
  ASSERT_EQ(again.size(), 1u);
  ::kill(again[0], SIGKILL);
  ASSERT_TRUE(wait_for_log("[Windows] The windows' process ended: Child process killed by signal 9")) << log();
  TrayWatcher::click(item, entry("Settings"));
  ASSERT_TRUE(window_shown("Settings")) << log();
  EXPECT_EQ(windows_processes(desktop->pid()).size(), 1u);

  TrayWatcher::click(item, entry("Quit Velmarin"));
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
  EXPECT_TRUE(windows_processes(desktop->pid()).empty());
}

// Without its windows' program the desktop still starts, lives in the
// tray and takes a later start's action; only the window asked for fails,
// with a notification that says why.
TEST_F(DesktopTest, WithoutItsWindowsProgramOnlyTheWindowsFail) {
  NotificationDaemon notifications(sandbox() / "notifications.log");
  const fs::path program = sandbox() / "alone/velmarin-desktop";
  fs::create_directories(program.parent_path());
  fs::copy_file(VELMARIN_DESKTOP_PATH, program);
  Child desktop = start_logged({program.string()}, environment(), log_file());
  ASSERT_TRUE(pump_bus_until([&] { return watcher_->registered_by(desktop.pid()); }, kStartLimit)) << log();
  EXPECT_TRUE(log_has("[Init] velmarin-windows not found. Searched:")) << log();

  Child second = start_logged({program.string(), "--action", "open"}, environment(), log_file());
  EXPECT_EQ(second.wait(kStartLimit), 0) << log();
  EXPECT_TRUE(pump_bus_until([&] {
    return notifications.logged("\"Velmarin could not open its window\" \"velmarin-windows not found. Searched:");
  })) << notifications.log();
  EXPECT_TRUE(windows_processes(desktop.pid()).empty());

  TrayWatcher::click(watcher_->items().front(), entry("Quit Velmarin"));
  EXPECT_EQ(desktop.wait(kStartLimit), 0) << log();
}

// The tray's icon lives where it can: the data folder, else the session's
// runtime folder, else the installed icon theme; GNOME's and KDE's trays
// get the one-colour variant they paint in the panel's text colour.
TEST_F(DesktopTest, TheTrayIconFindsAPlaceWhereverTheDataFolderIs) {
  struct Case {
    std::string name;
    bool data_writable;
    bool runtime_writable;
    std::string desktop;
    std::string icon_name;
    std::string icon_folder;  // under the case's folder; empty: the icon theme
  };
  const std::vector<Case> cases = {
      {"writable", true, true, "", "velmarin-tray", "data/app.velmarin.desktop/icons"},
      {"GNOME", true, true, "ubuntu:GNOME", "velmarin-tray-symbolic", "data/app.velmarin.desktop/icons"},
      {"data folder unwritable", false, true, "", "velmarin-tray", "run/app.velmarin.desktop/icons"},
      {"nothing writable", false, false, "KDE", "app.velmarin.desktop-symbolic", ""},
  };
  int number = 0;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    watcher_->forget_items();
    const fs::path place = sandbox() / ("case-" + std::to_string(++number));
    fs::create_directories(place);
    // A file where a folder should be cannot be written, not even by root.
    if (!test.data_writable) std::ofstream(place / "data") << "not a folder";
    if (!test.runtime_writable) std::ofstream(place / "run") << "not a folder";
    auto env = environment();
    env["XDG_DATA_HOME"] = (place / "data").string();
    env["XDG_RUNTIME_DIR"] = (place / "run").string();
    env["XDG_CURRENT_DESKTOP"] = test.desktop;
    Child desktop = start_logged({desktop_program()}, env, log_file());
    ASSERT_TRUE(pump_bus_until([&] { return !watcher_->items().empty(); }, kStartLimit)) << log();
    const TrayItem item = watcher_->items().front();
    EXPECT_EQ(TrayWatcher::property(item, "IconName"), test.icon_name);
    const std::string folder = TrayWatcher::property(item, "IconThemePath");
    if (test.icon_folder.empty()) {
      EXPECT_EQ(folder, "");
    } else {
      EXPECT_EQ(folder, (place / test.icon_folder).string());
      const std::string extension = test.icon_name.ends_with("-symbolic") ? ".svg" : ".png";
      EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / (test.icon_name + extension)));
    }
    TrayWatcher::click(item, entry("Quit Velmarin"));
    EXPECT_EQ(desktop.wait(kStartLimit), 0) << log();
  }
}

TEST_F(DesktopTest, TheStartScriptRegistersTheLinkHandlerAndStartsTheTray) {
  Child desktop = start_logged({VELMARIN_START_SCRIPT, desktop_program()}, environment(), log_file());
  ASSERT_TRUE(pump_bus_until([&] { return watcher_->registered_by(desktop.pid()); }, kStartLimit)) << log();
  EXPECT_TRUE(name_has_owner("app.velmarin.desktop"));
  // The screen-text helper of the same build, which lies apart from the
  // program in a build tree.
  std::string variables = "\n" + read_file("/proc/" + std::to_string(desktop.pid()) + "/environ");
  std::replace(variables.begin(), variables.end(), '\0', '\n');
  const std::string helper_dir = std::string(VELMARIN_BUILD_TREE) + "/capture-helper";
  EXPECT_NE(variables.find("\nVELMARIN_CAPTURE_DIR=" + helper_dir + "\n"), std::string::npos) << variables;
  EXPECT_TRUE(fs::exists(helper_dir + "/velmarin-capture"));

  const fs::path entry_file = sandbox() / ".local/share/applications/app.velmarin.desktop.desktop";
  const std::string entry_text = read_file(entry_file);
  EXPECT_NE(entry_text.find("Exec=\"" + fs::canonical(desktop_program()).string() + "\" %u\n"), std::string::npos)
      << entry_text;
  const auto validated = velmarin::testing::run_program({"desktop-file-validate", entry_file.string()}, {});
  EXPECT_EQ(validated.exit_status, 0) << validated.out << validated.err;
  // In the menus, under the windows' class and the installed icon, with
  // the tray menu's actions.
  EXPECT_EQ(entry_text.find("NoDisplay"), std::string::npos) << entry_text;
  for (const std::string line :
       {"Icon=app.velmarin.desktop", "StartupWMClass=app.velmarin.desktop", "StartupNotify=true", "Categories=Utility;",
        "Actions=open;quick-capture;save-selection;ask-ai;toggle-meeting;quit;", "[Desktop Action toggle-meeting]",
        "Name=Start/Stop Meeting", "[Desktop Action quit]", "Name=Quit Velmarin"}) {
    EXPECT_NE(entry_text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << entry_text;
  }
  // The handler of velmarin:// links as the desktop's own tools find it.
  auto lookup = environment();
  for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
    lookup[desktop] = std::nullopt;
  const auto handler =
      velmarin::testing::run_program({"xdg-mime", "query", "default", "x-scheme-handler/velmarin"}, lookup);
  EXPECT_EQ(handler.out, "app.velmarin.desktop.desktop\n") << handler.err;

  TrayWatcher::click(watcher_->items().front(), entry("Quit Velmarin"));
  EXPECT_EQ(desktop.wait(kStartLimit), 0) << log();
}

// What scripts/run starts: the copy scripts/install lays out, through its link.
TEST_F(DesktopTest, TheInstalledCopyRunsFromItsLink) {
  const auto installed = velmarin::testing::run_program({VELMARIN_INSTALL_SCRIPT, VELMARIN_BUILD_TREE}, environment());
  ASSERT_EQ(installed.exit_status, 0) << installed.err;
  const fs::path icons = sandbox() / ".local/share/icons/hicolor";
  for (const char* icon : {"scalable/apps/app.velmarin.desktop.svg", "16x16/apps/app.velmarin.desktop.png",
                           "48x48/apps/app.velmarin.desktop.png", "256x256/apps/app.velmarin.desktop.png",
                           "symbolic/apps/app.velmarin.desktop-symbolic.svg"}) {
    EXPECT_TRUE(fs::is_regular_file(icons / icon)) << icon;
  }
  Child desktop = start_logged({(sandbox() / ".local/bin/velmarin-desktop").string()}, environment(), log_file());
  ASSERT_TRUE(pump_bus_until([&] { return watcher_->registered_by(desktop.pid()); }, kStartLimit)) << log();
  EXPECT_TRUE(name_has_owner("app.velmarin.desktop"));
  // The installer's folder and the version the program runs as are one.
  ASSERT_TRUE(wait_for_log("[Updater] Update available: v99.0.0 \u2014 Fixes")) << log();
  std::vector<std::string> folders;
  for (const auto& folder : fs::directory_iterator(sandbox() / ".local/lib/velmarin/versions"))
    folders.push_back(folder.path().filename());
  EXPECT_EQ(service_.asked_versions(), folders);
  TrayWatcher::click(watcher_->items().front(), entry("Quit Velmarin"));
  EXPECT_EQ(desktop.wait(kStartLimit), 0) << log();
}

// The desktop in `folder`, with `windows_program` beside it as its windows'
// program.
fs::path desktop_with_windows_in(const fs::path& folder, const fs::path& windows_program) {
  fs::create_directories(folder);
  fs::copy_file(VELMARIN_DESKTOP_PATH, folder / "velmarin-desktop");
  fs::copy_file(windows_program, folder / "velmarin-windows");
  return folder / "velmarin-desktop";
}

// The desktop in `folder`, with the windows' program whose main window asks
// for a relaunch beside it.
fs::path relaunching_desktop_in(const fs::path& folder) {
  return desktop_with_windows_in(folder, RELAUNCHING_WINDOWS_PATH);
}

// A relaunch asked for by a page: the orderly exit, then the installed
// copy's current version (here the update it installed, a script that
// notes its start), or a copy that is not installed starts itself again,
// and either opens its main window where the user asked.
TEST_F(DesktopTest, ARelaunchStartsTheCurrentVersionOfAnInstalledCopy) {
  const fs::path root = sandbox() / ".local/lib/velmarin";
  const fs::path running = relaunching_desktop_in(root / "versions/0.1.8/bin");
  fs::create_directories(root / "versions/0.2.0/bin");
  const fs::path marker = sandbox() / "relaunched";
  std::ofstream(root / "versions/0.2.0/bin/velmarin-desktop")
      << "#!/bin/sh\necho \"0.2.0 $*\" >> '" << marker.string() << "'\n";
  fs::permissions(root / "versions/0.2.0/bin/velmarin-desktop", fs::perms::owner_all);
  fs::create_directory_symlink("versions/0.2.0", root / "current");

  Child desktop = start_logged({running.string()}, environment(), log_file());
  ASSERT_TRUE(pump_bus_until([&] { return watcher_->registered_by(desktop.pid()); }, kStartLimit)) << log();
  TrayWatcher::click(watcher_->items().front(), entry("Open Velmarin  Super+Shift+O"));
  EXPECT_EQ(desktop.wait(kStartLimit), 0) << log();
  EXPECT_EQ(read_file(marker), "0.2.0 --action open\n") << log();
}

TEST_F(DesktopTest, ACopyThatIsNotInstalledRelaunchesItself) {
  const fs::path program = relaunching_desktop_in(sandbox() / "build");
  Child desktop = start_logged({program.string()}, environment(), log_file());
  ASSERT_TRUE(pump_bus_until([&] { return watcher_->registered_by(desktop.pid()); }, kStartLimit)) << log();
  TrayWatcher::click(watcher_->items().front(), entry("Open Velmarin  Super+Shift+O"));
  // The same process (exec keeps its id) starts again: its tray registers
  // anew and the start-up runs a second time.
  watcher_->forget_items();
  ASSERT_TRUE(pump_bus_until([&] { return watcher_->registered_by(desktop.pid()); }, kStartLimit)) << log();
  const std::string text = log();
  const std::string started = "[Init] Screen Recording permission granted";
  EXPECT_NE(text.find(started), text.rfind(started)) << text;
  EXPECT_TRUE(name_has_owner("app.velmarin.desktop"));
  // A tray host is there, so only the relaunch's request shows the window.
  EXPECT_TRUE(window_shown("Velmarin")) << log();
  TrayWatcher::click(watcher_->items().front(), entry("Quit Velmarin"));
  EXPECT_EQ(desktop.wait(kStartLimit), 0) << log();
}

// What the user copies in a window stays on the clipboard once the windows'
// process has ended, on a session without a clipboard manager: copied
// through the bridge ("Copy", "Share Link") or with the keys.
TEST_F(DesktopTest, TextCopiedInAWindowOutlivesTheWindowsProcess) {
  const fs::path program = desktop_with_windows_in(sandbox() / "build", COPYING_WINDOWS_PATH);
  auto env = environment();
  env["VELMARIN_WINDOWS_LINGER_MS"] = "100";
  Child desktop = start_logged({program.string()}, env, log_file());
  ASSERT_TRUE(pump_bus_until([&] { return watcher_->registered_by(desktop.pid()); }, kStartLimit)) << log();
  const TrayItem item = watcher_->items().front();
  // The clipboard as another program reads it.
  const auto clipboard = [&] {
    return x11::read_selection_text(server_->display(), x11::Selection::clipboard, kStartLimit).text.value_or("");
  };
  const auto closed_and_ended = [&](Window window) {
    close_window(window);
    return pump_bus_until([&] { return windows_processes(desktop.pid()).empty(); }, kStartLimit);
  };

  TrayWatcher::click(item, entry("Open Velmarin  Super+Shift+O"));
  ASSERT_TRUE(window_shown("Velmarin")) << log();
  ASSERT_TRUE(pump_bus_until([&] { return clipboard() == "copied through the bridge"; }, kStartLimit)) << log();
  ASSERT_TRUE(closed_and_ended(window_id("Velmarin"))) << log();
  EXPECT_EQ(clipboard(), "copied through the bridge");

  TrayWatcher::click(item, entry("Quick Capture"));
  ASSERT_TRUE(window_shown("Quick Capture")) << log();
  const Window capture = window_id("Quick Capture");
  ASSERT_TRUE(pump_bus_until([&] { return is_active(capture) && painted(capture); }, kStartLimit)) << log();
  ASSERT_TRUE(pump_bus_until(
      [&] {
        keys({"key", "ctrl+c"});
        return clipboard() == "copied with the keys";
      },
      kStartLimit))
      << log();
  ASSERT_TRUE(closed_and_ended(capture)) << log();
  EXPECT_EQ(clipboard(), "copied with the keys");

  TrayWatcher::click(item, entry("Quit Velmarin"));
  EXPECT_EQ(desktop.wait(kStartLimit), 0) << log();
}

TEST_F(DesktopTest, AnUpdateOnTheFeedIsLoggedAfterStart) {
  auto desktop = start_in_tray();
  ASSERT_TRUE(wait_for_log("[Updater] Update available: v99.0.0 \u2014 Fixes")) << log();
  desktop->signal(SIGTERM);
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
}

TEST_F(DesktopTest, FirstStartAndAnEmptyHomeStore) {
  ASSERT_TRUE(store_->set_config("device_id", ""));
  store_.reset();
  fs::remove_all(sandbox() / ".velmarin");
  auto desktop = start_in_tray();
  ASSERT_TRUE(wait_for_log("[Init] Screen Recording permission granted"));
  auto store = db::Database::open_at(sandbox() / ".velmarin" / "velmarin.db");
  ASSERT_TRUE(store);
  const auto id = (*store)->get_config("device_id");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 36u);
  EXPECT_TRUE(log_has("[Init] Generated device_id: " + *id)) << log();
  EXPECT_EQ((*store)->get_config("server_url"), "https://api.velm.invalid");
  EXPECT_EQ((*store)->get_config("ai_provider"), "server");
  desktop->signal(SIGTERM);
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
}

TEST_F(DesktopTest, SecondStartHandsOverItsLinks) {
  auto desktop = start_in_tray();
  Child second = start_logged(
      {desktop_program(), "--minimized", "velmarin://share/tok1", "velmarin://auth/callback?token=stranger"},
      environment(), log_file());
  EXPECT_EQ(second.wait(kStartLimit), 0);
  ASSERT_TRUE(wait_for_log("[Auth] Ignored login callback: no sign-in started from this app")) << log();
  ASSERT_TRUE(
      pump_bus_until([&] { return log().find("[Share Import] Created record ") != std::string::npos; }, kStartLimit))
      << log();
  EXPECT_FALSE(store_->get_config("auth_token"));
  const auto records = store_->get_records(10, 0, std::nullopt).value_or({});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "Shared tok1");

  // A link longer than links may be never reaches the running app.
  const auto huge = velmarin::testing::run_program(
      {desktop_program(), "velmarin://share/" + std::string(100000, 'x')}, environment());
  EXPECT_EQ(huge.exit_status, 2);
  EXPECT_NE(huge.err.find("A link of 100017 bytes is longer than the limit of 8192"), std::string::npos) << huge.err;
  EXPECT_EQ(log().find("Refused a link"), std::string::npos) << log();
  desktop->signal(SIGTERM);
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
}

// Quitting while the service holds two share imports and four more wait:
// the waiting ones are dropped, the running ones give up their requests,
// and the app ends at once with status 0 and nothing stored.
TEST_F(DesktopTest, QuittingWithShareImportsUnderWayDropsAndStopsThem) {
  auto desktop = start_in_tray();
  std::vector<std::string> arguments = {desktop_program(), "--minimized"};
  for (int i = 0; i < 6; ++i) arguments.push_back("velmarin://share/held" + std::to_string(i));
  Child second = start_logged(arguments, environment(), log_file());
  EXPECT_EQ(second.wait(kStartLimit), 0);
  ASSERT_TRUE(pump_bus_until([&] { return service_.held_shares_asked() == 2; }, kStartLimit)) << log();

  desktop->signal(SIGTERM);
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
  service_.release_held_shares();
  EXPECT_EQ(service_.held_shares_asked(), 2) << "the waiting imports never asked";
  const std::string output = log();
  EXPECT_TRUE(log_has("[Share Import] Quitting: dropped 4 waiting imports")) << output;
  std::size_t stopped = 0;
  for (auto at = output.find("[Share Import] Fetch failed: the request was stopped\n"); at != std::string::npos;
       at = output.find("[Share Import] Fetch failed: the request was stopped\n", at + 1)) {
    ++stopped;
  }
  EXPECT_EQ(stopped, 2u) << output;
  EXPECT_EQ(output.find("Leaving without waiting"), std::string::npos) << output;
  EXPECT_TRUE(store_->get_records(10, 0, std::nullopt).value_or({}).empty());
}

// Takes the tray host away for one test and brings it back after.
class WithoutTrayHost {
 public:
  explicit WithoutTrayHost(TrayWatcher*& watcher) : watcher_(watcher) {
    delete watcher_;
    watcher_ = nullptr;
    pump_bus_until([] { return !name_has_owner("org.kde.StatusNotifierWatcher"); });
  }
  ~WithoutTrayHost() { watcher_ = new TrayWatcher(); }

 private:
  TrayWatcher*& watcher_;
};

// A first start shows the main window only where no tray host would show
// the icon, and never for the login entry's --minimized; a later start
// without links shows it always. Each start below ends with a second
// start's --action, which the desktop handles after the first start's own
// request, so a window the first start opened would be there by then.
TEST_F(DesktopTest, APlainStartOpensTheMainWindowWhereNoTrayShowsTheIcon) {
  struct Case {
    bool tray_host;
    std::vector<std::string> arguments;
    bool opens;
  };
  const Case cases[] = {
      {false, {}, true},
      {false, {"--minimized"}, false},
      {true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tray host " << c.tray_host << " arguments " << c.arguments.size());
    std::optional<WithoutTrayHost> no_tray;
    if (!c.tray_host) no_tray.emplace(watcher_);
    // Without a tray host the tray falls back to an icon of GTK's own,
    // which needs the system's MIME database to load its images.
    auto env = environment();
    env["XDG_DATA_DIRS"] = (sandbox() / "data-dirs").string() + ":/usr/share";
    std::vector<std::string> argv = {desktop_program()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    auto desktop = std::make_unique<Child>(start_logged(argv, env, log_file()));
    ASSERT_TRUE(pump_bus_until([&] { return name_has_owner("app.velmarin.desktop"); }, kStartLimit)) << log();
    Child second = start_logged({desktop_program(), "--action", "ask-ai"}, environment(), log_file());
    EXPECT_EQ(second.wait(kStartLimit), 0) << log();
    ASSERT_TRUE(window_shown("Ask AI")) << log();
    const auto titles = window_titles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Velmarin"), c.opens ? 1 : 0) << log();

    // Launched again from the menu, it shows the main window in any case.
    Child again = start_logged({desktop_program()}, environment(), log_file());
    EXPECT_EQ(again.wait(kStartLimit), 0) << log();
    ASSERT_TRUE(window_shown("Velmarin")) << log();
    desktop->signal(SIGTERM);
    EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
  }
}

// The desktop entry's actions, as a launcher runs them, and the same
// actions from the command line, as a keyboard setting runs them.
TEST_F(DesktopTest, TheEntrysActionsRunInTheRunningApp) {
  auto desktop = start_in_tray();
  const auto registered = velmarin::testing::run_program(
      {fs::path(VELMARIN_START_SCRIPT).parent_path() / "register-link-handler", desktop_program()}, environment());
  ASSERT_EQ(registered.exit_status, 0) << registered.err;
  const fs::path entry_file = sandbox() / ".local/share/applications/app.velmarin.desktop.desktop";
  const std::pair<std::string, std::string> cases[] = {
      {"quick-capture", "Quick Capture"}, {"ask-ai", "Ask AI"}, {"open", "Velmarin"}};
  for (const auto& [action, title] : cases) {
    const auto launched =
        velmarin::testing::run_program({"/usr/bin/python3", VELMARIN_LAUNCH_ENTRY, entry_file, action}, environment());
    ASSERT_EQ(launched.exit_status, 0) << launched.err;
    EXPECT_TRUE(window_shown(title)) << action << "\n" << log();
  }
  for (const auto& [action, title] : cases) {
    const auto keyed = velmarin::testing::run_program({desktop_program(), "--action", action}, environment());
    EXPECT_EQ(keyed.exit_status, 0) << keyed.err;
  }
  const auto refused = velmarin::testing::run_program({desktop_program(), "--action", "launch-rockets"}, environment());
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_NE(refused.err.find("Unknown action \"launch-rockets\""), std::string::npos) << refused.err;
  const auto titles = window_titles();
  for (const auto& [action, title] : cases) EXPECT_EQ(std::count(titles.begin(), titles.end(), title), 1) << title;
  desktop->signal(SIGTERM);
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
}

// Launches from the menu or the dash. The window a launch opens takes its
// startup id, which ends the launcher's busy feedback; a launch that opens
// no window (the first start into the tray, a link) ends it all the same,
// and its id goes to no later window. A Wayland launcher's activation
// token serves as the id.
TEST_F(DesktopTest, EveryLaunchEndsItsStartupFeedback) {
  StartupMessages startup(server_->name());
  const auto registered = velmarin::testing::run_program(
      {fs::path(VELMARIN_START_SCRIPT).parent_path() / "register-link-handler", desktop_program()}, environment());
  ASSERT_EQ(registered.exit_status, 0) << registered.err;
  const std::string entry_file = sandbox() / ".local/share/applications/app.velmarin.desktop.desktop";
  // Launches the entry (with an action or a link) and answers the launch's id.
  const auto launch = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"/usr/bin/python3", VELMARIN_LAUNCH_ENTRY, entry_file};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const std::size_t before = startup.ids("new").size();
    Child launcher = start_logged(argv, environment(), log_file());
    EXPECT_EQ(launcher.wait(kStartLimit), 0) << log();
    std::vector<std::string> ids;
    EXPECT_TRUE(pump_bus_until([&] { return (ids = startup.ids("new")).size() > before; })) << log();
    return ids.size() > before ? ids.back() : std::string("no launch");
  };
  // The X client that shows the window: a launch its window took ends
  // from there.
  const auto process_of = [&](const std::string& title) -> std::optional<XID> {
    return StartupMessages::client_of(window_id(title));
  };

  const std::string first = launch({});
  ASSERT_TRUE(pump_bus_until([&] { return !watcher_->items().empty(); }, kStartLimit)) << log();
  EXPECT_TRUE(pump_bus_until([&] { return startup.ended(first); }, kStartLimit)) << "the first start, in the tray";

  const std::string again = launch({});
  ASSERT_TRUE(window_shown("Velmarin")) << log();
  EXPECT_TRUE(pump_bus_until([&] { return startup.ended(again); }, kStartLimit)) << log();
  EXPECT_EQ(startup.ended_by(again), process_of("Velmarin")) << "the window took the launch";

  const std::string link = launch({"velmarin://auth/callback?token=from-the-menu"});
  EXPECT_TRUE(pump_bus_until([&] { return startup.ended(link); }, kStartLimit)) << log();

  const std::string ask = launch({"ask-ai"});
  ASSERT_TRUE(window_shown("Ask AI")) << log();
  EXPECT_TRUE(pump_bus_until([&] { return startup.ended(ask); }, kStartLimit)) << log();
  EXPECT_EQ(startup.ended_by(ask), process_of("Ask AI"));

  // A window asked for later is no launch's.
  TrayWatcher::click(watcher_->items().front(), entry("Settings"));
  ASSERT_TRUE(window_shown("Settings")) << log();
  EXPECT_EQ(xprop(window_id("Settings"), "_NET_STARTUP_ID"), "_NET_STARTUP_ID:  not found.\n");

  auto with_token = environment();
  with_token["XDG_ACTIVATION_TOKEN"] = "wayland-launcher-token";
  with_token["DESKTOP_STARTUP_ID"] = std::nullopt;
  Child tokened = start_logged({desktop_program()}, with_token, log_file());
  EXPECT_EQ(tokened.wait(kStartLimit), 0) << log();
  EXPECT_TRUE(pump_bus_until([&] { return startup.ended("wayland-launcher-token"); }, kStartLimit)) << log();
  EXPECT_EQ(startup.ended_by("wayland-launcher-token"), process_of("Velmarin"));

  TrayWatcher::click(watcher_->items().front(), entry("Quit Velmarin"));
  EXPECT_TRUE(pump_bus_until([&] { return !name_has_owner("app.velmarin.desktop"); }, kStartLimit)) << log();
}

// One process per store: a start given another session bus, or none at
// all, hands its request to the process that runs the store over the bus
// that process noted in the store's lock file.
TEST_F(DesktopTest, AStartOnAnotherBusOrNoneHandsItsRequestToTheStoresProcess) {
  const std::string other_bus = "unix:path=" + (sandbox() / "other-bus").string();
  Child bus({"dbus-daemon", "--session", "--nofork", "--address=" + other_bus}, {});
  ASSERT_TRUE(pump_bus_until([&] { return fs::exists(sandbox() / "other-bus"); }));
  auto desktop = start_in_tray();
  ASSERT_TRUE(read_file(sandbox() / ".velmarin/desktop.lock").starts_with(std::to_string(desktop->pid()) + "\n"));

  auto on_other_bus = environment();
  on_other_bus["DBUS_SESSION_BUS_ADDRESS"] = other_bus;
  Child second = start_logged({desktop_program(), "velmarin://share/tok2"}, on_other_bus, log_file());
  EXPECT_EQ(second.wait(kStartLimit), 0) << log();
  ASSERT_TRUE(
      pump_bus_until([&] { return log().find("[Share Import] Created record ") != std::string::npos; }, kStartLimit))
      << log();

  auto without_bus = environment();
  without_bus["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (sandbox() / "no-bus").string();
  Child third = start_logged({desktop_program(), "--action", "quick-capture"}, without_bus, log_file());
  EXPECT_EQ(third.wait(kStartLimit), 0) << log();
  EXPECT_TRUE(window_shown("Quick Capture")) << log();

  // Only the first process ever ran the store: one tray, one start-up.
  EXPECT_EQ(watcher_->items().size(), 1u);
  const std::string text = log();
  const std::string started = "[Init] Screen Recording permission granted";
  EXPECT_EQ(text.find(started), text.rfind(started)) << text;
  desktop->signal(SIGTERM);
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
}

// A double click on the launcher: two starts at once. One runs the store,
// the other hands its link to it, however close together they come.
TEST_F(DesktopTest, TwoStartsAtOnceMakeOneRunningApp) {
  constexpr int kRounds = 30;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // As for a new store's first start: no earlier note to find.
    fs::remove(sandbox() / ".velmarin/desktop.lock");
    const std::vector<std::string> argv = {desktop_program(), "velmarin://auth/callback?token=t" + std::to_string(round)};
    auto first = std::make_unique<Child>(start_logged(argv, environment(), log_file()));
    auto second = std::make_unique<Child>(start_logged(argv, environment(), log_file()));
    // The start that handed over ends; the one left runs the store.
    std::unique_ptr<Child> running;
    ASSERT_TRUE(pump_bus_until(
        [&] {
          for (auto* start : {&first, &second}) {
            if (!(*start)->running()) {
              EXPECT_EQ((*start)->wait(0ms), 0) << log();
              running = std::move(*start == first ? second : first);
              return true;
            }
          }
          return false;
        },
        kStartLimit))
        << log();
    ASSERT_TRUE(pump_bus_until([&] { return watcher_->registered_by(running->pid()); }, kStartLimit)) << log();
    running->signal(SIGTERM);
    EXPECT_EQ(running->wait(kStartLimit), 0) << log();
    watcher_->forget_items();
  }
  EXPECT_EQ(log().find("cannot reach it"), std::string::npos) << log();
}

// The store is held by a process this start cannot reach: it says so and
// ends without touching the store.
TEST_F(DesktopTest, AStoreHeldByAnUnreachableProcessEndsTheStart) {
  const fs::path lock_file = sandbox() / ".velmarin" / "desktop.lock";
  const int held = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const std::string note = "4242\nunix:path=" + (sandbox() / "gone-bus").string() + "\n";
  ASSERT_EQ(::write(held, note.data(), note.size()), static_cast<ssize_t>(note.size()));

  Child desktop = start_logged({desktop_program(), "velmarin://share/tok3"}, environment(), log_file());
  EXPECT_EQ(desktop.wait(kStartLimit), 101) << log();
  EXPECT_NE(log().find("Velmarin is already running for this store (process 4242), and this start cannot reach it: "
                       "its session bus unix:path="),
            std::string::npos)
      << log();
  EXPECT_TRUE(watcher_->items().empty());
  EXPECT_TRUE(store_->get_records(10, 0, std::nullopt).value_or({}).empty());
  ::close(held);
}

TEST_F(DesktopTest, WithoutASessionBusTheStartFails) {
  auto env = environment();
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (sandbox() / "no-bus").string();
  Child desktop = start_logged({desktop_program()}, env, log_file());
  EXPECT_EQ(desktop.wait(kStartLimit), 101) << log();
}

TEST_F(DesktopTest, NotificationsShortcutsAndTheTextService) {
  NotificationDaemon notifications(sandbox() / "notifications.log");
  // Another program holds Super+Shift+S.
  Display* other = XOpenDisplay(server_->name().c_str());
  ASSERT_TRUE(other);
  XkbDescPtr keyboard = XkbGetMap(other, 0, XkbUseCoreKbd);
  XkbGetNames(other, XkbKeyNamesMask, keyboard);
  int s_key = 0;
  for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
    if (std::strncmp(keyboard->names->keys[code].name, "AC02", XkbKeyNameLength) == 0) s_key = code;
  }
  XkbFreeKeyboard(keyboard, 0, True);
  XGrabKey(other, s_key, Mod4Mask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  auto desktop = start_in_tray();
  ASSERT_TRUE(pump_bus_until(
      [&] { return log().find("[Init] Could not register shortcut Super+Shift+S: ") != std::string::npos; },
      kStartLimit))
      << log();
  EXPECT_EQ(log().find("Could not register shortcut Super+Shift+R"), std::string::npos);
  EXPECT_TRUE(pump_bus_until(
      [&] { return notifications.shown("Shortcut unavailable", "Super+Shift+S is used by another program."); }));
  // Named by the application's icon and desktop entry.
  EXPECT_TRUE(notifications.logged("\"Velmarin\" 0 \"app.velmarin.desktop\" \"Shortcut unavailable\""))
      << notifications.log();
  EXPECT_TRUE(notifications.logged("{\"desktop-entry\": \"app.velmarin.desktop\"")) << notifications.log();

  keys({"key", "super+shift+r"});
  ASSERT_TRUE(window_shown("Quick Capture")) << log();
  keys({"key", "super+shift+r"});
  keys({"key", "super+shift+a"});
  ASSERT_TRUE(window_shown("Ask AI"));
  const auto titles = window_titles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Quick Capture"), 1);
  EXPECT_EQ(window_size("Quick Capture"), "480x320");

  ASSERT_TRUE(save_text("  saved through the service"));
  EXPECT_TRUE(pump_bus_until([&] { return notifications.shown("Saved to Velmarin", "  saved through the service"); }))
      << read_file(sandbox() / "notifications.log");
  const auto items = store_->get_all_raw_items(10, std::nullopt).value_or({});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].content, "  saved through the service");

  TrayWatcher::click(watcher_->items().front(), entry("Quit Velmarin"));
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
  XCloseDisplay(other);
}

// On Wayland the shortcuts go through the desktop portal where it offers
// GlobalShortcuts, with their descriptions and preferred keys; without the
// portal, or when the user refuses them there, the X grabs remain.
TEST_F(DesktopTest, OnWaylandTheDesktopPortalBindsTheShortcuts) {
  enum class Portal { none, grants, refuses };
  for (const Portal portal : {Portal::grants, Portal::none, Portal::refuses}) {
    SCOPED_TRACE(static_cast<int>(portal));
    std::optional<ShortcutsPortal> shortcuts_portal;
    if (portal != Portal::none) shortcuts_portal.emplace(sandbox() / "portal.log", portal == Portal::refuses);
    auto env = environment();
    env["XDG_SESSION_TYPE"] = "wayland";
    auto desktop = std::make_unique<Child>(start_logged({desktop_program()}, env, log_file()));
    ASSERT_TRUE(pump_bus_until([&] { return watcher_->registered_by(desktop->pid()); }, kStartLimit)) << log();

    if (portal == Portal::grants) {
      ASSERT_TRUE(
          wait_for_log("[Init] Shortcuts bound through the desktop portal: Quick Capture: LOGO+SHIFT+r, "
                       "Save Selection: LOGO+SHIFT+s, Ask AI: LOGO+SHIFT+a, Open Velmarin: LOGO+SHIFT+o, "
                       "Start/Stop Meeting: LOGO+SHIFT+m"))
          << log();
      EXPECT_TRUE(shortcuts_portal->logged(
          "BindShortcuts quick-capture Quick Capture LOGO+SHIFT+r; save-selection Save Selection LOGO+SHIFT+s; "
          "ask-ai Ask AI LOGO+SHIFT+a; open Open Velmarin LOGO+SHIFT+o; toggle-meeting Start/Stop Meeting "
          "LOGO+SHIFT+m"))
          << shortcuts_portal->log();
      ShortcutsPortal::press("ask-ai");
      EXPECT_TRUE(window_shown("Ask AI")) << log();
    } else {
      if (portal == Portal::refuses) {
        ASSERT_TRUE(
            wait_for_log("[Init] The desktop portal did not bind the shortcuts (the user did not confirm "
                         "them); using key grabs"))
            << log();
      }
      // The grabs may come a moment after the tray; the key is pressed
      // until the window shows.
      EXPECT_TRUE(pump_bus_until(
          [&] {
            keys({"key", "super+shift+r"});
            const auto titles = window_titles();
            return std::find(titles.begin(), titles.end(), "Quick Capture") != titles.end();
          },
          kStartLimit))
          << log();
    }
    desktop->signal(SIGTERM);
    EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
  }
}

// A note as the user takes one: the shortcut, typing, Ctrl+Enter; the
// window closes once the note is stored.
TEST_F(DesktopTest, QuickCaptureStoresATypedNoteAndCloses) {
  auto desktop = start_in_tray();
  ASSERT_TRUE(wait_for_log("[Init] Screen Recording permission granted")) << log();
  keys({"key", "super+shift+r"});
  ASSERT_TRUE(window_shown("Quick Capture")) << log();
  const Window capture = window_id("Quick Capture");
  // Keys reach the text area once the window has the focus and its page is
  // on screen (the page focuses the text area as it appears).
  ASSERT_TRUE(pump_bus_until([&] { return is_active(capture) && painted(capture); }, kStartLimit)) << log();
  keys({"type", "--delay", "20", "Order toner for the printer"});
  keys({"key", "ctrl+Return"});

  std::vector<db::RawItem> items;
  ASSERT_TRUE(pump_bus_until(
      [&] {
        items = store_->get_all_raw_items(10, std::nullopt).value_or({});
        return !items.empty();
      },
      kStartLimit))
      << log();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].content, "Order toner for the printer");
  EXPECT_EQ(items[0].source_type, "diru-zuridu");
  EXPECT_TRUE(pump_bus_until(
      [&] {
        const auto titles = window_titles();
        return std::find(titles.begin(), titles.end(), "Quick Capture") == titles.end();
      },
      kStartLimit));
  desktop->signal(SIGTERM);
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
}

TEST_F(DesktopTest, AHeldMeetingKeyActsOnceAndSigtermSavesTheRecording) {
  velmarin::testing::PulseServer pulse(
      {"load-module module-sine-source source_name=microphone frequency=440", "set-default-source microphone"});
  auto desktop = start_in_tray();
  ASSERT_TRUE(wait_for_log("[Init] Screen Recording permission granted")) << log();
  keys({"keydown", "super+shift+m"});
  ASSERT_TRUE(
      pump_bus_until([&] { return log().find("[Meeting] Started recording: ") != std::string::npos; }, kStartLimit))
      << log();
  std::this_thread::sleep_for(2s);  // held, as a user holds it; the key repeats meanwhile
  keys({"keyup", "super+shift+m"});
  ASSERT_TRUE(window_shown("Meeting")) << log();
  const std::string text = log();
  std::size_t starts = 0;
  for (auto at = text.find("[Meeting] Started recording"); at != std::string::npos;
       at = text.find("[Meeting] Started recording", at + 1)) {
    ++starts;
  }
  EXPECT_EQ(starts, 1u) << text;
  EXPECT_EQ(text.find("[Meeting] Stopped"), std::string::npos) << text;

  desktop->signal(SIGTERM);
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
  expect_recording_saved();
}

TEST_F(DesktopTest, TheEndOfTheSessionSavesTheRecordingAndExits) {
  SessionManager session(sandbox() / "session.log");
  velmarin::testing::PulseServer pulse(
      {"load-module module-sine-source source_name=microphone frequency=440", "set-default-source microphone"});
  auto desktop = start_in_tray();
  ASSERT_TRUE(pump_bus_until([&] { return session.logged("RegisterClient \"app.velmarin.desktop\""); }))
      << session.log();
  const TrayItem item = watcher_->items().front();
  TrayWatcher::click(item, entry("Start Meeting  Super+Shift+M"));
  ASSERT_TRUE(
      pump_bus_until([&] { return log().find("[Meeting] Started recording: ") != std::string::npos; }, kStartLimit))
      << log();

  // Asked whether the session may end, it agrees and stays: the user may
  // still cancel the logout.
  ASSERT_TRUE(signal_session_client("QueryEndSession"));
  ASSERT_TRUE(pump_bus_until([&] { return session.logged("EndSessionResponse True"); })) << session.log();
  EXPECT_FALSE(TrayWatcher::menu(item).empty()) << "the tray still answers";
  EXPECT_EQ(log().find("[Meeting] Stopped"), std::string::npos) << log();

  ASSERT_TRUE(signal_session_client("EndSession"));
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
  EXPECT_TRUE(session.logged("UnregisterClient")) << session.log();
  expect_recording_saved();
}

// Where no tray host shows the icon (GNOME without an extension), the app
// started for the login ends from its entry's menu or the command line,
// through the same orderly exit as the tray's Quit.
TEST_F(DesktopTest, WhereNoTrayShowsTheIconTheEntryAndTheCommandLineQuit) {
  WithoutTrayHost no_tray(watcher_);
  const auto registered = velmarin::testing::run_program(
      {fs::path(VELMARIN_START_SCRIPT).parent_path() / "register-link-handler", desktop_program()}, environment());
  ASSERT_EQ(registered.exit_status, 0) << registered.err;
  const std::string entry_file = sandbox() / ".local/share/applications/app.velmarin.desktop.desktop";
  auto env = environment();
  env["XDG_DATA_DIRS"] = (sandbox() / "data-dirs").string() + ":/usr/share";
  const std::vector<std::string> entry_quit = {"/usr/bin/python3", VELMARIN_LAUNCH_ENTRY, entry_file, "quit"};
  const std::vector<std::string> command_quit = {desktop_program(), "--action", "quit"};
  for (const auto& quit : {entry_quit, command_quit}) {
    SCOPED_TRACE(quit.back());
    Child desktop = start_logged({desktop_program(), "--minimized"}, env, log_file());
    ASSERT_TRUE(pump_bus_until([&] { return name_has_owner("app.velmarin.desktop"); }, kStartLimit)) << log();
    ASSERT_TRUE(wait_for_log("[Init] Screen Recording permission granted")) << log();
    const auto asked = velmarin::testing::run_program(quit, environment());
    EXPECT_EQ(asked.exit_status, 0) << asked.err;
    EXPECT_EQ(desktop.wait(kStartLimit), 0) << log();
  }
  // With nothing running, a quit starts nothing.
  const auto alone = velmarin::testing::run_program(command_quit, environment());
  EXPECT_EQ(alone.exit_status, 0) << alone.err;
  EXPECT_FALSE(name_has_owner("app.velmarin.desktop"));
}

TEST_F(DesktopTest, HelpAndVersionAnswerAndStartNothing) {
  const auto help = velmarin::testing::run_program({desktop_program(), "--help"}, environment());
  EXPECT_EQ(help.exit_status, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("usage: velmarin-desktop [--minimized] [--action NAME]")) << help.out;
  EXPECT_NE(help.out.find("toggle-meeting, quit\n"), std::string::npos) << help.out;
  const auto version = velmarin::testing::run_program({desktop_program(), "--version"}, environment());
  EXPECT_EQ(version.exit_status, 0) << version.err;
  EXPECT_EQ(version.out, "velmarin-desktop " + std::string(kVersion) + "\n");
  EXPECT_FALSE(name_has_owner("app.velmarin.desktop"));
}

// Takes the window manager away for one test and brings it back after.
class WithoutWindowManager {
 public:
  WithoutWindowManager(velmarin::testing::Child*& manager, const velmarin::testing::XServer& server)
      : manager_(manager), server_(server) {
    delete manager_;
    manager_ = nullptr;
  }
  ~WithoutWindowManager() { manager_ = new velmarin::testing::Child(velmarin::testing::start_window_manager(server_)); }
  WithoutWindowManager(const WithoutWindowManager&) = delete;
  WithoutWindowManager& operator=(const WithoutWindowManager&) = delete;

 private:
  velmarin::testing::Child*& manager_;
  const velmarin::testing::XServer& server_;
};

// Without a window manager (and so without a compositing manager) the X
// server shows a new window at once, before GTK and the page paint it: the
// windows still show their own colour from their first frame, never what
// lay behind them. In the dark theme: Settings its white panel, the main
// window the theme's background.
TEST_F(DesktopTest, WithoutAWindowManagerWindowsShowTheirOwnColourFromTheFirstFrame) {
  ASSERT_TRUE(store_->set_config("theme", "dark"));
  WithoutWindowManager no_manager(window_manager_, *server_);
  auto desktop = start_in_tray();
  const TrayItem item = watcher_->items().front();
  struct Case {
    std::string entry;
    std::string title;
    bool dark;
  };
  for (const Case& c : {Case{"Settings", "Settings", false}, Case{"Open Velmarin  Super+Shift+O", "Velmarin", true}}) {
    SCOPED_TRACE(c.title);
    TrayWatcher::click(item, entry(c.entry));
    Window window = 0;
    ASSERT_TRUE(pump_bus_until([&] { return (window = window_id(c.title)) != 0; }, kStartLimit)) << log();
    std::vector<unsigned long> wrong;
    int frames_shown = 0;
    ASSERT_TRUE(pump_bus_until(
        [&] {
          // A window may go as its page replaces it: its errors end nothing.
          velmarin::x11::ErrorTrap trap(server_->display());
          XWindowAttributes attributes{};
          if (!XGetWindowAttributes(server_->display(), window, &attributes) || attributes.map_state != IsViewable) {
            return false;
          }
          // Down the left edge of the top left corner, which stays on a
          // small screen.
          const int width = std::min(attributes.width, 400), height = std::min(attributes.height, 300);
          for (const int y : {8, height / 2, height - 8}) {
            if (dark_at(window, 8, y) != c.dark) wrong.push_back(y);
          }
          // Until the page is on screen (its top left corner shows more
          // than one colour; the main window reaches past a small screen's
          // edge), and a while after.
          if (frames_shown > 0 || varied(window, width, height)) ++frames_shown;
          return frames_shown > 30;
        },
        kStartLimit))
        << log();
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong samples, the first at y " << wrong.front();
  }
  TrayWatcher::click(item, entry("Quit Velmarin"));
  EXPECT_EQ(desktop->wait(kStartLimit), 0) << log();
}

}  // namespace
}  // namespace velmarin::shell
