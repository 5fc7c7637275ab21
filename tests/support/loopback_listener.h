#pragma once
// Loopback sockets for tests: a port that refuses, and a bare TCP
// listener on 127.0.0.1 for tests that need to see a request as
// it crossed the wire, a server that accepts and never answers, or one
// whose answer never ends.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velmarin::testing {

// Binds `fd` to a free port on `host` (127.0.0.1 unless a test needs
// another loopback address) and answers the port; throws when the system
// refuses, rather than let a test talk to port 0.
inline int bind_loopback(int fd, const std::string& host = "127.0.0.1") {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (!host.starts_with("127.") || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    throw std::runtime_error("not a loopback address: " + host);
  }
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a socket on " + host);
  }
  return ntohs(address.sin_port);
}

// A loopback port that nobody listens on: bound, then closed, so a
// connection to it is refused at once.
inline int closed_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int port = bind_loopback(fd);
  ::close(fd);
  return port;
}

class LoopbackListener {
 public:
  explicit LoopbackListener(std::string host = "127.0.0.1") : host_(std::move(host)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    port_ = bind_loopback(fd_, host_);
    if (::listen(fd_, 4) != 0) throw std::runtime_error("cannot listen on " + host_);
  }
  ~LoopbackListener() { ::close(fd_); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://" + host_ + ":" + std::to_string(port_); }

  // Accepts one connection, reads the request's head, writes `answer` and
  // closes the connection; answers the head as received ("" when the
  // listener was shut down first).
  std::string serve_one(std::string_view answer = {}) {
    const int connection = ::accept(fd_, nullptr, nullptr);
    if (connection < 0) return {};
    std::string head = read_head(connection);
    if (!answer.empty()) (void)::write(connection, answer.data(), answer.size());
    ::close(connection);
    return head;
  }

  // Accepts one connection, reads the request's head and answers 200 with a
  // body that never ends, written until the client closes the connection
  // (or a minute passes, a safety net for one that never does). Answers how
  // many body bytes went out: for a client that stops after the head, no
  // more than the sockets' buffers hold.
  std::size_t serve_endless_body() {
    const int connection = ::accept(fd_, nullptr, nullptr);
    if (connection < 0) return 0;
    read_head(connection);
    const std::string_view head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1099511627776\r\n\r\n";
    (void)::send(connection, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string piece(64 * 1024, 'x');
    std::size_t written = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd writable{connection, POLLOUT, 0};
      if (::poll(&writable, 1, 1000) <= 0) continue;
      if (writable.revents & (POLLERR | POLLHUP)) break;
      const auto sent = ::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL);
      if (sent <= 0) break;
      written += static_cast<std::size_t>(sent);
    }
    ::close(connection);
    return written;
  }

  // Wakes a `serve_one` that is still waiting for a connection.
  void shut_down() { ::shutdown(fd_, SHUT_RDWR); }

 private:
  static std::string read_head(int connection) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const auto got = ::read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    return head;
  }

  std::string host_;
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace velmarin::testing
