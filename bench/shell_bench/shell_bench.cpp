// The bridge and the windows under Xvfb, in one process: a no-op command's
// round trip as the page measures it, events delivered into a page per
// second, and the time from asking for the main window to its page's
// shell:page_ready (the first window starts the web process; a second one
// reuses it). Start it as `dbus-run-session -- shell_bench` or with any
// X display; it starts its own Xvfb.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "shell/bridge.h"
#include "shell/bridge_protocol.h"
#include "shell/gtk_on_xvfb.h"
#include "shell/web_views.h"
#include "shell/windows.h"

namespace velmarin::shell {
namespace {

using Clock = std::chrono::steady_clock;
using testing::evaluate;
using testing::pump_until;

constexpr std::string_view kPage =
    R"(<!doctype html><html><head><script src="/bench.js"></script></head><body></body></html>)";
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
window.invoke('shell:page_ready', {});
)";

struct Desk {
  Desk() : gtk({1600, 1000, 24}) {
    views = std::make_unique<WebViews>(
        static_assets({{"/index.html", kPage}, {"/bench.js", kScript}}),
        [this](WebKitWebView* view, std::string text) { bridge->receive(view, text); }, [](const std::string&) {});
    windows = std::make_unique<Windows>(*views);
    bridge =
        std::make_unique<Bridge>(*windows, ShellServices{.relaunch = [] {},
                                                         .open_external = [](const std::string&) {},
                                                         .open_login_page = [] {},
                                                         .command_context = [] { return commands::CommandContext{}; }});
  }
  testing::GtkOnXvfb gtk;
  std::unique_ptr<WebViews> views;
  std::unique_ptr<Windows> windows;
  std::unique_ptr<Bridge> bridge;
};

Desk& desk() {
  static Desk instance;
  return instance;
}

OpenWindow& ready_window(std::string_view label) {
  auto& d = desk();
  if (label == kMainLabel) {
    d.windows->create_main_window();
  } else {
    d.windows->create_window(small_window_layout(std::string(label), "Bench", "/", 480, 320));
  }
  pump_until([&] { return d.windows->find(label)->page_ready; });
  return *d.windows->find(label);
}

// This process's resident memory in megabytes: all of it, or only what
// is not backed by files (libraries' code pages can be dropped and read
// again; the heap cannot).
double resident_mb(bool anonymous_only = false) {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0, file_backed = 0;
  statm >> pages >> resident >> file_backed;
  return static_cast<double>(anonymous_only ? resident - file_backed : resident) * sysconf(_SC_PAGESIZE) /
         (1024.0 * 1024.0);
}

// The desktop's process before any window (as in the tray), with the main
// window's page up, and after the last window has closed: the freed
// memory goes back to the system within a minute. Runs first, before any
// other benchmark opens a window.
void BM_MemoryAfterTheLastWindowCloses(benchmark::State& state) {
  auto& d = desk();
  for (auto _ : state) {
    const double before = resident_mb();
    const double heap_before = resident_mb(true);
    ready_window(kMainLabel);
    const double open = resident_mb();
    const double heap_open = resident_mb(true);
    d.windows->close(kMainLabel);
    const auto closed = Clock::now();
    pump_until([&] { return resident_mb() <= before * 1.2; }, std::chrono::seconds(60));
    state.counters["no_window_mb"] = before;
    state.counters["main_open_mb"] = open;
    state.counters["after_close_mb"] = resident_mb();
    state.counters["anon_no_window_mb"] = heap_before;
    state.counters["anon_main_open_mb"] = heap_open;
    state.counters["anon_after_close_mb"] = resident_mb(true);
    state.counters["back_after_s"] = std::chrono::duration<double>(Clock::now() - closed).count();
  }
}
BENCHMARK(BM_MemoryAfterTheLastWindowCloses)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first window starts the web process (cold); later ones reuse it.
void BM_TimeToPageReady(benchmark::State& state) {
  auto& d = desk();
  std::vector<double> times;
  for (auto _ : state) {
    d.windows->close(kMainLabel);
    const auto start = Clock::now();
    ready_window(kMainLabel);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    state.SetIterationTime(times.back());
    // Another window keeps the web process alive for the next main window.
    if (!d.windows->find("bench")) ready_window("bench");
  }
  state.counters["cold_ms"] = times.front() * 1000;
  std::sort(times.begin() + 1, times.end());
  state.counters["again_median_ms"] = times[1 + (times.size() - 1) / 2] * 1000;
}
BENCHMARK(BM_TimeToPageReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BridgeRoundTrip(benchmark::State& state) {
  OpenWindow& window = ready_window("bench");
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
  OpenWindow& window = ready_window("bench");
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

BENCHMARK_MAIN();
