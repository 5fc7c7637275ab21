#pragma once
// What the app scheme serves: an answer for every path a page asks for,
// with its type and the content policy every page runs under.

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace velmarin::shell {

// Only the app's own files run; nothing inline and nothing from elsewhere.
inline constexpr std::string_view kContentPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'";

struct AssetAnswer {
  int status = 200;  // 200 or 404
  std::string body;
  std::string content_type;
  std::string content_policy = std::string(kContentPolicy);
};

// Answers a path without query and fragment.
using AssetLookup = std::function<AssetAnswer(std::string_view path)>;

// Files by path ("/index.html", "/assets/app.js").
using AssetTable = std::map<std::string, std::string, std::less<>>;

// "/" means "/index.html"; a path that names no file gets 404; a found file
// gets the type of its extension.
AssetAnswer lookup_asset(const AssetTable& table, std::string_view path);

std::string content_type_for(std::string_view path);

}  // namespace velmarin::shell
