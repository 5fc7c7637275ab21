// velmarin-ui-server: the back end of the desktop (store, job worker,
// embedding model, optionally the capture loop) behind a loopback HTTP
// server, so the pages can be tested in a real browser. Not shipped.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "ai/client.h"
#include "ai/embed/embedder.h"
#include "broadcast_app_handle.h"
#include "capture/meeting.h"
#include "capture/passive_loop.h"
#include "commands/shutdown.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/task_pool.h"
#include "db/database.h"
#include "ipc_server.h"
#include "options.h"
#include "platform/platform.h"
#include "seed.h"
#include "test_controls.h"
#include "worker/chat_retention.h"
#include "worker/worker.h"

namespace velmarin::ui_server {
namespace {

// Only the "listening" line goes to standard output; the system's own
// lines go to standard error.
void send_logs_to_stderr() {
  set_log_sink([](LogStream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  });
}

// Blocks the stop signals in this thread and every thread started after
// it, so that `wait_for_stop_signal` receives them.
sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

int wait_for_stop_signal(const sigset_t& signals) {
  int received = 0;
  sigwait(&signals, &received);
  return received;
}

Result<void> apply_settings(db::Database& store, const Options& options) {
  for (const auto& [key, value] : options.settings) {
    if (auto written = store.set_config(key, value); !written) {
      return fail("Could not store setting " + key + ": " + written.error());
    }
  }
  return ok();
}

int run(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "velmarin-ui-server: " << options.error() << "\n\n" << usage();
    return 2;
  }
  if (options->help) {
    std::cout << usage();
    return 0;
  }
  const sigset_t stop_signals = block_stop_signals();
  send_logs_to_stderr();
  // The screen helper of this build tree, unless the caller names another
  // folder (set before any thread starts).
  // NOLINTNEXTLINE(concurrency-mt-unsafe): set before any thread starts.
  ::setenv(platform::kCaptureDirVariable, VELMARIN_CAPTURE_BUILD_DIR, 0);

  auto store = db::Database::open();
  if (!store) {
    log_error("UI Server", "Failed to open local database: " + store.error());
    return 1;
  }
  if (options->seed) {
    auto directory = store_directory();
    auto seeded = directory ? seed_store_from_file(*directory / "velmarin.db", *options->seed) : directory.take_error();
    if (!seeded) {
      log_error("UI Server", seeded.error());
      return 1;
    }
  }
  if (auto applied = apply_settings(**store, *options); !applied) {
    log_error("UI Server", applied.error());
    return 1;
  }

  // As the desktop does: the model loads (or downloads) in the background
  // and the program runs on without it until it is ready.
  if (auto models = models_directory()) {
    ai::start_local_embedder_loading(*models);
  } else {
    log_error("Init", "Failed to init embedding model: " + models.error());
  }

  auto log = std::make_shared<TestLog>();
  auto events = std::make_shared<BroadcastAppHandle>(log);
  commands::CommandContext context;
  context.db = *store;
  context.meeting_state = std::make_shared<capture::MeetingState>();
  context.app = events;

  // The worker reads its settings once, after --set has written them.
  const auto settings = ai::read_provider_settings(**store);
  LoopThread worker_loop("worker", [db = *store, events, settings](std::stop_token stop) {
    worker::run_worker_loop(db, *events, settings, system_clock(), stop);
  });

  // As the desktop does: chat threads past their retention go at the start
  // and once a day.
  LoopThread retention_loop("chat retention", [db = *store](std::stop_token stop) {
    worker::run_chat_retention_loop(*db, system_clock(), stop);
  });

  LoopThread capture_loop;
  if (options->capture) {
    capture::PassiveLoopContext loop_context;
    loop_context.app = events;
    loop_context.db = *store;
    loop_context.meeting = context.meeting_state;
    capture_loop = LoopThread(
        "capture loop", [loop_context](std::stop_token stop) { capture::passive_capture_loop(loop_context, stop); });
  }

  const std::string token = options->token.value_or(random_token());
  IpcServer server(token, context, events, log, VELMARIN_WEB_DIST);
  auto port = server.start(options->port);
  if (!port) {
    log_error("UI Server", port.error());
    return 1;
  }
  std::cout << "listening on http://127.0.0.1:" << *port << "/?token=" << token << std::endl;

  const int signal = wait_for_stop_signal(stop_signals);
  log_error("UI Server", std::string("Stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
  commands::RunningApplication running;
  running.loops = {{"capture loop", &capture_loop}, {"worker", &worker_loop}, {"chat retention", &retention_loop}};
  running.db = *store;
  running.meeting_state = context.meeting_state;
  running.app = events;
  const commands::ShutdownReport report = commands::shut_down(running);
  // A page request still waiting for a call left running would hold up the
  // server's own stop; such a process leaves at once.
  if (!report.clean()) commands::leave_process(0, report);
  // So would requests that hold their connection (a planned delay, a slow
  // client) and the ones queued behind them: the stop waits for them no
  // longer than for the back end.
  if (!server.stop(commands::kShutdownLimit)) {
    log_error("UI Server", "Page requests still open at the stop; leaving without them");
    commands::ShutdownReport open_requests;
    open_requests.left_running = {"page requests"};
    commands::leave_process(0, open_requests);
  }
  return 0;
}

}  // namespace
}  // namespace velmarin::ui_server

int main(int argc, char** argv) {
  try {
    return velmarin::ui_server::run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "velmarin-ui-server: " << e.what() << "\n";
    return 1;
  }
}
