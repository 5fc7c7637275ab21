#include "update/unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarin::update {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBlock = 1 << 16;

struct ReaderCloser {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
struct WriterCloser {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
using ArchiveReader = std::unique_ptr<archive, ReaderCloser>;
using ArchiveWriter = std::unique_ptr<archive, WriterCloser>;

std::string archive_failure(archive* handle) {
  const char* text = archive_error_string(handle);
  return text ? text : "unknown archive error";
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto end = path.find('/');
    const auto part = path.substr(0, end);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return parts;
}

// The entry's path as components inside the folder; none when it is
// absolute or climbs with "..".
std::optional<std::vector<std::string_view>> contained_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  auto parts = components(path);
  for (const auto part : parts) {
    if (part == "..") return std::nullopt;
  }
  return parts;
}

// Whether a symbolic link at `entry` with target `target` stays inside the
// folder. The target may climb only at its start, from the link's own
// folder (a real one: nothing is written through a link); a ".." after a
// name could climb out of a folder reached through another link.
bool link_stays_inside(const std::vector<std::string_view>& entry, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  auto levels_above = static_cast<long>(entry.size()) - 1;  // the link's folder
  bool climbing = true;
  for (const auto part : components(target)) {
    if (part != "..") {
      climbing = false;
    } else if (!climbing || --levels_above < 0) {
      return false;
    }
  }
  return true;
}

std::string joined(const fs::path& destination, const std::vector<std::string_view>& parts) {
  fs::path path = destination;
  for (const auto part : parts) path /= std::string(part);
  return path.string();
}

// Checks one entry and points it into `destination`; false for the entry
// of the top folder itself ("." or "./"), which is not written.
Result<bool> place_entry(archive_entry* entry, const fs::path& destination) {
  const char* raw_name = archive_entry_pathname(entry);
  const std::string name = raw_name ? raw_name : "";
  const auto path = contained_path(name);
  if (!path) return fail("the package entry \"" + name + "\" lies outside the installation");
  if (path->empty()) return false;

  if (archive_entry_filetype(entry) == AE_IFLNK) {
    const char* target = archive_entry_symlink(entry);
    if (!target || !link_stays_inside(*path, target)) {
      return fail("the package entry \"" + name + "\" links outside the installation");
    }
  }
  if (const char* hardlink = archive_entry_hardlink(entry)) {
    const auto target = contained_path(hardlink);
    if (!target || target->empty()) return fail("the package entry \"" + name + "\" links outside the installation");
    archive_entry_copy_hardlink(entry, joined(destination, *target).c_str());
  }
  archive_entry_copy_pathname(entry, joined(destination, *path).c_str());
  return true;
}

// libarchive's warnings (a time it could not set, say) leave the entry
// usable.
bool succeeded(int status) { return status >= ARCHIVE_WARN; }

Result<void> copy_data(archive* reader, archive* writer) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (!succeeded(status)) return fail("the package cannot be read: " + archive_failure(reader));
    if (!succeeded(static_cast<int>(archive_write_data_block(writer, block, size, offset)))) {
      return fail("the package cannot be unpacked: " + archive_failure(writer));
    }
  }
}

}  // namespace

Result<void> unpack_package(const fs::path& package, const fs::path& destination) {
  std::error_code error;
  // Resolved, so the secure extraction's check for symbolic links on the
  // way sees none in the folder's own path.
  const fs::path folder = fs::canonical(destination, error);
  if (error) return fail("the installation folder cannot be used: " + error.message());

  ArchiveReader reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_filename(reader.get(), package.c_str(), kReadBlock) != ARCHIVE_OK) {
    return fail("the package cannot be read: " + archive_failure(reader.get()));
  }

  // Entries are made absolute under the folder after the checks above, so
  // ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS cannot be asked for; the checks
  // refuse absolute entries instead.
  ArchiveWriter writer(archive_write_disk_new());
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_TIME);

  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (!succeeded(status)) return fail("the package cannot be read: " + archive_failure(reader.get()));
    auto placed = place_entry(entry, folder);
    if (!placed) return placed.take_error();
    if (!*placed) continue;
    if (!succeeded(archive_write_header(writer.get(), entry))) {
      return fail("the package cannot be unpacked: " + archive_failure(writer.get()));
    }
    if (archive_entry_size(entry) > 0) {
      if (auto copied = copy_data(reader.get(), writer.get()); !copied) return copied;
    }
    if (!succeeded(archive_write_finish_entry(writer.get()))) {
      return fail("the package cannot be unpacked: " + archive_failure(writer.get()));
    }
  }
  if (!succeeded(archive_write_close(writer.get()))) {
    return fail("the package cannot be unpacked: " + archive_failure(writer.get()));
  }
  return {};
}

}  // namespace velmarin::update
