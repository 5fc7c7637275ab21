#include "shell/share_imports.h"

#include <utility>

namespace velmarin::shell {

ShareImports::ShareImports(std::size_t at_once, std::size_t waiting) : capacity_(at_once + waiting), pool_(at_once) {}

bool ShareImports::start(std::function<void()> import) {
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
    import();
  });
  if (!queued) taken_.fetch_sub(1);
  return queued;
}

ShareImports& share_imports() {
  static auto* imports = new ShareImports(kImportsAtOnce, kImportsWaiting);
  return *imports;
}

}  // namespace velmarin::shell
