#include "shell/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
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
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // A note left by an earlier holder names a process and a bus that may
    // be gone: nobody reads it as this holder's.
    if (::ftruncate(fd, 0) != 0) {
      const Error error{system_error("Could not clear " + file.string())};
      ::close(fd);
      return error;
    }
    return InstanceLock(fd);
  }
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return read_lock_holder(file);
  errno = error;
  return Error{system_error("Could not lock " + file.string())};
}

std::variant<InstanceLock, LockHolder, Error> InstanceLock::take_or_wait(const std::filesystem::path& file,
                                                                         std::chrono::milliseconds wait) {
  constexpr std::chrono::milliseconds kPoll{10};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto taken = take(file);
    const auto* holder = std::get_if<LockHolder>(&taken);
    if (!holder || holder->pid || std::chrono::steady_clock::now() >= deadline) return taken;
    std::this_thread::sleep_for(kPoll);
  }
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
  // Written whole, then cut to its length: a reader never finds the file
  // emptied in between, and reads the two lines of a note up to their
  // line ends only.
  if (::pwrite(fd_, note.data(), note.size(), 0) != static_cast<ssize_t>(note.size()) ||
      ::ftruncate(fd_, static_cast<off_t>(note.size())) != 0) {
    return fail(system_error("Could not write the lock file"));
  }
  return {};
}

LockHolder read_lock_holder(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A note is two whole lines; anything less is one still being written.
  const auto pid_end = text.find('\n');
  const auto bus_end = pid_end == std::string::npos ? std::string::npos : text.find('\n', pid_end + 1);
  if (bus_end == std::string::npos) return {};
  const std::string pid = text.substr(0, pid_end);
  char* end = nullptr;
  const long value = std::strtol(pid.c_str(), &end, 10);
  if (pid.empty() || *end != '\0' || value <= 0) return {};
  return {.pid = value, .bus_address = text.substr(pid_end + 1, bus_end - pid_end - 1)};
}

}  // namespace velmarin::shell
