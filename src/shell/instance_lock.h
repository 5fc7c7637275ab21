#pragma once
// One desktop process per store. The process that runs the store holds an
// exclusive lock on a file in the store's folder for its whole life and
// notes there its process id and the address of the session bus it serves,
// so that a start that finds the store taken can hand its request to that
// process even when the two were given different session buses.
//
// The lock belongs to the open file, which is closed on exec: a relaunch
// takes it anew.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "core/result.h"

namespace velmarin::shell {

// What the holder noted; empty fields while it has noted nothing yet (or
// has not finished writing its note).
struct LockHolder {
  std::optional<long> pid;
  std::string bus_address;
};

class InstanceLock {
 public:
  // "desktop.lock" in the store's folder.
  static std::filesystem::path file_in(const std::filesystem::path& store_directory);

  // The lock, or what its holder noted when another process has it, or the
  // system's error when the file cannot be opened or locked.
  static std::variant<InstanceLock, LockHolder, Error> take(const std::filesystem::path& file);

  // As `take`, but a holder that has not noted itself yet is waited for,
  // up to `wait`: two starts a moment apart (a double click on the
  // launcher) find the lock taken before its holder has written its note.
  // A holder that ends meanwhile leaves the lock to this start.
  static std::variant<InstanceLock, LockHolder, Error> take_or_wait(const std::filesystem::path& file,
                                                                    std::chrono::milliseconds wait);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  ~InstanceLock();

  // Notes this process and the bus it serves (empty: none), in one write:
  // a reader sees the whole note or none.
  Result<void> note_holder(const std::string& bus_address);

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Reads what the holder of `file` noted.
LockHolder read_lock_holder(const std::filesystem::path& file);

}  // namespace velmarin::shell
