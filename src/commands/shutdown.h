#pragma once
// Stopping the back end when the program quits, relaunches or receives a
// stop signal. GTK-free: the desktop shell and the test server both use it.
//
// What `shut_down` does, in this order:
//   1. A meeting being recorded is stopped the way the `stop_meeting`
//      command stops it: the recorder finishes its file (at most 5 s of its
//      own), the recording becomes a raw item with a "transcribe" job and
//      "meeting_stopped" is emitted. Callers that want this done before
//      anything else (say, before hiding the windows) call
//      `stop_recording_for_exit` themselves; `shut_down` then finds nothing
//      recording.
//   2. Everything is told to stop at once: the command lanes take no new
//      calls and drop the queued ones (unanswered; `invoke_command` gives
//      kShuttingDown), the popup tasks take no new triggers, the shared
//      pool and the tasks given take no new tasks and drop the waiting
//      ones, the running tasks given are asked to stop, a model download
//      under way is abandoned, and every loop given (worker, capture loop,
//      update check) gets its stop request. The worker's request in flight
//      is abandoned within about a second and its job goes back to pending.
//   3. It waits for the loops and the calls still running, for at most
//      `limit` (5 s) counted from the start of this step. Whatever still
//      runs then is left running on its own thread and named in the report.
//   4. The store finishes the call it is running and is closed; every later
//      store call fails with db::kStoreClosed, so no write can start that
//      the exit would cut short.
//
// Thread contract: call it once, from any thread that is not a command
// lane, a popup task or one of the loops given (it waits for them): the
// GTK main thread, a signal-waiting thread, or `main`. It never needs the
// GTK main loop, so the shell may call it from the main thread with the
// loop no longer running. Nothing started afterwards runs: the lanes and
// pools stay closed for the rest of the process.
//
// Leaving: when the report is clean, return from `main` (or exec the new
// program for a relaunch) as usual. When something was left running, end
// the process with `leave_process`: the normal exit would run the static
// destructors under the tasks still running.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/meeting.h"
#include "core/app_handle.h"
#include "core/result.h"
#include "core/task_pool.h"
#include "db/database.h"

namespace velmarin::commands {

// How long step 3 waits for the loops and calls still running.
inline constexpr std::chrono::seconds kShutdownLimit{5};

// A loop of the application and the name the report gives it.
struct NamedLoop {
  std::string name;
  LoopThread* loop = nullptr;
};

// Tasks the application runs on threads of its own (the desktop's share
// imports), stopped like the shared pool: `close` takes no new ones, drops
// the waiting ones and asks the running ones to stop; `wait_until` as
// TaskPool::wait_until.
struct NamedTasks {
  std::string name;
  std::function<void()> close;
  std::function<bool(Deadline)> wait_until;
};

// What the application started. Null parts are skipped.
struct RunningApplication {
  std::vector<NamedLoop> loops;
  std::shared_ptr<db::Database> db;
  std::shared_ptr<capture::MeetingState> meeting_state;
  std::shared_ptr<AppHandle> app;
  std::vector<NamedTasks> tasks;
};

struct ShutdownReport {
  // The stop of step 1: none when nothing was recording.
  std::optional<Result<capture::StopMeetingResult>> recording;
  // What still ran at the deadline ("command calls", "popup tasks",
  // "shared tasks", a loop's or tasks' name); empty when everything ended.
  std::vector<std::string> left_running;

  bool clean() const { return left_running.empty(); }
};

// Step 1 on its own: stops a recording in progress as `stop_meeting` does
// and answers its result; none when nothing was recording. Blocks for at
// most 5 s (the recorder finishing its file).
std::optional<Result<capture::StopMeetingResult>> stop_recording_for_exit(const RunningApplication& running);

// Steps 1 to 4.
ShutdownReport shut_down(const RunningApplication& running, std::chrono::milliseconds limit = kShutdownLimit);

// Ends the process with `status`: after flushing the standard streams, at
// once (without static destructors) when the report names anything still
// running, through `std::exit` otherwise.
[[noreturn]] void leave_process(int status, const ShutdownReport& report);

}  // namespace velmarin::commands
