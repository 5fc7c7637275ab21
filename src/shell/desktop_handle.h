#pragma once
// The desktop's application handle: what the back end asks of the shell.
// Events go to the back-end listeners at once, on the emitting thread, and
// (all but the deep-link event) to every page through the main thread;
// window requests and notifications are handed to the main thread. Every
// method may be called from any thread and returns without waiting.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_handle.h"

namespace velmarin::shell {

// What the handle hands to the main thread; the desktop fills it in.
struct MainThreadSide {
  std::function<void(const std::string& event, const OrderedJson& payload)> send_to_pages;
  std::function<void(const WindowRequest& request)> open_window;
  std::function<void(const std::string& label)> close_window;
  std::function<void(const std::string& title, const std::string& body)> notify;
};

using EventListener = std::function<void(const OrderedJson& payload)>;

class DesktopHandle final : public AppHandle, public std::enable_shared_from_this<DesktopHandle> {
 public:
  explicit DesktopHandle(MainThreadSide side) : side_(std::move(side)) {}

  void emit(const std::string& event, const OrderedJson& payload) override;
  void open_window(const WindowRequest& request) override;
  void close_window(const std::string& label) override;
  void notify(const std::string& title, const std::string& body) override;

  // A back-end listener of `event`, called on the emitting thread.
  void listen(const std::string& event, EventListener listener);

  // Stops handing work to the main thread (the desktop is going away);
  // back-end listeners still run. Main thread only.
  void detach();

 private:
  void hand_over(std::function<void(const MainThreadSide&)> work);

  std::mutex mutex_;
  std::multimap<std::string, EventListener> listeners_;
  const MainThreadSide side_;
  bool detached_ = false;  // main thread only
};

}  // namespace velmarin::shell
