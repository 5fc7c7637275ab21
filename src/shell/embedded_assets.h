#pragma once
// The web build carried in velmarin-desktop: every file brotli-compressed
// under its path, unpacked when a page asks for it.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/web_assets.h"

namespace velmarin::shell {

struct CompressedFile {
  std::string_view path;        // "/index.html"
  std::string_view compressed;  // brotli
  std::size_t size = 0;         // unpacked
};

// The program's own copy, written at build time by embed-web-files.
std::vector<CompressedFile> embedded_web_files();

// A table of `files`, whose bytes live as long as the program. A file that
// does not unpack to its size is none.
AssetTable compressed_assets(const std::vector<CompressedFile>& files);

}  // namespace velmarin::shell
