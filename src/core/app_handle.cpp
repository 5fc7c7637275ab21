#include "core/app_handle.h"

namespace velmarin {

void RecordingAppHandle::record(Call call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void RecordingAppHandle::emit(const std::string& event, const OrderedJson& payload) {
  record({Call::Kind::event, event, payload});
}

void RecordingAppHandle::open_window(const WindowRequest& request) {
  record({Call::Kind::open_window, request.label, OrderedJson{{"url", request.url}}});
}

void RecordingAppHandle::close_window(const std::string& label) {
  record({Call::Kind::close_window, label, OrderedJson()});
}

void RecordingAppHandle::notify(const std::string& title, const std::string& body) {
  record({Call::Kind::notification, title, OrderedJson{{"body", body}}});
}

std::vector<RecordingAppHandle::Call> RecordingAppHandle::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RecordingAppHandle::Call> RecordingAppHandle::events(const std::string& name) const {
  std::vector<Call> found;
  for (auto& call : calls()) {
    if (call.kind == Call::Kind::event && call.name == name) found.push_back(call);
  }
  return found;
}

std::vector<RecordingAppHandle::Call> RecordingAppHandle::notifications() const {
  std::vector<Call> found;
  for (auto& call : calls()) {
    if (call.kind == Call::Kind::notification) found.push_back(call);
  }
  return found;
}

std::vector<RecordingAppHandle::Call> RecordingAppHandle::windows() const {
  std::vector<Call> found;
  for (auto& call : calls()) {
    if (call.kind == Call::Kind::open_window) found.push_back(call);
  }
  return found;
}

}  // namespace velmarin
