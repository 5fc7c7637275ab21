#include "core/web_assets.h"

#include <array>
#include <fstream>
#include <iterator>

namespace velmarin {
namespace {

constexpr std::string_view kIndexPath = "/index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

// A path that stays inside the table: "/" and then non-empty segments,
// none of them a dot segment, without back slashes or NUL.
bool is_plain_path(std::string_view path) {
  if (!path.starts_with('/')) return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  std::string_view rest = path.substr(1);
  while (true) {
    const auto end = rest.find('/');
    const std::string_view segment = rest.substr(0, end);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    rest.remove_prefix(end + 1);
  }
}

// The stored path a request names, or none for one that could reach outside
// the table.
std::optional<std::string> asset_path(std::string_view target) {
  auto path = percent_decoded(target.substr(0, target.find_first_of("?#")));
  if (path && *path == "/") return std::string(kIndexPath);
  if (!path || !is_plain_path(*path)) return std::nullopt;
  return path;
}

AssetAnswer answer(int status, std::string content_type, std::string body) {
  return AssetAnswer{
      .status = status,
      .content_type = std::move(content_type),
      .headers = {{"Content-Security-Policy", std::string(kContentSecurityPolicy)},
                  {"X-Content-Type-Options", "nosniff"},
                  {"Cache-Control", "no-cache"}},
      .body = std::move(body),
  };
}

}  // namespace

std::string asset_content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".webp", "image/webp"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return std::string(type);
  }
  return "application/octet-stream";
}

AssetAnswer serve_web_asset(std::string_view target, const AssetTable& table) {
  const auto path = asset_path(target);
  if (!path) return answer(400, "text/plain; charset=utf-8", "Bad path");
  auto bytes = table(*path);
  if (!bytes) return answer(404, "text/plain; charset=utf-8", "Not found");
  return answer(200, asset_content_type(*path), std::move(*bytes));
}

AssetTable directory_assets(std::filesystem::path root) {
  return [root = std::move(root)](std::string_view path) -> std::optional<std::string> {
    if (!is_plain_path(path)) return std::nullopt;
    const auto file = root / std::filesystem::path(path.substr(1));
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
}

AssetTable static_assets(StaticFiles files) {
  return [files = std::move(files)](std::string_view path) -> std::optional<std::string> {
    const auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return std::string(found->second);
  };
}

}  // namespace velmarin
