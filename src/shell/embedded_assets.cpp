#include "shell/embedded_assets.h"

#include <string_view>
#include <utility>
#include <vector>

namespace velmarin::embedded {
std::vector<std::pair<std::string_view, std::string_view>> web_files();
}

namespace velmarin::shell {

AssetTable embedded_assets() {
  StaticFiles files;
  for (const auto& [path, bytes] : embedded::web_files()) files.emplace(path, bytes);
  return static_assets(std::move(files));
}

}  // namespace velmarin::shell
