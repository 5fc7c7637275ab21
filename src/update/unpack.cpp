#include "update/unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "update/size_text.h"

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

std::string package_name(const std::vector<std::string_view>& parts) {
  std::string name;
  for (const auto part : parts) {
    if (!name.empty()) name += '/';
    name += part;
  }
  return name;
}

// What an entry that is no file, folder or link is, for the refusal.
std::string_view kind_of(mode_t type) {
  switch (type) {
    case AE_IFCHR: return "a character device";
    case AE_IFBLK: return "a block device";
    case AE_IFIFO: return "a FIFO";
    case AE_IFSOCK: return "a socket";
    default: return "an entry of unknown kind";
  }
}

// What the entries so far have put into the folder: the regular files by
// their names in the package (the only things a hard link may point at),
// the bytes declared and the entries.
struct Unpacked {
  std::set<std::string, std::less<>> files;
  std::uint64_t total_bytes = 0;
  std::uint64_t entries = 0;
};

Result<void> check_hard_link(const std::string& name, const char* hardlink, Unpacked& unpacked) {
  const auto target = contained_path(hardlink);
  if (!target || target->empty()) return fail("the package entry \"" + name + "\" links outside the installation");
  // A hard link to a symbolic link is that link again under another name,
  // where the check of symbolic links never saw it; to a folder it cannot
  // be made. Only a file the package has already unpacked is safe.
  if (!unpacked.files.contains(package_name(*target))) {
    return fail("the package entry \"" + name + "\" links to \"" + hardlink +
                "\", which is not a file unpacked before it");
  }
  return {};
}

Result<void> check_limits(const std::string& name, archive_entry* entry, const UnpackLimits& limits,
                          Unpacked& unpacked) {
  const la_int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
  const auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(declared, 0));
  if (size > limits.max_file_bytes) {
    return fail("the package entry \"" + name + "\" is larger than " + size_text(limits.max_file_bytes));
  }
  unpacked.total_bytes += size;
  if (unpacked.total_bytes > limits.max_total_bytes) {
    return fail("the package unpacks to more than " + size_text(limits.max_total_bytes));
  }
  if (++unpacked.entries > limits.max_entries) {
    return fail("the package holds more than " + std::to_string(limits.max_entries) + " entries");
  }
  return {};
}

// Checks one entry and points it into `destination`; false for the entry
// of the top folder itself ("." or "./"), which is not written.
Result<bool> place_entry(archive_entry* entry, const fs::path& destination, const UnpackLimits& limits,
                         Unpacked& unpacked) {
  const char* raw_name = archive_entry_pathname(entry);
  const std::string name = raw_name ? raw_name : "";
  const auto path = contained_path(name);
  if (!path) return fail("the package entry \"" + name + "\" lies outside the installation");
  if (path->empty()) return false;

  const std::string placed = package_name(*path);
  // Whatever was at this name is replaced.
  unpacked.files.erase(placed);
  const mode_t type = archive_entry_filetype(entry);
  if (const char* hardlink = archive_entry_hardlink(entry)) {
    if (auto linked = check_hard_link(name, hardlink, unpacked); !linked) return linked.take_error();
    archive_entry_copy_hardlink(entry, joined(destination, *contained_path(hardlink)).c_str());
  } else if (type == AE_IFLNK) {
    const char* target = archive_entry_symlink(entry);
    if (!target || !link_stays_inside(*path, target)) {
      return fail("the package entry \"" + name + "\" links outside the installation");
    }
  } else if (type != AE_IFREG && type != AE_IFDIR) {
    return fail("the package entry \"" + name + "\" is " + std::string(kind_of(type)) +
                ": an installation holds only files, folders and links");
  }
  if (auto sized = check_limits(name, entry, limits, unpacked); !sized) return sized.take_error();
  if (type == AE_IFREG || archive_entry_hardlink(entry)) unpacked.files.insert(placed);
  archive_entry_copy_pathname(entry, joined(destination, *path).c_str());
  return true;
}

// libarchive's warnings (a time it could not set, say) leave the entry
// usable.
bool succeeded(int status) { return status >= ARCHIVE_WARN; }

// `max_end`: the entry's declared size, which its data never passes.
Result<void> copy_data(archive* reader, archive* writer, la_int64_t max_end) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (!succeeded(status)) return fail("the package cannot be read: " + archive_failure(reader));
    if (offset < 0 || static_cast<std::uint64_t>(offset) + size > static_cast<std::uint64_t>(max_end)) {
      return fail("the package cannot be read: an entry's data runs past its size");
    }
    if (!succeeded(static_cast<int>(archive_write_data_block(writer, block, size, offset)))) {
      return fail("the package cannot be unpacked: " + archive_failure(writer));
    }
  }
}

}  // namespace

Result<void> unpack_package(const fs::path& package, const fs::path& destination, const UnpackLimits& limits) {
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

  Unpacked unpacked;
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (!succeeded(status)) return fail("the package cannot be read: " + archive_failure(reader.get()));
    auto placed = place_entry(entry, folder, limits, unpacked);
    if (!placed) return placed.take_error();
    if (!*placed) continue;
    if (!succeeded(archive_write_header(writer.get(), entry))) {
      return fail("the package cannot be unpacked: " + archive_failure(writer.get()));
    }
    if (const la_int64_t size = archive_entry_size(entry); size > 0) {
      if (auto copied = copy_data(reader.get(), writer.get(), size); !copied) return copied;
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
