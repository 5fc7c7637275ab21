#include "support/scoped_environment.h"

#include <stdlib.h>

namespace velmarin::testing {

ScopedEnvironment::ScopedEnvironment(const EnvironmentChanges& changes) {
  for (const auto& [name, value] : changes) change(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  for (auto previous = previous_.rbegin(); previous != previous_.rend(); ++previous) {
    // NOLINTBEGIN(concurrency-mt-unsafe): tests change the environment from their own thread only.
    previous->value ? ::setenv(previous->name.c_str(), previous->value->c_str(), 1)
                    : ::unsetenv(previous->name.c_str());
    // NOLINTEND(concurrency-mt-unsafe)
  }
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) { change(name, value); }

void ScopedEnvironment::unset(const std::string& name) { change(name, std::nullopt); }

void ScopedEnvironment::change(const std::string& name, const std::optional<std::string>& value) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): tests change the environment from their own thread only.
  const char* old = std::getenv(name.c_str());
  previous_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
  // NOLINTNEXTLINE(concurrency-mt-unsafe): as above.
  value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
}

}  // namespace velmarin::testing
