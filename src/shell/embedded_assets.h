#pragma once
// The web build carried in velmarin-desktop.

#include "core/web_assets.h"

namespace velmarin::shell {

AssetTable embedded_assets();

}  // namespace velmarin::shell
