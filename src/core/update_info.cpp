#include "core/update_info.h"

#include <mutex>

namespace velmarin {
namespace {

struct UpdateInfoCell {
  std::mutex mutex;
  std::optional<PendingUpdate> update;
};

UpdateInfoCell& update_info_cell() {
  static UpdateInfoCell cell;
  return cell;
}

}  // namespace

void set_pending_update(PendingUpdate update) {
  auto& cell = update_info_cell();
  std::lock_guard lock(cell.mutex);
  cell.update = std::move(update);
}

std::optional<PendingUpdate> pending_update() {
  auto& cell = update_info_cell();
  std::lock_guard lock(cell.mutex);
  return cell.update;
}

}  // namespace velmarin
