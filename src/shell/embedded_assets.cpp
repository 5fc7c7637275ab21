#include "shell/embedded_assets.h"

#include <brotli/decode.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace velmarin::shell {
namespace {

std::optional<std::string> unpacked(const CompressedFile& file) {
  std::string bytes(file.size, '\0');
  std::size_t size = bytes.size();
  const auto result =
      BrotliDecoderDecompress(file.compressed.size(), reinterpret_cast<const std::uint8_t*>(file.compressed.data()),
                              &size, reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) return std::nullopt;
  return bytes;
}

}  // namespace

AssetTable compressed_assets(const std::vector<CompressedFile>& files) {
  std::map<std::string_view, CompressedFile, std::less<>> by_path;
  for (const CompressedFile& file : files) by_path.emplace(file.path, file);
  return [by_path = std::move(by_path)](std::string_view path) -> std::optional<std::string> {
    const auto found = by_path.find(path);
    if (found == by_path.end()) return std::nullopt;
    return unpacked(found->second);
  };
}

}  // namespace velmarin::shell
