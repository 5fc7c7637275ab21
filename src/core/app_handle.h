#pragma once
// What the core needs of the desktop shell: events to every window, small
// windows opened by label and address, system notifications. The GTK shell
// implements it; tests record the calls instead.
//
// Every method may be called from any thread and returns at once; the
// shell does the window work on its main thread.

#include <string>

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

}  // namespace velmarin
