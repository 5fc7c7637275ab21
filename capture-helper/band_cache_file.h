#pragma once
// Where the band cache lives between runs: a file in the user's runtime
// folder (memory only, private to the user, gone at logout), so screen text
// never reaches a disk. Only a file that is ours and private is read, and
// it is replaced in one step, so a foreign, damaged or half-written file
// costs a full read and nothing else.

#include <filesystem>
#include <optional>
#include <string>

#include "band_cache.h"

namespace velmarin::capture_helper {

// <runtime folder>/velmarin-capture/band-cache, the folder made 0700 when
// missing. The runtime folder is $XDG_RUNTIME_DIR, else /run/user/<uid>;
// none when it, or our folder in it, is missing, not a folder, not ours or
// open to others.
std::optional<std::filesystem::path> band_cache_file();

// The stored cache, or an empty one of `fingerprint` when there is none we
// can trust.
BandCache load_band_cache(const std::filesystem::path& file, const std::string& fingerprint);

// Writes the cache to a new private (0600) file beside `file` and renames
// it over `file`; false when that fails (the old file stays as it was).
bool save_band_cache(const std::filesystem::path& file, const BandCache& cache);

}  // namespace velmarin::capture_helper
