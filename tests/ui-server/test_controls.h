#pragma once
// What tests see and steer of the server beyond the pages' own calls:
// the log of every call, window request and notification in order, and
// planned failures and delays of named calls.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velmarin::ui_server {

class TestLog {
 public:
  // `kind`: "command", "shell", "open_window", "close_window" or
  // "notification"; `name`: the call's name, the window label or the
  // notification title; `label`: the calling window's label (calls only).
  void add(std::string kind, std::string name, std::string label, OrderedJson args);
  // [{"kind", "name", "label", "args"}, ...] in the order they happened.
  OrderedJson entries() const;

 private:
  mutable std::mutex mutex_;
  OrderedJson entries_ = OrderedJson::array();
};

// Planned answers of the next calls of a name: commands by their name,
// shell calls as "shell:<name>".
class CallPlan {
 public:
  void fail(const std::string& name, std::string error, int times);
  void delay(const std::string& name, std::chrono::milliseconds by, int times);
  // Uses up one planned failure or delay of `name`.
  std::optional<std::string> take_failure(const std::string& name);
  std::chrono::milliseconds take_delay(const std::string& name);

 private:
  template <class T>
  struct Planned {
    T value;
    int times;
  };
  std::mutex mutex_;
  std::map<std::string, Planned<std::string>> failures_;
  std::map<std::string, Planned<std::chrono::milliseconds>> delays_;
};

}  // namespace velmarin::ui_server
