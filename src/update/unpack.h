#pragma once
// Unpacking an update package (a .tar.gz of the installed tree) into a new
// folder.
//
// An installation holds only files, folders and links, so every other kind
// of entry (device nodes, FIFOs, sockets) refuses the whole package, as do
// an entry that is absolute or climbs with "..", a symbolic link pointing
// outside the folder, a hard link to anything but a file the package
// unpacked before it, and a file, package or count of entries beyond the
// limits. The
// caller then removes the folder, so nothing of such a package is ever
// installed. libarchive's secure extraction guards the writes themselves
// (no "..", no writing through a symbolic link). Ownership and set-id bits
// are not restored.

#include <cstdint>
#include <filesystem>

#include "core/result.h"

namespace velmarin::update {

// Far above a real package (about 35 MB unpacked in a few dozen entries),
// so they stop only a package made to fill the disk, or its folders with
// millions of empty files. A file's size is the size it declares, so a
// sparse file counts with its holes.
struct UnpackLimits {
  std::uint64_t max_file_bytes = std::uint64_t{512} << 20;
  std::uint64_t max_total_bytes = std::uint64_t{1} << 30;
  std::uint64_t max_entries = 10000;
};

// Unpacks `package` into `destination`, an empty folder that exists.
Result<void> unpack_package(const std::filesystem::path& package, const std::filesystem::path& destination,
                            const UnpackLimits& limits = {});

}  // namespace velmarin::update
