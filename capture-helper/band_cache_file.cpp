#include "band_cache_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace velmarin::capture_helper {

namespace {

namespace fs = std::filesystem;

// Far above any real cache (a few hundred bands of text lines).
constexpr off_t kLargestFile = 64 << 20;

bool private_to_us(const struct stat& info) {
  return info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool private_folder(const fs::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && private_to_us(info);
}

fs::path runtime_folder() {
  const char* named = std::getenv("XDG_RUNTIME_DIR");
  if (named != nullptr && fs::path(named).is_absolute()) return named;
  return fs::path("/run/user") / std::to_string(::getuid());
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, for the caller to see whether the last writes failed.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

std::optional<std::string> read_private_file(const fs::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode) || !private_to_us(info) || info.st_size > kLargestFile) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

std::optional<fs::path> band_cache_file() {
  const fs::path runtime = runtime_folder();
  if (!private_folder(runtime)) return std::nullopt;
  const fs::path folder = runtime / "velmarin-capture";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!private_folder(folder)) return std::nullopt;
  return folder / "band-cache";
}

BandCache load_band_cache(const fs::path& file, const std::string& fingerprint) {
  if (std::optional<std::string> bytes = read_private_file(file)) {
    if (std::optional<BandCache> cache = BandCache::decode(*bytes, fingerprint)) return std::move(*cache);
  }
  return BandCache(fingerprint);
}

bool save_band_cache(const fs::path& file, const BandCache& cache) {
  std::string temporary = (file.parent_path() / ".band-cache-XXXXXX").string();
  Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  // mkostemp makes the file 0600 already; the mode is set again so that no
  // umask or future change of it can widen it.
  bool written = ::fchmod(fd.get(), 0600) == 0 && write_all(fd.get(), cache.encode());
  written = fd.close() && written;
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace velmarin::capture_helper
