#pragma once
// The update feed: where it is asked and what its answers mean.
//
// GET <base>/api/updater/linux/x86_64/<running version>, asking for
// "application/json". 204 means nothing newer; any other status outside
// 2xx is an error; a 2xx answer is a release: `version` (or `name`),
// optional `notes` and `pub_date`, and the package's `url` and `signature`
// either at the top level or under `platforms` → "linux-x86_64".

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "update/version.h"

namespace velmarin::update {

inline constexpr std::string_view kFeedTarget = "linux";
inline constexpr std::string_view kFeedArch = "x86_64";
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

// Overrides the feed's base address (tests point it at a local fake).
inline constexpr const char* kUpdateUrlVariable = "VELMARIN_UPDATE_URL";

struct Release {
  std::string version;  // without a leading "v"
  std::string notes;    // "" when the release has none
  std::optional<std::string> pub_date;
  std::string url;        // the package, a .tar.gz of the installed tree
  std::string signature;  // base64 of the package's .minisig file
};

// The feed address for `base` (trailing slashes dropped) and the running
// version.
std::string feed_url(std::string_view base, std::string_view running_version);

// Reads the feed's answer: none when it offers nothing newer than
// `running`, the release when it does, otherwise the error's description.
Result<std::optional<Release>> read_feed_answer(long status, std::string_view body, const Version& running);

}  // namespace velmarin::update
