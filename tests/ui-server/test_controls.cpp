#include "test_controls.h"

namespace velmarin::ui_server {
namespace {

template <class Map>
auto take(Map& planned, const std::string& name) -> std::optional<typename Map::mapped_type> {
  const auto found = planned.find(name);
  if (found == planned.end()) return std::nullopt;
  auto entry = found->second;
  if (--found->second.times <= 0) planned.erase(found);
  return entry;
}

}  // namespace

void TestLog::add(std::string kind, std::string name, std::string label, OrderedJson args) {
  std::lock_guard lock(mutex_);
  entries_.push_back(OrderedJson{
      {"kind", std::move(kind)}, {"name", std::move(name)}, {"label", std::move(label)}, {"args", std::move(args)}});
}

OrderedJson TestLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void CallPlan::fail(const std::string& name, std::string error, int times) {
  std::lock_guard lock(mutex_);
  if (times > 0) failures_[name] = {std::move(error), times};
}

void CallPlan::delay(const std::string& name, std::chrono::milliseconds by, int times) {
  std::lock_guard lock(mutex_);
  if (times > 0) delays_[name] = {by, times};
}

std::optional<std::string> CallPlan::take_failure(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto planned = take(failures_, name);
  if (!planned) return std::nullopt;
  return planned->value;
}

std::chrono::milliseconds CallPlan::take_delay(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto planned = take(delays_, name);
  return planned ? planned->value : std::chrono::milliseconds{0};
}

}  // namespace velmarin::ui_server
