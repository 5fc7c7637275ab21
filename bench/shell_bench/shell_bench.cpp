// The bridge and the windows under Xvfb: a no-op command's round trip as
// the page measures it, events delivered into a page per second, and the
// main window's life beside a bare WebKit web view showing the same static
// page (the floor): its cold opening, its reopening after it was closed,
// resident memory before, during and after it, and panning a board-like
// page. Start it as `dbus-run-session -- shell_bench`; it starts its own
// Xvfb.
//
// The window figures come from fresh processes of this program (`--window
// shell|floor`), one per measurement, so that each cold figure is a
// process's first web view. The benchmark runs them with GDK's OpenGL off
// (as the desktop opens its display) and on.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "shell/bridge.h"
#include "shell/bridge_protocol.h"
#include "shell/gtk_on_xvfb.h"
#include "shell/page_calls.h"
#include "shell/web_views.h"
#include "shell/windows.h"
#include "support/processes.h"

namespace velmarin::shell {
namespace {

using Clock = std::chrono::steady_clock;
using testing::evaluate;
using testing::pump_for;
using testing::pump_until;

constexpr std::string_view kPage =
    R"(<!doctype html><html><head><script src="/bench.js"></script></head><body><h1>Velmarin</h1></body></html>)";
// The page says it is ready once its first frame has been drawn: the
// second animation frame runs after the first one was handed on.
constexpr std::string_view kScript = R"(
window.events = 0;
window.pending = new Map();
window.__velmarinReceive = (m) => {
  if (m.event) { window.events++; return; }
  const done = window.pending.get(m.id);
  if (done) { window.pending.delete(m.id); done(m); }
};
let next = 0;
window.invoke = (cmd, args) => new Promise((done) => {
  const id = ++next;
  window.pending.set(id, done);
  window.webkit.messageHandlers.velmarin.postMessage(JSON.stringify({id, cmd, args}));
});
window.roundTrips = async (count) => {
  const times = [];
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    await window.invoke('shell:app_version', {});
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  window.result = {median: times[Math.floor(count / 2)], p99: times[Math.floor(count * 0.99)]};
};
requestAnimationFrame(() => requestAnimationFrame(() => window.invoke('shell:page_ready', {})));
)";
// The same page for the bare view, telling its first frame to its own
// message handler.
constexpr std::string_view kFloorPage =
    R"(<!doctype html><html><head><script>
requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.floor.postMessage('painted')));
</script></head><body><h1>Velmarin</h1></body></html>)";

// A board as the board view draws it: cards and curved links in one
// viewport that panning moves with a CSS transform. `pan(seconds)` moves
// it every animation frame and counts the frames.
constexpr std::string_view kBoardBody = R"(<!doctype html><html><head><style>
body { margin: 0; overflow: hidden; font: 13px sans-serif; background: #f6f6f4; }
#viewport { position: absolute; transform-origin: 0 0; }
.card { position: absolute; width: 180px; padding: 10px; border-radius: 10px; background: white;
        box-shadow: 0 2px 8px rgba(0,0,0,.15); border: 1px solid #ddd; }
svg { position: absolute; overflow: visible; }
</style></head><body><div id="viewport"><svg id="links" width="1" height="1"></svg></div>)";
constexpr std::string_view kBoardScript = R"(const viewport = document.getElementById('viewport');
const links = document.getElementById('links');
let paths = '';
for (let i = 0; i < 300; i++) {
  const x = (i % 20) * 240, y = Math.floor(i / 20) * 160;
  const card = document.createElement('div');
  card.className = 'card';
  card.style.left = x + 'px';
  card.style.top = y + 'px';
  card.textContent = 'Memory ' + i + ': a note taken from the screen, with a few words of its text';
  viewport.appendChild(card);
  const tx = ((i * 7) % 20) * 240, ty = Math.floor(((i * 13) % 300) / 20) * 160;
  paths += `<path d="M${x + 90} ${y + 40} C ${x + 90} ${y + 120}, ${tx + 90} ${ty - 40}, ${tx + 90} ${ty + 40}"
    stroke="#8a8aff" stroke-width="2" fill="none"/>`;
}
links.innerHTML = paths;
window.pan = (seconds) => new Promise((done) => {
  const start = performance.now();
  let frames = 0;
  const step = (now) => {
    const t = (now - start) / 1000;
    viewport.style.transform = `translate(${-800 * Math.sin(t) - 400}px, ${-500 * Math.cos(t * 0.7) - 300}px)`;
    frames++;
    if (t < seconds) requestAnimationFrame(step); else done(frames / t);
  };
  requestAnimationFrame(step);
});
)";
// The app's pages take scripts from their own files only; the bare view's
// page carries it.
const std::string kAppBoardPage = std::string(kBoardBody) + R"(<script src="/board.js"></script></body></html>)";
const std::string kBareBoardPage =
    std::string(kBoardBody) + "<script>" + std::string(kBoardScript) + "</script></body></html>";

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Desk {
  Desk() : gtk({1600, 1000, 24}) {
    views = std::make_unique<WebViews>(
        static_assets({{"/index.html", kPage},
                       {"/bench.js", kScript},
                       {"/board.html", kAppBoardPage},
                       {"/board.js", kBoardScript}}),
        [this](WebKitWebView* view, std::string text) { bridge->receive(view, text); }, [](const std::string&) {});
    windows = std::make_unique<Windows>(*views);
    bridge =
        std::make_unique<Bridge>(*windows, ShellServices{.relaunch = [] {},
                                                         .open_external = [](const std::string&) {},
                                                         .open_login_page = [] {},
                                                         .answer =
                                                             [this](std::uint64_t window_id, const std::string& text) {
                                                               answer_page_message(text, commands::CommandContext{},
                                                                                   bridge->deliver_to(window_id));
                                                             }});
  }
  testing::GtkOnXvfb gtk;
  std::unique_ptr<WebViews> views;
  std::unique_ptr<Windows> windows;
  std::unique_ptr<Bridge> bridge;
};

OpenWindow& ready_window(Desk& d, std::string_view label) {
  if (label == kMainLabel) {
    d.windows->create_main_window();
  } else {
    d.windows->create_window(small_window_layout(std::string(label), "Bench", "/", 480, 320));
  }
  pump_until([&] { return d.windows->find(label)->page_ready; });
  return *d.windows->find(label);
}

// ---- Resident memory, per process.

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;
};

std::vector<ProcessEntry> all_processes() {
  std::vector<ProcessEntry> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    found.push_back({pid, parent, line.substr(open + 1, close - open - 1)});
  }
  closedir(proc);
  return found;
}

// Resident megabytes of a process: all of it, or only what is not backed
// by files (libraries' pages can be dropped and read again; the heap
// cannot).
double resident_mb(pid_t pid, bool anonymous_only = false) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0, file_backed = 0;
  if (!(statm >> pages >> resident >> file_backed)) return 0;
  return static_cast<double>(anonymous_only ? resident - file_backed : resident) * sysconf(_SC_PAGESIZE) /
         (1024.0 * 1024.0);
}

// Proportional megabytes of a process: each page shared with others
// counted in part, so the web processes' sum does not count the libraries
// they share with this one in full again.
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

// WebKit's helper processes of this process, by the start of their name,
// summed.
double helpers_mb(
    std::string_view name, double (*measure)(pid_t) = [](pid_t pid) { return resident_mb(pid); }) {
  double sum = 0;
  for (const auto& process : all_processes()) {
    if (process.parent == getpid() && process.name.starts_with(name)) sum += measure(process.pid);
  }
  return sum;
}

int web_process_count() {
  int count = 0;
  for (const auto& process : all_processes()) {
    if (process.parent == getpid() && process.name.starts_with("WebKitWebProces")) ++count;
  }
  return count;
}

// ---- One window's life in a fresh process.

// The main window of the shell, or a bare web view in a plain window.
class Subject {
 public:
  virtual ~Subject() = default;
  // Opens the window and runs the loop until its page's first frame.
  virtual void open_until_painted() = 0;
  virtual void close() = 0;
  virtual WebKitWebView* view() = 0;
  virtual void load_board() = 0;
};

class ShellMainWindow : public Subject {
 public:
  void open_until_painted() override { ready_window(desk_, kMainLabel); }
  void close() override { desk_.windows->close(kMainLabel); }
  WebKitWebView* view() override { return desk_.windows->find(kMainLabel)->view; }
  void load_board() override { webkit_web_view_load_uri(view(), (std::string(kAppOrigin) + "/board.html").c_str()); }

 private:
  Desk desk_;
};

class BareWebView : public Subject {
 public:
  BareWebView() : gtk_({1600, 1000, 24}) {}
  ~BareWebView() override {
    close();
    if (context_) g_object_unref(context_);
  }
  void open_until_painted() override {
    if (!context_) context_ = webkit_web_context_new_ephemeral();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1200, 800);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    painted_ = false;
    g_signal_connect(content, "script-message-received::floor",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer painted) {
                       *static_cast<bool*>(painted) = true;
                     }),
                     &painted_);
    webkit_user_content_manager_register_script_message_handler(content, "floor");
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, nullptr));
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    webkit_web_view_load_html(view_, std::string(kFloorPage).c_str(), "http://127.0.0.1/");
    gtk_widget_show_all(window_);
    pump_until([&] { return painted_; });
  }
  void close() override {
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
  }
  WebKitWebView* view() override { return view_; }
  void load_board() override { webkit_web_view_load_html(view_, kBareBoardPage.c_str(), "http://127.0.0.1/"); }

 private:
  testing::GtkOnXvfb gtk_;
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool painted_ = false;
};

// Frames per second while the board-like page pans for three seconds: the
// page's own animation frames, and the frames the window painted.
std::pair<double, double> panning_frames(Subject& subject) {
  WebKitWebView* view = subject.view();
  subject.load_board();
  pump_until([&] { return evaluate(view, "typeof window.pan") == "\"function\""; });
  pump_for(std::chrono::seconds(1));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
  int painted = 0;
  const gulong handler = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }), &painted);
  const auto start = Clock::now();
  webkit_web_view_evaluate_javascript(view, "window.pan(3).then((fps) => { window.panned = fps; })", -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  pump_until([&] { return evaluate(view, "window.panned !== undefined") == "true"; });
  const double seconds = milliseconds_since(start) / 1000;
  g_signal_handler_disconnect(clock, handler);
  const double page_fps = std::stod(evaluate(view, "window.panned").value_or("0"));
  return {page_fps, painted / seconds};
}

void print_figures(const std::map<std::string, double>& figures) {
  for (const auto& [name, value] : figures) std::printf("%s %.2f\n", name.c_str(), value);
  std::fflush(stdout);
}

// Runs the window's life and prints "name value" lines: cold opening,
// memory with the window open, reopening after a close, and unless only
// the `times` are asked for, panning and memory a minute after the last
// close.
int run_window_life(std::string_view kind, bool times) {
  std::unique_ptr<Subject> subject;
  if (kind == "shell") {
    subject = std::make_unique<ShellMainWindow>();
  } else {
    subject = std::make_unique<BareWebView>();
  }
  std::map<std::string, double> figures;
  pump_for(std::chrono::seconds(2));
  figures["ui_no_window_mb"] = resident_mb(getpid());

  auto start = Clock::now();
  subject->open_until_painted();
  figures["cold_ms"] = milliseconds_since(start);
  pump_for(std::chrono::seconds(3));
  figures["ui_open_mb"] = resident_mb(getpid());
  figures["web_open_mb"] = helpers_mb("WebKitWebProces");
  figures["web_open_pss_mb"] = helpers_mb("WebKitWebProces", proportional_mb);
  figures["network_open_mb"] = helpers_mb("WebKitNetworkPr");

  // Closed long enough for what follows a close to have happened.
  subject->close();
  pump_for(std::chrono::seconds(10));
  start = Clock::now();
  subject->open_until_painted();
  figures["reopen_ms"] = milliseconds_since(start);
  if (times) {
    print_figures(figures);
    return 0;
  }

  const auto [page_fps, painted_fps] = panning_frames(*subject);
  figures["pan_page_fps"] = page_fps;
  figures["pan_painted_fps"] = painted_fps;

  subject->close();
  pump_for(std::chrono::seconds(60));
  figures["ui_after_close_mb"] = resident_mb(getpid());
  figures["ui_anon_after_close_mb"] = resident_mb(getpid(), true);
  figures["web_after_close_mb"] = helpers_mb("WebKitWebProces");
  figures["web_after_close_pss_mb"] = helpers_mb("WebKitWebProces", proportional_mb);
  figures["web_processes_after_close"] = web_process_count();
  print_figures(figures);
  return 0;
}

// ---- The benchmarks.

std::string self_path() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::map<std::string, double> window_life(std::string_view kind, bool gdk_gl, bool times) {
  velmarin::testing::EnvironmentChanges environment;
  // An empty GDK_GL is GDK's own default: OpenGL where the display has it.
  if (gdk_gl) environment["GDK_GL"] = "";
  const auto finished = velmarin::testing::run_program(
      {self_path(), times ? "--window-times" : "--window", std::string(kind)}, environment);
  std::map<std::string, double> figures;
  std::istringstream lines(finished.out);
  // Lines of "name value"; the session's services may write lines of their own.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    double value = 0;
    std::string rest;
    if (fields >> name >> value && !(fields >> rest)) figures[name] = value;
  }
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
      for (const auto& [name, value] : window_life("floor", gdk_gl, true)) times["floor_" + name].push_back(value);
      for (const auto& [name, value] : window_life("shell", gdk_gl, true)) times[name].push_back(value);
    }
    for (const auto& [name, values] : times) state.counters[name] = median(values);
    state.counters["cold_ratio"] = state.counters["cold_ms"] / state.counters["floor_cold_ms"];
    state.counters["after_close_ratio"] = shell.at("ui_after_close_mb") / shell.at("ui_no_window_mb");
  }
}
BENCHMARK(BM_MainWindowBesideABareWebView)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

Desk& desk() {
  static Desk instance;
  return instance;
}

void BM_BridgeRoundTrip(benchmark::State& state) {
  OpenWindow& window = ready_window(desk(), "bench");
  for (auto _ : state) {
    evaluate(window.view, "(window.result = undefined, window.roundTrips(1000), true)");
    pump_until([&] { return evaluate(window.view, "window.result !== undefined") == "true"; });
  }
  const auto median = evaluate(window.view, "window.result.median");
  const auto p99 = evaluate(window.view, "window.result.p99");
  state.counters["median_ms"] = std::stod(median.value_or("0"));
  state.counters["p99_ms"] = std::stod(p99.value_or("0"));
}
BENCHMARK(BM_BridgeRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EventsIntoAPage(benchmark::State& state) {
  constexpr int kEvents = 20000;
  OpenWindow& window = ready_window(desk(), "bench");
  auto& d = desk();
  const OrderedJson message = event_message("ai_stream_chunk", OrderedJson{{"text", "a small piece"}});
  for (auto _ : state) {
    evaluate(window.view, "(window.events = 0, true)");
    const auto start = Clock::now();
    for (int i = 0; i < kEvents; ++i) d.bridge->send(window.id, message);
    pump_until([&] { return evaluate(window.view, "window.events") == std::to_string(kEvents); });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["events_per_s"] = kEvents / seconds;
  }
}
BENCHMARK(BM_EventsIntoAPage)->Iterations(1)->Unit(benchmark::kMillisecond);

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
