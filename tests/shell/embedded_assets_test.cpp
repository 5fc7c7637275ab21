// The web build carried in velmarin-desktop: the very files of the build
// tree, each unpacked from its compressed copy.

#include "shell/embedded_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace velmarin::shell {
namespace {

// The build's files as pages may ask for them; hidden ones are the
// bundler's own records.
std::vector<std::string> built_paths(const std::filesystem::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    if (entry.is_regular_file() && !relative.starts_with('.')) paths.push_back("/" + relative);
  }
  std::ranges::sort(paths);
  return paths;
}

TEST(EmbeddedWebFiles, AreTheWebBuildCompressed) {
  const auto files = embedded_web_files();
  std::vector<std::string> embedded;
  std::size_t packed = 0;
  std::size_t unpacked = 0;
  for (const auto& file : files) {
    embedded.emplace_back(file.path);
    packed += file.compressed.size();
    unpacked += file.size;
  }
  EXPECT_EQ(embedded, built_paths(VELMARIN_WEB_DIST));
  EXPECT_LT(packed, unpacked / 2);

  const AssetTable table = compressed_assets(files);
  const AssetTable built = directory_assets(VELMARIN_WEB_DIST);
  for (const auto& path : embedded) EXPECT_EQ(table(path), built(path)) << path;
  EXPECT_EQ(serve_web_asset("/?data=%7B%7D", table).body, built("/index.html"));
  EXPECT_FALSE(table("/assets/missing.js"));
}

TEST(CompressedAssets, AFileThatDoesNotUnpackToItsSizeIsNone) {
  const auto files = embedded_web_files();
  const auto index = std::ranges::find(files, std::string_view("/index.html"), &CompressedFile::path);
  ASSERT_NE(index, files.end());
  const struct {
    const char* name;
    std::string_view compressed;
    std::size_t size;
  } cases[] = {
      {"cut short", index->compressed.substr(0, index->compressed.size() / 2), index->size},
      {"longer than said", index->compressed, index->size - 1},
      {"shorter than said", index->compressed, index->size + 1},
      {"not brotli", "<!doctype html>", 15},
  };
  for (const auto& c : cases) {
    const AssetTable table = compressed_assets({{"/index.html", c.compressed, c.size}});
    EXPECT_FALSE(table("/index.html")) << c.name;
  }
}

}  // namespace
}  // namespace velmarin::shell
