// What the always-on desktop costs while the screen stays as it is: the
// real velmarin-desktop (capture loop on) on its own 1920x1080 Xvfb, for a
// measured stretch of at least 300 s per case. Figures: processor time of
// the desktop and all its children (the capture helper included) as a share
// of one core, how often the helper ran, and, for the text page, how long a
// changed line takes to be stored.
//
// Run it under its own session bus, one case or all in a row:
//   dbus-run-session -- build/bench/idle_bench/idle_bench [--case NAME] [--seconds N] [--logs DIR]
// Cases: page, blank, cursor, clock, terminal, page-without-damage.
//
// The desktop starts with --minimized, as the autostart entry starts it, so
// no window of its own covers the page.

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "support/loopback_listener.h"
#include "support/processes.h"
#include "support/temporary_directory.h"
#include "support/x_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using velmarin::testing::Child;
using velmarin::testing::EnvironmentChanges;
using velmarin::testing::XServer;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Past the desktop's start and its first screen read (tick 30 is at 60 s).
constexpr auto kSettle = 70s;

enum class Screen { page, blank, cursor, clock, terminal };

struct Case {
  std::string name;
  Screen screen;
  bool damage = true;
  std::string what;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"page", Screen::page, true, "static full-screen text page in front"},
      {"blank", Screen::blank, true, "blank screen, no window"},
      {"cursor", Screen::cursor, true, "text page with a blinking text cursor"},
      {"clock", Screen::clock, true, "text page with a clock showing seconds"},
      {"terminal", Screen::terminal, true, "terminal (a skipped application) with a blinking cursor in front"},
      {"page-without-damage", Screen::page, false, "static text page, X server without Damage (every tick reads)"},
  };
  return all;
}

// Sentences for 40 lines of a reading page.
std::vector<std::string> page_lines() {
  static const char* const words[] = {"quarterly", "planning",  "review",  "budget",  "hiring",   "timeline",
                                      "customer",  "interview", "notes",   "roadmap", "priority", "design",
                                      "release",   "feedback",  "meeting", "summary", "decision", "owner"};
  std::vector<std::string> lines;
  for (int line = 0; line < 40; ++line) {
    std::string text;
    for (int word = 0; word < 22; ++word) {
      if (!text.empty()) text += ' ';
      text += words[(line * 7 + word * 5 + word * word) % std::size(words)];
    }
    lines.push_back("Line " + std::to_string(line + 1) + ": " + text + ".");
  }
  return lines;
}

// The bench's own X client: one full-screen window of the class "Firefox"
// (a productive application: a screen tick every 20 s), or of a terminal's
// class (an application whose screen is never captured), made the active
// window, drawn on its own thread and connection.
class Painter {
 public:
  Painter(const std::string& display_name, Screen screen) : screen_(screen), lines_(page_lines()) {
    if (screen_ == Screen::blank) return;
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) throw std::runtime_error("painter: cannot open " + display_name);
    const int number = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, number), 0, 0, kWidth, kHeight, 0,
                                  BlackPixel(display_, number), WhitePixel(display_, number));
    using namespace std::string_literals;
    const std::string wm_class = screen_ == Screen::terminal ? "gnome-terminal\0Gnome-terminal"s : "firefox\0Firefox"s;
    XChangeProperty(display_, window_, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(wm_class.data()), static_cast<int>(wm_class.size()) + 1);
    XSelectInput(display_, window_, ExposureMask);
    XMapWindow(display_, window_);
    long active = static_cast<long>(window_);
    XChangeProperty(display_, RootWindow(display_, number), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&active), 1);
    font_ = XftFontOpenName(display_, number, "DejaVu Sans:pixelsize=16");
    if (font_ == nullptr) throw std::runtime_error("painter: no DejaVu Sans font");
    XftColorAllocName(display_, DefaultVisual(display_, number), DefaultColormap(display_, number), "black", &ink_);
    canvas_ = XftDrawCreate(display_, window_, DefaultVisual(display_, number), DefaultColormap(display_, number));
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XFlush(display_);
    thread_ = std::thread([this] { run(); });
  }
  ~Painter() {
    if (display_ == nullptr) return;
    stop_ = true;
    thread_.join();
    XftDrawDestroy(canvas_);
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // Replaces the page's fifth line with new words.
  void change_a_line() { change_ = true; }

 private:
  void run() {
    const int fd = ConnectionNumber(display_);
    bool cursor_on = false;
    auto next_tick = Steady::now();
    while (!stop_) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == Expose && event.xexpose.count == 0) draw_page();
      }
      if (change_.exchange(false)) {
        lines_[4] = "Line 5: the board approved the revised onboarding checklist for new support engineers today.";
        draw_page();
      }
      if (Steady::now() >= next_tick) {
        if (screen_ == Screen::cursor || screen_ == Screen::terminal) {
          cursor_on = !cursor_on;
          draw_cursor(cursor_on);
        } else if (screen_ == Screen::clock) {
          draw_clock();
        }
        // A text cursor blinks about every half second; the clock shows seconds.
        next_tick += screen_ == Screen::clock ? 1000ms : 530ms;
      }
      XFlush(display_);
      pollfd wait{fd, POLLIN, 0};
      ::poll(&wait, 1, 100);
    }
  }

  int line_y(std::size_t line) const { return 30 + static_cast<int>(line) * 26; }

  void draw_page() {
    XSetForeground(display_, gc_, WhitePixel(display_, DefaultScreen(display_)));
    XFillRectangle(display_, window_, gc_, 0, 0, kWidth, kHeight);
    for (std::size_t line = 0; line < lines_.size(); ++line) {
      XftDrawStringUtf8(canvas_, &ink_, font_, 20, line_y(line), reinterpret_cast<const FcChar8*>(lines_[line].data()),
                        static_cast<int>(lines_[line].size()));
    }
  }

  void draw_cursor(bool on) {
    const unsigned long colour =
        on ? BlackPixel(display_, DefaultScreen(display_)) : WhitePixel(display_, DefaultScreen(display_));
    XSetForeground(display_, gc_, colour);
    XFillRectangle(display_, window_, gc_, 1000, line_y(lines_.size()) - 16, 2, 20);
  }

  void draw_clock() {
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    XSetForeground(display_, gc_, WhitePixel(display_, DefaultScreen(display_)));
    XFillRectangle(display_, window_, gc_, 1780, 0, 140, 28);
    XftDrawStringUtf8(canvas_, &ink_, font_, 1800, 20, reinterpret_cast<const FcChar8*>(text),
                      static_cast<int>(std::strlen(text)));
  }

  Screen screen_;
  std::vector<std::string> lines_;
  Display* display_ = nullptr;
  Window window_ = None;
  XftFont* font_ = nullptr;
  XftColor ink_{};
  XftDraw* canvas_ = nullptr;
  GC gc_ = nullptr;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> change_ = false;
  std::thread thread_;
};

// Processor seconds of `root` and every process below it: their own time
// plus that of their children they have already waited for.
double tree_cpu_seconds(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, double> seconds;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // Fields after the command's closing parenthesis: state, ppid, ...
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> field;
    for (std::string item; fields >> item && field.size() < 15;) field.push_back(item);
    if (field.size() < 15) continue;
    const pid_t pid = std::stoi(name);
    parent[pid] = std::stoi(field[1]);
    // utime, stime, cutime, cstime are fields 14 to 17 of the whole line.
    seconds[pid] = (std::stod(field[11]) + std::stod(field[12]) + std::stod(field[13]) + std::stod(field[14])) / ticks;
  }
  double total = 0;
  for (const auto& [pid, own] : seconds) {
    for (pid_t up = pid; up > 1; up = parent.count(up) ? parent[up] : 0) {
      if (up == root) {
        total += own;
        break;
      }
    }
  }
  return total;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct Sandbox {
  velmarin::testing::TemporaryDirectory home;
  fs::path log() const { return home.path() / "desktop.log"; }
  fs::path helper_runs() const { return home.path() / "helper-runs"; }
  fs::path runtime() const { return home.path() / "run"; }

  Sandbox() {
    fs::create_directories(home.path() / ".velmarin");
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
    auto store = velmarin::db::Database::open_at(home.path() / ".velmarin" / "velmarin.db");
    if (!store) throw std::runtime_error(store.error());
    const std::string closed = "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port());
    (void)(*store)->set_config("device_id", "7a1f0c7e-0000-4000-8000-00000000b1e7");
    (void)(*store)->set_config("server_url", closed);
    // The helper through a wrapper that counts its runs (a few ms of shell
    // per run, counted with the rest).
    fs::create_directories(home.path() / "helper");
    const fs::path wrapper = home.path() / "helper" / "velmarin-capture";
    std::ofstream(wrapper) << "#!/bin/sh\necho run >> '" << helper_runs().string() << "'\nexec '"
                           << VELMARIN_CAPTURE_PATH << "' \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
  }

  EnvironmentChanges environment(const XServer& server) const {
    EnvironmentChanges env;
    for (const auto& [name, value] : server.environment()) env[name] = value;
    const std::string closed = "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port());
    env["HOME"] = home.path().string();
    env["XDG_DATA_HOME"] = (home.path() / ".local/share").string();
    env["XDG_CONFIG_HOME"] = (home.path() / ".config").string();
    env["XDG_CACHE_HOME"] = (home.path() / ".cache").string();
    env["XDG_RUNTIME_DIR"] = runtime().string();
    env["NO_AT_BRIDGE"] = "1";
    env["VELMARIN_MODEL_HUB_URL"] = closed;
    env["VELMARIN_UPDATE_URL"] = closed;
    env["VELMARIN_CAPTURE_DIR"] = (home.path() / "helper").string();
    return env;
  }

  int runs() const { return count_of(read_file(helper_runs()), "run\n"); }
};

// Raw items in the desktop's store (screen and writing captures alike).
std::size_t stored_items(velmarin::db::Database& store) {
  auto items = store.get_all_raw_items(100000, std::nullopt);
  return items ? items->size() : 0;
}

void run_case(const Case& c, std::chrono::seconds measured, const std::string& logs) {
  std::vector<std::string> options;
  if (!c.damage) options = {"-extension", "DAMAGE"};
  XServer server({kWidth, kHeight, 24}, options);
  Painter painter(server.name(), c.screen);
  Sandbox sandbox;
  Child desktop({VELMARIN_DESKTOP_PATH, "--minimized"},
                {.environment = sandbox.environment(server), .output_file = sandbox.log()});

  std::this_thread::sleep_for(kSettle);
  if (!desktop.running()) throw std::runtime_error("the desktop ended; its log:\n" + read_file(sandbox.log()));
  const std::string load_before = load_average();
  const int runs_before = sandbox.runs();
  const double cpu_before = tree_cpu_seconds(desktop.pid());
  const auto start = Steady::now();
  std::this_thread::sleep_for(measured);
  const double cpu = tree_cpu_seconds(desktop.pid()) - cpu_before;
  const double wall = std::chrono::duration<double>(Steady::now() - start).count();
  const int runs = sandbox.runs() - runs_before;
  const std::string load_after = load_average();

  std::printf("%-20s %6.0f s  cpu %7.2f s  %6.3f %% of a core  helper runs %3d  (load %s -> %s)  [%s]\n",
              c.name.c_str(), wall, cpu, 100.0 * cpu / wall, runs, load_before.c_str(), load_after.c_str(),
              c.what.c_str());
  std::fflush(stdout);

  if (c.screen == Screen::page) {
    auto store = velmarin::db::Database::open_at(sandbox.home.path() / ".velmarin" / "velmarin.db");
    if (!store) throw std::runtime_error(store.error());
    const std::size_t stored_before = stored_items(**store);
    const int runs_before_change = sandbox.runs();
    const auto changed = Steady::now();
    painter.change_a_line();
    while (stored_items(**store) == stored_before && Steady::now() - changed < 180s) std::this_thread::sleep_for(100ms);
    const double latency = std::chrono::duration<double>(Steady::now() - changed).count();
    if (stored_items(**store) == stored_before) {
      std::printf("%-20s a changed line was not stored within 180 s\n", c.name.c_str());
    } else {
      std::printf("%-20s a changed line was stored after %.1f s (a screen tick every 20 s), helper runs %d\n",
                  c.name.c_str(), latency, sandbox.runs() - runs_before_change);
    }
    std::fflush(stdout);
  }
  if (!logs.empty())
    fs::copy_file(sandbox.log(), fs::path(logs) / (c.name + ".log"), fs::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  std::string logs;  // where the desktop's log of each case is copied
  auto measured = std::chrono::seconds(300);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--case") {
      only = argv[i + 1];
    } else if (flag == "--logs") {
      logs = argv[i + 1];
    } else if (flag == "--seconds") {
      measured = std::chrono::seconds(std::atoi(argv[i + 1]));
    }
  }
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    std::fprintf(stderr, "idle_bench: run it under dbus-run-session\n");
    return 2;
  }
  try {
    bool ran = false;
    for (const Case& c : cases()) {
      if (!only.empty() && c.name != only) continue;
      run_case(c, measured, logs);
      ran = true;
    }
    if (!ran) {
      std::fprintf(stderr, "idle_bench: no case named %s\n", only.c_str());
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "idle_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
