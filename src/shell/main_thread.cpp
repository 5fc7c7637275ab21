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

void run_on_main(std::function<void()> work) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)),
                             free_work);
}

}  // namespace velmarin::shell
