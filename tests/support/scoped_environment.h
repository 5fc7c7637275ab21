#pragma once
// Environment variables changed for one scope and put back as they were.
// The environment is process-wide: change it only from the test's own
// thread, and only for code that reads it (paths, provider addresses, the
// sound server), never to move the store.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmarin::testing {

// Changes to an environment: a value sets the variable, nothing removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  explicit ScopedEnvironment(const EnvironmentChanges& changes);
  // For {{"NAME", "value"}, {"OTHER", std::nullopt}}, which would otherwise
  // also read as a range of two character pointers.
  ScopedEnvironment(std::initializer_list<EnvironmentChanges::value_type> changes)
      : ScopedEnvironment(EnvironmentChanges(changes)) {}
  // Restores every variable changed, latest change first.
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void change(const std::string& name, const std::optional<std::string>& value);

  struct Previous {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Previous> previous_;
};

}  // namespace velmarin::testing
