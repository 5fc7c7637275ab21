#pragma once
// An AppHandle that hands everything the back end shows the user to every
// connected listener as server-sent events: events under their own names,
// window requests as "__open_window" / "__close_window", notifications as
// "__notification". Window requests and notifications also go to the test
// log, for tests without a tray or windows.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "test_controls.h"

namespace velmarin::ui_server {

// One listener's queue of encoded events.
class EventQueue {
 public:
  void push(const std::string& message);
  // The next message; none when `timeout` passed without one or the queue
  // was closed (see `closed`).
  std::optional<std::string> next(std::chrono::milliseconds timeout);
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> messages_;
  bool closed_ = false;
};

class BroadcastAppHandle final : public AppHandle {
 public:
  explicit BroadcastAppHandle(std::shared_ptr<TestLog> log) : log_(std::move(log)) {}

  void emit(const std::string& event, const OrderedJson& payload) override;
  void open_window(const WindowRequest& request) override;
  void close_window(const std::string& label) override;
  void notify(const std::string& title, const std::string& body) override;

  // A new listener; it receives what is sent from now on.
  std::shared_ptr<EventQueue> subscribe();
  void unsubscribe(const std::shared_ptr<EventQueue>& queue);
  // Ends every listener's stream; later listeners get an ended stream.
  void close_all();

 private:
  void broadcast(const std::string& name, const OrderedJson& payload);

  std::shared_ptr<TestLog> log_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<EventQueue>> listeners_;
  bool closed_ = false;
};

// "event: <name>\ndata: <compact JSON>\n\n"
std::string encode_server_sent_event(const std::string& name, const OrderedJson& payload);

}  // namespace velmarin::ui_server
