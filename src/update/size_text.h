#pragma once
// Sizes in the updater's refusals: whole mebibytes as such, else bytes.

#include <cstdint>
#include <string>

namespace velmarin::update {

inline std::string size_text(std::uint64_t bytes) {
  if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace velmarin::update
