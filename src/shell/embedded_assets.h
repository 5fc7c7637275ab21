#pragma once
// The web build carried in velmarin-desktop.

#include "shell/assets.h"

namespace velmarin::shell {

AssetLookup embedded_assets();

}  // namespace velmarin::shell
