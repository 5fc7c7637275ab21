#pragma once
// An app handle that records every call, in order, instead of showing
// windows and notifications. Thread-safe.

#include <mutex>
#include <string>
#include <vector>

#include "core/app_handle.h"

namespace velmarin::testing {

class RecordingAppHandle final : public AppHandle {
 public:
  struct Call {
    enum class Kind { event, open_window, close_window, notification } kind;
    std::string name;     // event name, window label or notification title
    OrderedJson payload;  // event payload; {"url"} for windows; {"body"} for notifications
  };

  void emit(const std::string& event, const OrderedJson& payload) override {
    record({Call::Kind::event, event, payload});
  }
  void open_window(const WindowRequest& request) override {
    record({Call::Kind::open_window, request.label, OrderedJson{{"url", request.url}}});
  }
  void close_window(const std::string& label) override { record({Call::Kind::close_window, label, OrderedJson()}); }
  void notify(const std::string& title, const std::string& body) override {
    record({Call::Kind::notification, title, OrderedJson{{"body", body}}});
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<Call> events(const std::string& name) const {
    return of_kind(Call::Kind::event, [&](const Call& call) { return call.name == name; });
  }
  std::vector<Call> notifications() const {
    return of_kind(Call::Kind::notification, [](const Call&) { return true; });
  }
  std::vector<Call> windows() const {
    return of_kind(Call::Kind::open_window, [](const Call&) { return true; });
  }

 private:
  void record(Call call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  template <class Predicate>
  std::vector<Call> of_kind(Call::Kind kind, Predicate predicate) const {
    std::vector<Call> found;
    for (auto& call : calls()) {
      if (call.kind == kind && predicate(call)) found.push_back(call);
    }
    return found;
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace velmarin::testing
