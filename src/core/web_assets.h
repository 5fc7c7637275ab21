#pragma once
// Serving the built web user interface: one lookup from a request path to
// an answer, used by the desktop shell's app scheme (files embedded in the
// program) and by velmarin-ui-server (files in the build directory), so
// both answer alike, content policy included.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmarin {

// Every answer carries it: pages run only their own scripts, talk only to
// the app itself and never load or post anywhere else.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'";

// The bytes stored under a path that begins with "/" ("/index.html",
// "/assets/index-1a2b.js"), or none.
using AssetTable = std::function<std::optional<std::string>(std::string_view path)>;

struct AssetAnswer {
  int status = 200;  // 200, 400 or 404
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // the policy and friends
  std::string body;
};

// `target` is the request's path as it arrived, percent escapes, query and
// fragment included ("/?data=%7B%7D" gives "/index.html").
AssetAnswer serve_web_asset(std::string_view target, const AssetTable& table);

// The table of the files under `root` (a build's output directory).
AssetTable directory_assets(std::filesystem::path root);

// Files whose bytes live as long as the program (those built into it), by
// path.
using StaticFiles = std::map<std::string_view, std::string_view, std::less<>>;

AssetTable static_assets(StaticFiles files);

// "text/javascript; charset=utf-8" for ".js", and so on.
std::string asset_content_type(std::string_view path);

}  // namespace velmarin
