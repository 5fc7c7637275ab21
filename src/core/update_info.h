#pragma once
// UPDATE_INFO: the update the start-up check found, if any. Written once per
// run by the update check, read by the `get_update_info` command; one lock
// guards it and is held only while the two texts are stored or copied.

#include <optional>
#include <string>

namespace velmarin {

struct PendingUpdate {
  std::string version;  // as the feed gives it, without a leading "v"
  std::string notes;    // "" when the release has none
};

void set_pending_update(PendingUpdate update);
std::optional<PendingUpdate> pending_update();

}  // namespace velmarin
