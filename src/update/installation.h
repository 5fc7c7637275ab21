#pragma once
// The installed layout, and where a relaunch goes.
//
//   ~/.local/lib/velmarin/versions/<version>/   one folder per version,
//                                              bin/velmarin-desktop inside
//   ~/.local/lib/velmarin/current               link to versions/<version>
//   ~/.local/bin/velmarin-desktop               link to current/bin/velmarin-desktop
//
// scripts/install makes it from a build; an update unpacks into
// versions/<version>.partial, renames that to versions/<version> and then
// swaps `current` in one rename, so a start never sees half a version. The
// previous version's folder stays.

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace velmarin::update {

inline constexpr std::string_view kProgramName = "velmarin-desktop";

struct Installation {
  std::filesystem::path root;  // ~/.local/lib/velmarin, resolved
};

// ~/.local/lib/velmarin (not resolved, may not exist).
Result<std::filesystem::path> installation_root();

std::filesystem::path version_directory(const Installation& installation, const std::string& version);
std::filesystem::path current_program(const Installation& installation);

// The installation `program` belongs to: it lies in
// <root>/versions/<version>/bin/ and <root>/current is a link. None for a
// copy that is not installed (a build tree, the test server).
std::optional<Installation> installation_of(const std::filesystem::path& program, const std::filesystem::path& root);

// The running program's own path, and its installation, both as they were
// at the first call (later renames of its folder do not change them).
std::filesystem::path running_program();
std::optional<Installation> running_installation();

// Makes the unpacked tree at `unpacked` (a folder beside the versions) the
// folder of `version`, replacing one of that name, and points `current` at
// it. The folder `current` pointed to before stays.
Result<void> activate_version(const Installation& installation, const std::string& version,
                              const std::filesystem::path& unpacked);

// What a relaunch starts: current/bin/velmarin-desktop of an installed
// copy, otherwise the running program itself.
std::filesystem::path relaunch_target();

// What a relaunch asks of the new start: the desktop's action that opens
// the main window, so the user is back where the update was asked for
// (the links of this start were handled).
inline constexpr std::string_view kRelaunchArguments[] = {"--action", "open"};

// Replaces the process with `relaunch_target()` and kRelaunchArguments.
// Returns only when that failed.
Error exec_relaunch_target();

}  // namespace velmarin::update
