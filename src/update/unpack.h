#pragma once
// Unpacking an update package (a .tar.gz of the installed tree) into a new
// folder.
//
// An entry that is absolute, climbs with "..", or is a link (symbolic or
// hard) pointing outside the folder refuses the whole package: the caller
// then removes the folder, so nothing of such a package is ever installed.
// libarchive's secure extraction guards the writes themselves (no "..", no
// writing through a symbolic link). Ownership and set-id bits are not
// restored.

#include <filesystem>

#include "core/result.h"

namespace velmarin::update {

// Unpacks `package` into `destination`, an empty folder that exists.
Result<void> unpack_package(const std::filesystem::path& package, const std::filesystem::path& destination);

}  // namespace velmarin::update
