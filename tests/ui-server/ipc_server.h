#pragma once
// The loopback HTTP face of the command layer:
//   POST /__ipc/<command>  JSON arguments in, the command's JSON answer out
//                          (200), or {"error": text} (404 for an unknown
//                          command, 400 for a refused or failed call)
//   GET  /__events         server-sent events of everything the back end
//                          shows the user
//   GET  /...              the built pages of web/dist, when they exist
// Every request must carry the token: the header X-Velmarin-Token, the
// query parameter `token`, or the cookie the server sets when a page was
// opened with the token in its address (so the page's own scripts and
// styles load). Anything else is answered 401.

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "broadcast_app_handle.h"
#include "commands/dispatcher.h"

namespace velmarin::ui_server {

class IpcServer {
 public:
  IpcServer(std::string token, commands::CommandContext context, std::shared_ptr<BroadcastAppHandle> events,
            std::filesystem::path pages);
  ~IpcServer();

  // Binds 127.0.0.1:`port` (0: a free port) and serves on a thread of its
  // own; answers the port.
  Result<int> start(int port);
  // Ends the event streams, stops taking requests and waits for the
  // requests in progress.
  void stop();

 private:
  bool authorized(const httplib::Request& request) const;
  void handle_ipc(const httplib::Request& request, httplib::Response& response);
  void handle_events(httplib::Response& response);

  std::string token_;
  commands::CommandContext context_;
  std::shared_ptr<BroadcastAppHandle> events_;
  std::filesystem::path pages_;
  httplib::Server server_;
  std::thread thread_;
};

// A random token of 32 hexadecimal digits.
std::string random_token();

}  // namespace velmarin::ui_server
