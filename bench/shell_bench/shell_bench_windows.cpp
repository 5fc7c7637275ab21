// The windows' program of the shell's benchmark: the real windows' process
// (run_windows_process) showing the benchmark's static pages, started by
// the benchmark's WindowHost as velmarin-desktop starts velmarin-windows.
//
// With SHELL_BENCH_PAINTED_FRAMES naming a file, it also appends the time
// of every frame its windows paint (the frame clocks' after-paint, on the
// monotonic clock the benchmark's process reads too, in nanoseconds), one
// line each: the painted frames are in this process, not the benchmark's.

#include <fcntl.h>
#include <gdk/gdk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_pages.h"
#include "core/web_assets.h"
#include "shell/windows_process.h"

namespace {

int painted_frames_file = -1;

gboolean note_painted_frame(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  const auto now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(now.count()));
  // One short append per frame; a lost line only lowers the count.
  [[maybe_unused]] const ssize_t written = ::write(painted_frames_file, line, static_cast<std::size_t>(length));
  return TRUE;
}

void note_painted_frames(const char* file) {
  painted_frames_file = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (painted_frames_file < 0) {
    std::perror(file);
    std::exit(1);
  }
  // Every window's frame clock, whichever window it belongs to.
  g_type_class_ref(GDK_TYPE_FRAME_CLOCK);
  g_signal_add_emission_hook(g_signal_lookup("after-paint", GDK_TYPE_FRAME_CLOCK), 0, note_painted_frame, nullptr,
                             nullptr);
}

}  // namespace

int main() {
  using namespace velmarin::shell::bench;
  if (const char* file = std::getenv("SHELL_BENCH_PAINTED_FRAMES")) note_painted_frames(file);
  return velmarin::shell::run_windows_process(velmarin::static_assets({{"/index.html", kMainPage},
                                                                       {"/bridge.js", kBridgeScript},
                                                                       {"/bench.js", kMainScript},
                                                                       {"/board.html", kAppBoardPage},
                                                                       {"/board.js", kBoardScript},
                                                                       {"/board_bridge.js", kBoardBridgeScript}}));
}
