#include "shell/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

namespace velmarin::shell {
namespace {

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::filesystem::path InstanceLock::file_in(const std::filesystem::path& store_directory) {
  return store_directory / "desktop.lock";
}

std::variant<InstanceLock, LockHolder, Error> InstanceLock::take(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Error{system_error("Could not open " + file.string())};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(fd);
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return read_lock_holder(file);
  errno = error;
  return Error{system_error("Could not lock " + file.string())};
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> InstanceLock::note_holder(const std::string& bus_address) {
  const std::string note = std::to_string(::getpid()) + "\n" + bus_address + "\n";
  if (::ftruncate(fd_, 0) != 0) return fail(system_error("Could not write the lock file"));
  if (::pwrite(fd_, note.data(), note.size(), 0) != static_cast<ssize_t>(note.size())) {
    return fail(system_error("Could not write the lock file"));
  }
  return {};
}

LockHolder read_lock_holder(const std::filesystem::path& file) {
  LockHolder holder;
  std::ifstream in(file);
  std::string pid;
  if (std::getline(in, pid) && !pid.empty()) {
    char* end = nullptr;
    const long value = std::strtol(pid.c_str(), &end, 10);
    if (end && *end == '\0' && value > 0) holder.pid = value;
  }
  std::getline(in, holder.bus_address);
  return holder;
}

}  // namespace velmarin::shell
