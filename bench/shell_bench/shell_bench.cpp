// The desktop's windows under Xvfb, as the desktop runs them: in a windows'
// process of their own (shell_bench_windows: the real windows' process with
// the benchmark's static pages), started by a real WindowHost in this
// process, which plays the desktop and answers the pages' calls with the
// command layer on a store in a temporary folder. Figures: a cheap read's
// round trip across the line as the page times it, events delivered into a
// page per second, the main window's life beside a bare WebKit web view
// showing the same static page (the floor): its cold opening, its
// reopening after it was closed, resident memory before, during and after
// it, and panning a board-like page; and the real velmarin-desktop's
// memory in the tray alone and after its main window closed. Start it as
// `dbus-run-session -- shell_bench`; it starts its own Xvfb.
//
// The window figures come from fresh processes of this program (`--window
// shell|floor`), one per measurement, so that each cold figure is a first
// web view: for the shell, one that starts the windows' process. The
// benchmark runs them with GDK's OpenGL off (as the desktop opens its
// display) and on.

#include <X11/Xatom.h>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "bench_pages.h"
#include "db/database.h"
#include "shell/bridge_protocol.h"
#include "shell/gtk_on_xvfb.h"
#include "shell/page_calls.h"
#include "shell/window_host.h"
#include "support/loopback_listener.h"
#include "support/processes.h"
#include "support/temporary_directory.h"
#include "support/x_server.h"
#include "x11/display.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::evaluate;
using testing::pump_for;
using testing::pump_until;
using velmarin::testing::running_children;

// The read the round trips make: one count in the store, answered by the
// command layer on its quick lane.
constexpr std::string_view kCheapRead = "get_notification_count";
constexpr std::string_view kBenchPrefix = "bench:";

// The same page as the app's main page for the bare view, telling its
// first frame to its own message handler.
constexpr std::string_view kFloorPage =
    R"(<!doctype html><html><head><script>
requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.floor.postMessage('painted')));
</script></head><body><h1>Velmarin</h1></body></html>)";

double milliseconds_between(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// ---- Processes and their resident memory.

// Resident megabytes of a process (its VmRSS).
double resident_mb(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Proportional megabytes of a process: each page shared with others
// counted in part, so the web processes' sum does not count the libraries
// they share with the process that started them in full again.
double proportional_mb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string name, line; rollup >> name;) {
    if (name == "Pss:") {
      double kb = 0;
      rollup >> kb;
      return kb / 1024.0;
    }
    std::getline(rollup, line);
  }
  return 0;
}

// WebKit's helper processes of `parent`, by the start of their name,
// summed.
double helpers_mb(pid_t parent, std::string_view name, double (*measure)(pid_t) = resident_mb) {
  double sum = 0;
  for (pid_t pid : running_children(parent, name)) sum += measure(pid);
  return sum;
}

constexpr std::string_view kWebProcess = "WebKitWebProces";
constexpr std::string_view kNetworkProcess = "WebKitNetworkPr";
// The windows' programs, by the kernel's names for them.
constexpr std::string_view kBenchWindowsProcess = "shell_bench_win";
constexpr std::string_view kDesktopWindowsProcess = "velmarin-window";

// ---- The shell: a WindowHost in this process, the windows in another.

// What a page told the desktop with one of the benchmark's calls.
struct Heard {
  Clock::time_point at;
  Json args;
};

// This process as the desktop: it starts the windows' program, answers the
// benchmark's calls itself and every other call with the command layer.
class BenchDesktop {
 public:
  BenchDesktop()
      : gtk_({1600, 1000, 24}),
        store_(open_store(folder_.path())),
        painted_frames_(folder_.path() / "painted-frames"),
        painted_frames_environment_({{"SHELL_BENCH_PAINTED_FRAMES", painted_frames_.string()}}),
        host_(std::filesystem::path(SHELL_BENCH_WINDOWS_PATH), services()) {}

  WindowHost& host() { return host_; }

  // The next call `name` a page makes from now on: what it said and when it
  // arrived here.
  Heard next_call(const std::string& name, const std::function<void()>& ask) {
    heard_.erase(name);
    ask();
    if (!pump_until([&] { return heard_.contains(name); }, 120s)) {
      throw std::runtime_error("the page never called " + name);
    }
    return heard_.at(name);
  }

  // Asks for the main window; milliseconds until its page's first frame
  // was reported here.
  double open_main_window() {
    const auto asked = Clock::now();
    const Heard painted = next_call("bench:painted", [&] {
      if (auto opened = host_.open({std::string(kMainLabel), ""}, {}); !opened) {
        throw std::runtime_error(opened.error());
      }
    });
    return milliseconds_between(asked, painted.at);
  }

  void close_main_window() { host_.close(std::string(kMainLabel)); }

  // Painted frames of the windows' process between two moments.
  int painted_frames_between(Clock::time_point start, Clock::time_point end) const {
    std::ifstream lines(painted_frames_);
    int count = 0;
    for (long long at = 0; lines >> at;) {
      const Clock::time_point time{std::chrono::nanoseconds(at)};
      if (time >= start && time <= end) ++count;
    }
    return count;
  }

 private:
  static std::shared_ptr<db::Database> open_store(const std::filesystem::path& folder) {
    auto opened = db::Database::open_at(folder / "velmarin.db");
    if (!opened) throw std::runtime_error("cannot open the benchmark's store: " + opened.error());
    return *opened;
  }

  WindowHostServices services() {
    return {.answer =
                [this](Json message, std::function<void(OrderedJson)> deliver) {
                  if (text_field(message, "cmd").starts_with(kBenchPrefix)) {
                    if (auto call = read_bridge_call(std::move(message))) {
                      heard_[call->command] = {Clock::now(), call->args};
                      deliver(success_reply(call->id, nullptr));
                    }
                    return;
                  }
                  answer_page_call(std::move(message), commands::CommandContext{.db = store_}, std::move(deliver));
                },
            .relaunch = [] {},
            .open_login_page = [] {}};
  }

  testing::GtkOnXvfb gtk_;
  velmarin::testing::TemporaryDirectory folder_;
  std::shared_ptr<db::Database> store_;
  std::filesystem::path painted_frames_;
  velmarin::testing::ScopedEnvironment painted_frames_environment_;
  std::map<std::string, Heard> heard_;
  WindowHost host_;
};

// ---- One window's life in a fresh process.

struct PanningFrames {
  double page_fps = 0;
  double painted_fps = 0;
};

// The main window of the shell, or a bare web view in a plain window.
class Subject {
 public:
  virtual ~Subject() = default;
  // Opens the window; milliseconds until its page's first frame.
  virtual double open_until_painted() = 0;
  virtual void close() = 0;
  // Loads the board-like page and pans it for three seconds.
  virtual PanningFrames pan() = 0;
  // The process that holds the web engine, while there is one.
  virtual std::optional<pid_t> engine_process() = 0;
};

constexpr int kPanSeconds = 3;

class ShellMainWindow : public Subject {
 public:
  double open_until_painted() override { return desktop_.open_main_window(); }
  void close() override { desktop_.close_main_window(); }
  std::optional<pid_t> engine_process() override { return desktop_.host().process_id(); }

  PanningFrames pan() override {
    auto& host = desktop_.host();
    desktop_.next_call("bench:board_ready", [&] { host.emit("bench:board", nullptr); });
    pump_for(1s);
    const auto start = Clock::now();
    const Heard panned = desktop_.next_call("bench:panned", [&] {
      host.emit("bench:pan", {{"seconds", kPanSeconds}});
    });
    const double seconds = milliseconds_between(start, panned.at) / 1000;
    return {panned.args.value("fps", 0.0), desktop_.painted_frames_between(start, panned.at) / seconds};
  }

 private:
  BenchDesktop desktop_;
};

class BareWebView : public Subject {
 public:
  BareWebView() : gtk_({1600, 1000, 24}) {}
  ~BareWebView() override {
    close();
    if (context_) g_object_unref(context_);
  }
  double open_until_painted() override {
    const auto asked = Clock::now();
    if (!context_) context_ = webkit_web_context_new_ephemeral();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1200, 800);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    painted_.reset();
    g_signal_connect(content, "script-message-received::floor",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer painted) {
                       *static_cast<std::optional<Clock::time_point>*>(painted) = Clock::now();
                     }),
                     &painted_);
    webkit_user_content_manager_register_script_message_handler(content, "floor");
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, nullptr));
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    webkit_web_view_load_html(view_, std::string(kFloorPage).c_str(), "http://127.0.0.1/");
    gtk_widget_show_all(window_);
    pump_until([&] { return painted_.has_value(); });
    return milliseconds_between(asked, *painted_);
  }
  void close() override {
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
  }
  std::optional<pid_t> engine_process() override { return getpid(); }

  // The page's own animation frames, and the frames the window painted.
  PanningFrames pan() override {
    webkit_web_view_load_html(view_, bench::kBareBoardPage.c_str(), "http://127.0.0.1/");
    pump_until([&] { return evaluate(view_, "typeof window.pan") == "\"function\""; });
    pump_for(1s);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view_));
    int painted = 0;
    const gulong handler =
        g_signal_connect(clock, "after-paint",
                         G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }), &painted);
    const auto start = Clock::now();
    const std::string script =
        "window.pan(" + std::to_string(kPanSeconds) + ").then((fps) => { window.panned = fps; })";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    pump_until([&] { return evaluate(view_, "window.panned !== undefined") == "true"; });
    const double seconds = milliseconds_between(start, Clock::now()) / 1000;
    g_signal_handler_disconnect(clock, handler);
    return {std::stod(evaluate(view_, "window.panned").value_or("0")), painted / seconds};
  }

 private:
  testing::GtkOnXvfb gtk_;
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::optional<Clock::time_point> painted_;
};

void print_figures(const std::map<std::string, double>& figures) {
  for (const auto& [name, value] : figures) std::printf("%s %.2f\n", name.c_str(), value);
  std::fflush(stdout);
}

// Runs the window's life and prints "name value" lines: cold opening,
// memory with the window open, reopening 10 s after a close, and unless
// only the `times` are asked for, panning and memory a minute after the
// last close. "ui" is this process: the desktop's side for the shell (the
// windows and the web engine are in the windows' process), everything but
// the web processes for the floor.
int run_window_life(std::string_view kind, bool times) {
  std::unique_ptr<Subject> subject;
  if (kind == "shell") {
    subject = std::make_unique<ShellMainWindow>();
  } else {
    subject = std::make_unique<BareWebView>();
  }
  const bool separate_engine = kind == "shell";
  std::map<std::string, double> figures;
  pump_for(2s);
  figures["ui_no_window_mb"] = resident_mb(getpid());

  figures["cold_ms"] = subject->open_until_painted();
  pump_for(3s);
  const pid_t engine = subject->engine_process().value_or(0);
  figures["ui_open_mb"] = resident_mb(getpid());
  if (separate_engine) {
    figures["windows_open_mb"] = resident_mb(engine);
    figures["windows_open_pss_mb"] = proportional_mb(engine);
  }
  figures["web_open_mb"] = helpers_mb(engine, kWebProcess);
  figures["web_open_pss_mb"] = helpers_mb(engine, kWebProcess, proportional_mb);
  figures["network_open_mb"] = helpers_mb(engine, kNetworkProcess);

  // Closed long enough for what follows a close to have happened (and,
  // for the shell, well within the windows' process's linger).
  subject->close();
  pump_for(10s);
  if (separate_engine) {
    // What the windows' process keeps while it lingers: itself and the
    // spare web view's process.
    figures["windows_lingering_mb"] = resident_mb(engine);
    figures["web_lingering_mb"] = helpers_mb(engine, kWebProcess);
    figures["web_lingering_pss_mb"] = helpers_mb(engine, kWebProcess, proportional_mb);
  }
  figures["reopen_ms"] = subject->open_until_painted();
  if (times) {
    print_figures(figures);
    return 0;
  }

  const PanningFrames panning = subject->pan();
  figures["pan_page_fps"] = panning.page_fps;
  figures["pan_painted_fps"] = panning.painted_fps;

  const pid_t engine_while_open = subject->engine_process().value_or(0);
  subject->close();
  pump_for(60s);
  figures["ui_after_close_mb"] = resident_mb(getpid());
  if (separate_engine) {
    figures["windows_process_after_close"] =
        static_cast<double>(running_children(getpid(), kBenchWindowsProcess).size());
  }
  figures["web_processes_after_close"] = static_cast<double>(running_children(engine_while_open, kWebProcess).size());
  figures["web_after_close_mb"] = helpers_mb(engine_while_open, kWebProcess);
  print_figures(figures);
  return 0;
}

// ---- The benchmarks.

std::string self_path() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// "name value" lines of a program's output; the session's services may
// write lines of their own.
std::map<std::string, double> read_figures(const std::string& output) {
  std::map<std::string, double> figures;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    double value = 0;
    std::string rest;
    if (fields >> name >> value && !(fields >> rest)) figures[name] = value;
  }
  return figures;
}

std::map<std::string, double> window_life(std::string_view kind, bool gdk_gl, bool times) {
  velmarin::testing::EnvironmentChanges environment;
  // An empty GDK_GL is GDK's own default: OpenGL where the display has it.
  // The windows' process inherits it.
  if (gdk_gl) environment["GDK_GL"] = "";
  const auto finished = velmarin::testing::run_program(
      {self_path(), times ? "--window-times" : "--window", std::string(kind)}, environment);
  auto figures = read_figures(finished.out);
  if (figures.empty()) throw std::runtime_error("the window run failed: " + finished.err);
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Every figure of the main window beside the bare view's, and their
// ratio where the goal is one; arg 0: GDK's OpenGL off, as the desktop
// opens its display; 1: on. The times are medians of five processes each,
// the shell's and the bare view's taken in turn so both see the same load.
void BM_MainWindowBesideABareWebView(benchmark::State& state) {
  constexpr int kRounds = 5;
  const bool gdk_gl = state.range(0) == 1;
  for (auto _ : state) {
    const auto floor = window_life("floor", gdk_gl, false);
    const auto shell = window_life("shell", gdk_gl, false);
    for (const auto& [name, value] : shell) state.counters[name] = value;
    for (const auto& [name, value] : floor) state.counters["floor_" + name] = value;
    std::map<std::string, std::vector<double>> times;
    for (const auto* name : {"cold_ms", "reopen_ms"}) {
      times[name].push_back(shell.at(name));
      times[std::string("floor_") + name].push_back(floor.at(name));
    }
    for (int round = 1; round < kRounds; ++round) {
      for (const auto& [name, value] : window_life("floor", gdk_gl, true)) {
        if (times.contains("floor_" + name)) times["floor_" + name].push_back(value);
      }
      for (const auto& [name, value] : window_life("shell", gdk_gl, true)) {
        if (times.contains(name)) times[name].push_back(value);
      }
    }
    for (const auto& [name, values] : times) state.counters[name] = median(values);
    state.counters["cold_ratio"] = state.counters["cold_ms"] / state.counters["floor_cold_ms"];
    state.counters["after_close_ratio"] = shell.at("ui_after_close_mb") / shell.at("ui_no_window_mb");
  }
}
BENCHMARK(BM_MainWindowBesideABareWebView)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The desktop with its main window open, for the bridge's figures.
BenchDesktop& desktop_with_a_window() {
  static BenchDesktop instance;
  [[maybe_unused]] static const bool opened = (instance.open_main_window(), true);
  return instance;
}

// A call that crosses the line: page → windows' process → this process,
// where the command layer answers it from the store → the reply back the
// same way; 1,000 in a row as the page times them.
void BM_BridgeRoundTrip(benchmark::State& state) {
  BenchDesktop& desktop = desktop_with_a_window();
  Heard result;
  for (auto _ : state) {
    result = desktop.next_call("bench:round_trips", [&] {
      desktop.host().emit("bench:round_trips", {{"command", kCheapRead}, {"count", 1000}});
    });
  }
  if (result.args.value("failed", 0) != 0) state.SkipWithError("a round trip's reply was an error");
  state.counters["median_ms"] = result.args.value("median", 0.0);
  state.counters["p99_ms"] = result.args.value("p99", 0.0);
}
BENCHMARK(BM_BridgeRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

// Events emitted on the desktop's side, through the line into one page;
// the page counts them, and says its count once the last has arrived.
void BM_EventsIntoAPage(benchmark::State& state) {
  constexpr int kEvents = 20000;
  BenchDesktop& desktop = desktop_with_a_window();
  const OrderedJson payload{{"text", "a small piece"}};
  for (auto _ : state) {
    const auto start = Clock::now();
    const Heard counted = desktop.next_call("bench:events", [&] {
      for (int i = 0; i < kEvents; ++i) desktop.host().emit("ai_stream_chunk", payload);
      desktop.host().emit("bench:events_sent", nullptr);
    });
    if (counted.args.value("count", 0) != kEvents) state.SkipWithError("the page lost events");
    state.counters["events_per_s"] = kEvents / (milliseconds_between(start, counted.at) / 1000);
  }
}
BENCHMARK(BM_EventsIntoAPage)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The real desktop in the tray.

// The managed top-level window with this title, or none.
std::optional<Window> window_titled(Display* display, const std::string& title) {
  const Atom name = x11::intern_atom(display, "_NET_WM_NAME");
  for (Window window :
       x11::read_window_list(display, DefaultRootWindow(display), x11::intern_atom(display, "_NET_CLIENT_LIST"))) {
    if (auto property = x11::read_property(display, window, name); property && property->bytes == title) return window;
  }
  return std::nullopt;
}

// Asks the window to close, as the window manager's close button does.
void ask_to_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x11::intern_atom(display, "WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(x11::intern_atom(display, "WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// The real velmarin-desktop started for the login (`--minimized`) on its
// own Xvfb with openbox, on this benchmark's session bus, with a fresh
// home: its resident memory 70 s after the start, with its main window
// open (`--action open`, 15 s after asking), and 60 s after that window
// closed, when no windows' process may be left.
void BM_TrayOnlyDesktop(benchmark::State& state) {
  for (auto _ : state) {
    velmarin::testing::XServer server({1920, 1080, 24});
    velmarin::testing::Child window_manager = velmarin::testing::start_window_manager(server);
    velmarin::testing::TemporaryDirectory home;
    std::filesystem::create_directories(home.path() / ".velmarin");
    const std::string closed = "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port());
    {
      auto store = db::Database::open_at(home.path() / ".velmarin" / "velmarin.db");
      if (!store) throw std::runtime_error(store.error());
      (void)(*store)->set_config("device_id", "7a1f0c7e-0000-4000-8000-00000000b1e7");
      (void)(*store)->set_config("server_url", closed);
    }
    velmarin::testing::EnvironmentChanges environment = server.environment();
    environment["HOME"] = home.path().string();
    environment["XDG_DATA_HOME"] = (home.path() / ".local/share").string();
    environment["XDG_CONFIG_HOME"] = (home.path() / ".config").string();
    environment["XDG_CACHE_HOME"] = (home.path() / ".cache").string();
    environment["NO_AT_BRIDGE"] = "1";
    environment["VELMARIN_MODEL_HUB_URL"] = closed;
    environment["VELMARIN_UPDATE_URL"] = closed;
    environment["GDK_GL"] = std::nullopt;
    velmarin::testing::Child desktop({VELMARIN_DESKTOP_PATH, "--minimized"},
                                     {.environment = environment, .output_file = home.path() / "desktop.log"});
    std::this_thread::sleep_for(70s);
    if (!desktop.running()) throw std::runtime_error("velmarin-desktop ended during its start");
    state.counters["tray_only_mb"] = resident_mb(desktop.pid());

    velmarin::testing::run_program({VELMARIN_DESKTOP_PATH, "--action", "open"}, environment);
    std::this_thread::sleep_for(15s);
    const auto window = window_titled(server.display(), "Velmarin");
    if (!window) throw std::runtime_error("the main window did not open within 15 s");
    state.counters["open_mb"] = resident_mb(desktop.pid());
    const auto windows = running_children(desktop.pid(), kDesktopWindowsProcess);
    if (windows.size() == 1) {
      state.counters["windows_open_mb"] = resident_mb(windows.front());
      state.counters["web_open_mb"] = helpers_mb(windows.front(), kWebProcess);
    }

    ask_to_close(server.display(), *window);
    std::this_thread::sleep_for(60s);
    state.counters["after_close_mb"] = resident_mb(desktop.pid());
    state.counters["windows_processes_after_close"] =
        static_cast<double>(running_children(desktop.pid(), kDesktopWindowsProcess).size());
    state.counters["after_close_ratio"] = state.counters["after_close_mb"] / state.counters["tray_only_mb"];
  }
}
BENCHMARK(BM_TrayOnlyDesktop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmarin::shell

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--window") return velmarin::shell::run_window_life(argv[2], false);
  if (argc == 3 && std::string_view(argv[1]) == "--window-times") {
    return velmarin::shell::run_window_life(argv[2], true);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
