// Races in our own code that run under a GLib dispatch, on a GLib thread
// and in a PulseAudio callback: ThreadSanitizer must report each with the
// suppressions of scripts/sanitizers/tsan.supp. Both racing writes are in
// this file; the hand-over between them is a relaxed atomic, which orders
// nothing, so the race is there on every run.

#include <glib.h>
#include <pulse/mainloop-api.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <string_view>
#include <thread>

// Not static: the compiler must keep every write.
long shared_value = 0;

namespace {

std::atomic<bool> written{false};

void wait_until_written() {
  while (!written.load(std::memory_order_relaxed)) std::this_thread::yield();
}

__attribute__((noinline)) void write_from_thread() {
  shared_value = 1;
  written.store(true, std::memory_order_relaxed);
}

__attribute__((noinline)) void write_after_the_thread() {
  wait_until_written();
  shared_value = 2;
}

__attribute__((noinline)) gboolean write_from_idle_callback(gpointer loop) {
  write_after_the_thread();
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

int race_under_glib_dispatch() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_idle_add(write_from_idle_callback, loop);
  std::thread racer(write_from_thread);
  g_main_loop_run(loop);
  racer.join();
  g_main_loop_unref(loop);
  return 0;
}

__attribute__((noinline)) gpointer write_from_glib_thread(gpointer) {
  write_from_thread();
  return nullptr;
}

int race_with_a_glib_thread() {
  GThread* racer = g_thread_new("racer", write_from_glib_thread, nullptr);
  write_after_the_thread();
  g_thread_join(racer);
  return 0;
}

__attribute__((noinline)) void write_from_pulse_callback(pa_mainloop_api* api, pa_defer_event* event, void*) {
  api->defer_enable(event, 0);
  write_from_thread();
}

int race_with_a_pulse_callback() {
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  pa_threaded_mainloop_start(loop);
  pa_threaded_mainloop_lock(loop);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
  api->defer_new(api, write_from_pulse_callback, nullptr);
  pa_threaded_mainloop_unlock(loop);
  write_after_the_thread();
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(loop);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view which = argc > 1 ? argv[1] : "";
  if (which == "glib-dispatch") return race_under_glib_dispatch();
  if (which == "glib-thread") return race_with_a_glib_thread();
  if (which == "pulse-callback") return race_with_a_pulse_callback();
  return 2;
}
