#include "shell/embedded_assets.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace velmarin::embedded {
std::vector<std::pair<std::string_view, std::string_view>> web_files();
}

namespace velmarin::shell {

AssetLookup embedded_assets() {
  auto table = std::make_shared<AssetTable>();
  for (const auto& [path, bytes] : embedded::web_files()) table->emplace(std::string(path), std::string(bytes));
  return [table](std::string_view path) { return lookup_asset(*table, path); };
}

}  // namespace velmarin::shell
