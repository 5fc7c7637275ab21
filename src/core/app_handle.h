#pragma once
// What the core needs of the desktop shell: events to every window, small
// windows opened by label and address, system notifications. The GTK shell
// implements it; tests use RecordingAppHandle.
//
// Every method may be called from any thread and returns at once; the
// shell does the window work on its main thread.

#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"

namespace velmarin {

struct WindowRequest {
  std::string label;  // "ambient", "meeting-indicator", "meeting-result", ...
  std::string url;    // the page's address inside the app, e.g. "/?data=..."
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual void emit(const std::string& event, const OrderedJson& payload) = 0;
  virtual void open_window(const WindowRequest& request) = 0;
  virtual void close_window(const std::string& label) = 0;
  virtual void notify(const std::string& title, const std::string& body) = 0;
};

// Records every call, in order, for tests.
class RecordingAppHandle final : public AppHandle {
 public:
  struct Call {
    enum class Kind { event, open_window, close_window, notification } kind;
    std::string name;     // event name, window label or notification title
    OrderedJson payload;  // event payload; {"url"} for windows; {"body"} for notifications
  };

  void emit(const std::string& event, const OrderedJson& payload) override;
  void open_window(const WindowRequest& request) override;
  void close_window(const std::string& label) override;
  void notify(const std::string& title, const std::string& body) override;

  std::vector<Call> calls() const;
  std::vector<Call> events(const std::string& name) const;
  std::vector<Call> notifications() const;
  std::vector<Call> windows() const;

 private:
  void record(Call call);
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace velmarin
