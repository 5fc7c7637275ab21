#include "shell/main_thread.h"

#include <glib.h>

#include <exception>

#include "core/log.h"

namespace velmarin::shell {
namespace {

gboolean run_once(gpointer data) {
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (const std::exception& error) {
    log_error("Shell", std::string("Window work failed: ") + error.what());
  }
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// Not g_main_context_invoke: on a thread with no context of its own it
// takes the default context whenever the loop is not iterating (before it
// runs, between a test's pumps, after it ends) and runs the work right
// there, on the wrong thread.
void run_on_main(std::function<void()> work) {
  auto* held = new std::function<void()>(std::move(work));
  GMainContext* main_context = g_main_context_default();
  if (g_main_context_is_owner(main_context)) {
    run_once(held);
    free_work(held);
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, held, free_work);
  g_source_attach(source, main_context);
  g_source_unref(source);
}

}  // namespace velmarin::shell
