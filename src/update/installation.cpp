#include "update/installation.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "core/uuid.h"

namespace velmarin::update {
namespace {

namespace fs = std::filesystem;

fs::path current_link(const Installation& installation) { return installation.root / "current"; }

std::string system_error_text(int error) { return std::generic_category().message(error); }

// Puts `path` where `target` is in one step; a folder already there is
// exchanged with it, so `path` then names the old folder.
Result<void> rename_into_place(const fs::path& path, const fs::path& target) {
  if (::rename(path.c_str(), target.c_str()) == 0) return {};
  if (errno != ENOTEMPTY && errno != EEXIST) {
    return fail("cannot install " + target.filename().string() + ": " + system_error_text(errno));
  }
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
    return fail("cannot install " + target.filename().string() + ": " + system_error_text(errno));
  }
  std::error_code ignored;
  fs::remove_all(path, ignored);
  return {};
}

// Points `current` at versions/<version> by renaming a new link over it.
Result<void> swap_current(const Installation& installation, const std::string& version) {
  const fs::path fresh = installation.root / (".current-" + new_uuid_v4());
  std::error_code error;
  fs::create_directory_symlink(fs::path("versions") / version, fresh, error);
  if (error) return fail("cannot link the new version: " + error.message());
  if (::rename(fresh.c_str(), current_link(installation).c_str()) != 0) {
    const std::string why = system_error_text(errno);
    fs::remove(fresh, error);
    return fail("cannot link the new version: " + why);
  }
  return {};
}

}  // namespace

Result<fs::path> installation_root() {
  auto home = home_directory();
  if (!home) return home.take_error();
  return *home / ".local" / "lib" / "velmarin";
}

fs::path version_directory(const Installation& installation, const std::string& version) {
  return installation.root / "versions" / version;
}

fs::path current_program(const Installation& installation) {
  return current_link(installation) / "bin" / std::string(kProgramName);
}

std::optional<Installation> installation_of(const fs::path& program, const fs::path& root) {
  std::error_code error;
  const fs::path resolved_root = fs::canonical(root, error);
  if (error) return std::nullopt;
  const fs::path resolved_program = fs::canonical(program, error);
  if (error) return std::nullopt;
  const Installation installation{resolved_root};
  const fs::path bin = resolved_program.parent_path();
  if (bin.filename() != "bin" || bin.parent_path().parent_path() != resolved_root / "versions") return std::nullopt;
  if (!fs::is_symlink(current_link(installation), error)) return std::nullopt;
  return installation;
}

fs::path running_program() {
  static const fs::path program = [] {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
  }();
  return program;
}

std::optional<Installation> running_installation() {
  static const std::optional<Installation> installation = []() -> std::optional<Installation> {
    auto root = installation_root();
    if (!root) return std::nullopt;
    return installation_of(running_program(), *root);
  }();
  return installation;
}

Result<void> activate_version(const Installation& installation, const std::string& version, const fs::path& unpacked) {
  if (auto placed = rename_into_place(unpacked, version_directory(installation, version)); !placed) return placed;
  return swap_current(installation, version);
}

fs::path relaunch_target() {
  if (const auto installation = running_installation()) return current_program(*installation);
  return running_program();
}

Error exec_relaunch_target() {
  const std::string target = relaunch_target().string();
  if (target.empty()) return fail("the running program's path is unknown");
  std::vector<std::string> texts = {target};
  for (const auto argument : kRelaunchArguments) texts.emplace_back(argument);
  std::vector<char*> arguments;
  for (auto& text : texts) arguments.push_back(text.data());
  arguments.push_back(nullptr);
  ::execv(target.c_str(), arguments.data());
  return fail("cannot start " + target + ": " + system_error_text(errno));
}

}  // namespace velmarin::update
