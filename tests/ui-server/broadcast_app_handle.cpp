#include "broadcast_app_handle.h"

#include <algorithm>

namespace velmarin::ui_server {

void EventQueue::push(const std::string& message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    messages_.push_back(message);
  }
  changed_.notify_all();
}

std::optional<std::string> EventQueue::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return closed_ || !messages_.empty(); });
  if (closed_ || messages_.empty()) return std::nullopt;
  std::string message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

void EventQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool EventQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::string encode_server_sent_event(const std::string& name, const OrderedJson& payload) {
  // Compact JSON has no line breaks, so the payload is one data line. Event
  // names come from the back end, never from a page; a line break in one
  // would still only end this event early, so it is replaced.
  std::string safe_name = name;
  std::replace_if(
      safe_name.begin(), safe_name.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return "event: " + safe_name + "\ndata: " + to_compact(payload) + "\n\n";
}

void BroadcastAppHandle::broadcast(const std::string& name, const OrderedJson& payload) {
  const std::string message = encode_server_sent_event(name, payload);
  std::lock_guard lock(mutex_);
  for (const auto& listener : listeners_) listener->push(message);
}

void BroadcastAppHandle::emit(const std::string& event, const OrderedJson& payload) { broadcast(event, payload); }

void BroadcastAppHandle::open_window(const WindowRequest& request) {
  log_->add("open_window", request.label, "", OrderedJson{{"url", request.url}});
  broadcast("__open_window", OrderedJson{{"label", request.label}, {"url", request.url}});
}

void BroadcastAppHandle::close_window(const std::string& label) {
  log_->add("close_window", label, "", OrderedJson::object());
  broadcast("__close_window", OrderedJson{{"label", label}});
}

void BroadcastAppHandle::notify(const std::string& title, const std::string& body) {
  log_->add("notification", title, "", OrderedJson{{"body", body}});
  broadcast("__notification", OrderedJson{{"title", title}, {"body", body}});
}

std::shared_ptr<EventQueue> BroadcastAppHandle::subscribe() {
  auto queue = std::make_shared<EventQueue>();
  std::lock_guard lock(mutex_);
  if (closed_) {
    queue->close();
  } else {
    listeners_.push_back(queue);
  }
  return queue;
}

void BroadcastAppHandle::unsubscribe(const std::shared_ptr<EventQueue>& queue) {
  std::lock_guard lock(mutex_);
  std::erase(listeners_, queue);
}

void BroadcastAppHandle::close_all() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& listener : listeners_) listener->close();
  listeners_.clear();
}

}  // namespace velmarin::ui_server
