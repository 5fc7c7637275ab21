#include "shell/share_imports.h"

#include <string>
#include <utility>

#include "core/log.h"

namespace velmarin::shell {

ShareImports::ShareImports(std::size_t at_once, std::size_t waiting) : capacity_(at_once + waiting), pool_(at_once) {}

bool ShareImports::start(ShareImport import) {
  std::size_t taken = taken_.load();
  do {
    if (taken >= capacity_) return false;
  } while (!taken_.compare_exchange_weak(taken, taken + 1));
  const bool queued = pool_.post([this, import = std::move(import)] {
    // Given back also when the import throws.
    const struct Release {
      std::atomic<std::size_t>& taken;
      ~Release() { taken.fetch_sub(1); }
    } release{taken_};
    import(stop_.get_token());
  });
  if (!queued) taken_.fetch_sub(1);
  return queued;
}

void ShareImports::close() {
  stop_.request_stop();
  if (const std::size_t dropped = pool_.close(); dropped > 0) {
    log_info("Share Import", "Quitting: dropped " + std::to_string(dropped) + " waiting imports");
  }
}

}  // namespace velmarin::shell
