#include "core/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/constants.h"

namespace velmarin {
namespace {

path home_from_password_database() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] == '\0') {
    return {};
  }
  return found->pw_dir;
}

Result<path> private_subdirectory(const char* name) {
  auto base = app_data_directory();
  if (!base) return base.take_error();
  path dir = *base / name;
  if (auto made = ensure_private_directory(dir); !made) return made.take_error();
  return dir;
}

}  // namespace

Result<path> home_directory() {
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return path(home);
  path fallback = home_from_password_database();
  if (!fallback.empty()) return fallback;
  return fail("Could not determine the home directory (HOME is not set)");
}

Result<path> store_directory() {
  auto home = home_directory();
  if (!home) return home.take_error();
  return *home / ".velmarin";
}

Result<path> app_data_directory() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    return path(data) / kAppIdentifier;
  }
  auto home = home_directory();
  if (!home) return home.take_error();
  return *home / ".local" / "share" / kAppIdentifier;
}

Result<path> models_directory() { return private_subdirectory("models"); }
Result<path> meetings_directory() { return private_subdirectory("meetings"); }

std::error_code make_private_directory(const path& dir) {
  // Every missing folder on the way is made here, each 0700 whatever the
  // umask: a lax one (000) would otherwise leave the parents made on the
  // way, such as the application data folder, writable by everyone.
  std::vector<path> missing;
  std::error_code error;
  for (path at = dir.lexically_normal(); !at.empty() && !std::filesystem::exists(at, error); at = at.parent_path()) {
    if (error) return error;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  if (error) return error;
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::system_category()};
    if (::chmod(folder->c_str(), 0700) != 0) return {errno, std::system_category()};
  }
  if (!std::filesystem::is_directory(dir, error))
    return error ? error : std::make_error_code(std::errc::not_a_directory);
  if (::chmod(dir.c_str(), 0700) != 0) return {errno, std::system_category()};
  return {};
}

Result<void> ensure_private_directory(const path& dir) {
  if (auto error = make_private_directory(dir)) {
    return fail("Failed to create directory " + dir.string() + ": " + error.message());
  }
  return ok();
}

bool is_inside_directory(const path& candidate, const path& directory) {
  std::error_code error;
  const path resolved = std::filesystem::canonical(candidate, error);
  if (error) return false;
  const path root = std::filesystem::canonical(directory, error);
  if (error) return false;
  auto root_part = root.begin();
  auto part = resolved.begin();
  for (; root_part != root.end(); ++root_part, ++part) {
    if (part == resolved.end() || *part != *root_part) return false;
  }
  return part != resolved.end();
}

}  // namespace velmarin
