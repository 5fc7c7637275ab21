#pragma once
// An HTTP server on 127.0.0.1 for tests, serving on a thread of its own.
//
// Routes go on `http` first; `start` then binds a free port and returns
// only once the server accepts connections. That wait matters: a server
// told to stop before its listening loop began would start listening
// afterwards and never stop, and the test would hang in its teardown.
// An owner whose routes use its other members calls `stop` first thing in
// its destructor, so no request runs while those members are destroyed.

#include <httplib.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "support/eventually.h"

namespace velmarin::testing {

class LoopbackHttpServer {
 public:
  LoopbackHttpServer() = default;
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
  ~LoopbackHttpServer() { stop(); }

  httplib::Server http;

  // `host`: 127.0.0.1 unless a test needs another loopback address (or ::1).
  void start(const std::string& host = "127.0.0.1") {
    if (host != "::1" && !host.starts_with("127.")) throw std::runtime_error("not a loopback address: " + host);
    host_ = host;
    port_ = http.bind_to_any_port(host);
    if (port_ <= 0) throw std::runtime_error("the test server found no loopback port");
    thread_ = std::thread([this] { http.listen_after_bind(); });
    if (!eventually([this] { return http.is_running(); })) throw std::runtime_error("the test server did not start");
  }

  void stop() {
    if (!thread_.joinable()) return;
    http.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string url() const {
    const std::string host = host_.find(':') == std::string::npos ? host_ : "[" + host_ + "]";
    return "http://" + host + ":" + std::to_string(port_);
  }

 private:
  std::string host_ = "127.0.0.1";
  int port_ = 0;
  std::thread thread_;
};

}  // namespace velmarin::testing
