#pragma once
// Where the system keeps its files. Every directory it creates is private
// to the user (0700): they hold captured screen text, tokens and recordings.

#include <filesystem>
#include <system_error>

#include "core/result.h"

namespace velmarin {

using std::filesystem::path;

// $HOME, else the password database's home directory; an error when neither
// is known (never the current directory).
Result<path> home_directory();

// ~/.velmarin, the store's directory (not created here).
Result<path> store_directory();

// $XDG_DATA_HOME/app.velmarin.desktop, by default ~/.local/share/app.velmarin.desktop.
Result<path> app_data_directory();
// <app data dir>/models and <app data dir>/meetings, created 0700 on demand.
Result<path> models_directory();
Result<path> meetings_directory();

// Creates `dir` and any missing parents, each with mode 0700 whatever the
// umask; an existing `dir` is set to 0700 too (existing parents are left as
// they are). The system's error when that fails, for callers that word
// their own message.
std::error_code make_private_directory(const path& dir);
// make_private_directory, its failure naming the directory.
Result<void> ensure_private_directory(const path& dir);

// True when `candidate`, with symlinks resolved, lies inside `directory`
// (also resolved). Both must exist.
bool is_inside_directory(const path& candidate, const path& directory);

}  // namespace velmarin
