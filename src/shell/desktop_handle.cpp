#include "shell/desktop_handle.h"

#include <memory>

#include "shell/deep_links.h"
#include "shell/main_thread.h"

namespace velmarin::shell {
namespace {

// Links are for the back end alone: a login callback carries the account
// token, and no page reads them.
bool reaches_pages(const std::string& event) { return event != kDeepLinkEvent; }

}  // namespace

void DesktopHandle::emit(const std::string& event, const OrderedJson& payload) {
  std::vector<EventListener> listeners;
  {
    std::lock_guard lock(mutex_);
    const auto [first, last] = listeners_.equal_range(event);
    for (auto it = first; it != last; ++it) listeners.push_back(it->second);
  }
  for (const auto& listener : listeners) listener(payload);
  if (!reaches_pages(event)) return;
  hand_over([event, payload](const MainThreadSide& side) { side.send_to_pages(event, payload); });
}

void DesktopHandle::open_window(const WindowRequest& request) {
  hand_over([request](const MainThreadSide& side) { side.open_window(request); });
}

void DesktopHandle::close_window(const std::string& label) {
  hand_over([label](const MainThreadSide& side) { side.close_window(label); });
}

void DesktopHandle::notify(const std::string& title, const std::string& body) {
  hand_over([title, body](const MainThreadSide& side) { side.notify(title, body); });
}

void DesktopHandle::listen(const std::string& event, EventListener listener) {
  std::lock_guard lock(mutex_);
  listeners_.emplace(event, std::move(listener));
}

void DesktopHandle::detach() { detached_ = true; }

void DesktopHandle::hand_over(std::function<void(const MainThreadSide&)> work) {
  // `detached_` is read and written on the main thread only, so work that
  // arrives after the desktop has gone finds out and does nothing.
  run_on_main([self = weak_from_this(), work = std::move(work)] {
    if (auto handle = self.lock(); handle && !handle->detached_) work(handle->side_);
  });
}

}  // namespace velmarin::shell
