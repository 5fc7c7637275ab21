#pragma once
// The loopback HTTP face of the command layer:
//   POST /__ipc/<command>  JSON arguments in, the command's JSON answer out
//                          (200), or {"error": text} (404 for an unknown
//                          command, 400 for a refused or failed call)
//   GET  /__events         server-sent events of everything the back end
//                          shows the user
//   POST /__shell/<name>   the shell's own calls (shell_calls.h)
//   GET  /__test/log       every call, window request and notification
//   POST /__test/emit      {event, payload}: an event to every page
//   POST /__test/fail      {command, error, times}: the next calls fail
//   POST /__test/delay     {command, ms, times}: the next calls wait first
//   GET  /...              the built pages, through the same lookup as the
//                          desktop's app scheme
// Calls carry their window's label in X-Velmarin-Window (none: "main").
// Every request must carry the token: the header X-Velmarin-Token, the
// query parameter `token`, or the cookie the server sets when a page was
// opened with the token in its address (so the page's own scripts and
// styles load). Anything else is answered 401.

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "broadcast_app_handle.h"
#include "commands/dispatcher.h"
#include "core/web_assets.h"
#include "shell_calls.h"
#include "test_controls.h"

namespace velmarin::ui_server {

class IpcServer {
 public:
  IpcServer(std::string token, commands::CommandContext context, std::shared_ptr<BroadcastAppHandle> events,
            std::shared_ptr<TestLog> log, std::filesystem::path pages);
  ~IpcServer();

  // Binds 127.0.0.1:`port` (0: a free port) and serves on a thread of its
  // own; answers the port.
  Result<int> start(int port);
  // Ends the event streams, stops taking requests and waits for the
  // requests in progress, and for those accepted but not yet begun, for at
  // most `limit`. False when some still run then: the caller leaves the
  // process without them (see commands::leave_process).
  bool stop(std::chrono::milliseconds limit);

 private:
  // Ends the event streams and stops taking requests.
  void end_serving();
  bool authorized(const httplib::Request& request) const;
  void handle_ipc(const httplib::Request& request, httplib::Response& response);
  void handle_shell(const httplib::Request& request, httplib::Response& response);
  void handle_events(httplib::Response& response);
  void handle_test_control(const httplib::Request& request, httplib::Response& response);
  // Logs the call, then applies a planned delay; answers a planned failure.
  std::optional<std::string> record_call(const std::string& kind, const std::string& name,
                                         const std::string& planned_name, const httplib::Request& request,
                                         const OrderedJson& args);

  std::string token_;
  commands::CommandContext context_;
  std::shared_ptr<BroadcastAppHandle> events_;
  std::shared_ptr<TestLog> log_;
  CallPlan plan_;
  std::map<std::string, ShellCall, std::less<>> shell_calls_;
  AssetTable pages_;
  httplib::Server server_;
  std::thread thread_;
  std::future<void> serving_ended_;
};

// A random token of 32 hexadecimal digits.
std::string random_token();

}  // namespace velmarin::ui_server
