#include "shell/assets.h"

#include <array>
#include <utility>

namespace velmarin::shell {

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return std::string(type);
  }
  return "application/octet-stream";
}

AssetAnswer lookup_asset(const AssetTable& table, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  const auto found = table.find(path);
  if (found == table.end()) return {.status = 404, .body = "Not Found", .content_type = "text/plain"};
  return {.body = found->second, .content_type = content_type_for(path)};
}

}  // namespace velmarin::shell
