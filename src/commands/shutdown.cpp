#include "commands/shutdown.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "ai/embed/embedder.h"
#include "capture/ambient.h"
#include "commands/dispatcher.h"
#include "core/log.h"

namespace velmarin::commands {

std::optional<Result<capture::StopMeetingResult>> stop_recording_for_exit(const RunningApplication& running) {
  if (!running.meeting_state || !running.db || !running.app) return std::nullopt;
  if (!capture::is_meeting_active(running.meeting_state.get())) return std::nullopt;
  auto stopped = capture::stop_meeting(*running.app, *running.meeting_state, *running.db);
  // A stop that lost the race with another stop found nothing to stop.
  if (!stopped && stopped.error() == capture::kNotRecording) return std::nullopt;
  return stopped;
}

ShutdownReport shut_down(const RunningApplication& running, std::chrono::milliseconds limit) {
  ShutdownReport report;
  report.recording = stop_recording_for_exit(running);
  if (report.recording && !*report.recording) {
    log_error("Shutdown", "Could not stop the recording: " + report.recording->error());
  }

  const Deadline deadline = std::chrono::steady_clock::now() + limit;
  close_command_lanes();
  capture::popup_runner().close();
  shared_pool().close();
  for (const NamedTasks& tasks : running.tasks) tasks.close();
  ai::stop_local_embedder_loading();
  for (const NamedLoop& named : running.loops) {
    if (named.loop) named.loop->request_stop();
  }

  if (!wait_for_command_lanes(deadline)) report.left_running.push_back("command calls");
  if (!capture::popup_runner().wait_until(deadline)) report.left_running.push_back("popup tasks");
  if (!shared_pool().wait_until(deadline)) report.left_running.push_back("shared tasks");
  for (const NamedTasks& tasks : running.tasks) {
    if (!tasks.wait_until(deadline)) report.left_running.push_back(tasks.name);
  }
  for (const NamedLoop& named : running.loops) {
    if (named.loop && !named.loop->join_until(deadline)) report.left_running.push_back(named.name);
  }

  if (running.db) running.db->close();
  for (const std::string& name : report.left_running) {
    log_error("Shutdown", "Leaving without waiting for " + name);
  }
  return report;
}

void leave_process(int status, const ShutdownReport& report) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  if (!report.clean()) std::_Exit(status);
  // NOLINTNEXTLINE(concurrency-mt-unsafe): reached only once every loop and pool has ended.
  std::exit(status);
}

}  // namespace velmarin::commands
