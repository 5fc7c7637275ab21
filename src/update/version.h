#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-pre.release][+build]) as the update
// feed announces them and as they name the installed version folders.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velmarin::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers after "-"
  std::string build;                    // after "+"; no part of the order
  std::string text;                     // as given, without a leading "v"
};

// Parses a version; one leading "v" is accepted and dropped. The text
// allows only ASCII letters, digits, ".", "-" and "+", so a parsed version
// is safe as a folder name.
Result<Version> parse_version(std::string_view text);

// Precedence: the three numbers, then a version with a pre-release part
// before the same one without; identifiers compared one by one, numeric
// ones as numbers and before alphanumeric ones.
std::strong_ordering compare_versions(const Version& a, const Version& b);
inline bool is_newer(const Version& candidate, const Version& running) {
  return compare_versions(candidate, running) == std::strong_ordering::greater;
}

}  // namespace velmarin::update
