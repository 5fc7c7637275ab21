#include "shell/memory_release.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmarin::shell {
namespace {

struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
};

// Mappings whose pages can only be the file's own or copies this process
// wrote before the mapping was made read-only: readable, not writable,
// private, backed by a file.
std::vector<Mapping> read_only_file_mappings() {
  std::vector<Mapping> found;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device;
    unsigned long inode = 0;
    fields >> range >> perms >> offset >> device >> inode;
    if (perms.size() < 4 || perms[0] != 'r' || perms[1] != '-' || perms[3] != 'p' || inode == 0) continue;
    const auto dash = range.find('-');
    if (dash == std::string::npos) continue;
    found.push_back({std::stoul(range.substr(0, dash), nullptr, 16), std::stoul(range.substr(dash + 1), nullptr, 16)});
  }
  return found;
}

// /proc/self/pagemap: one 64-bit entry per page; bit 63 says the page is
// resident, bit 61 that it is the file's page (not a private copy).
constexpr std::uint64_t kPresent = 1ULL << 63;
constexpr std::uint64_t kFilePage = 1ULL << 61;

// Unmaps the runs of resident file pages in `mapping`, answering the pages
// unmapped. The mapping is read-only, so no page of it becomes a private
// copy between the reading of its entry and the unmapping.
std::size_t drop_file_pages(int pagemap, const Mapping& mapping, std::size_t page) {
  const std::size_t pages = (mapping.end - mapping.start) / page;
  std::vector<std::uint64_t> entries(pages);
  const auto bytes = static_cast<ssize_t>(pages * sizeof(std::uint64_t));
  if (pread(pagemap, entries.data(), bytes, static_cast<off_t>(mapping.start / page * sizeof(std::uint64_t))) !=
      bytes) {
    return 0;
  }
  std::size_t dropped = 0;
  std::size_t run_start = 0;
  std::size_t run_length = 0;
  const auto flush = [&] {
    if (run_length == 0) return;
    auto* address = reinterpret_cast<void*>(mapping.start + run_start * page);
    if (madvise(address, run_length * page, MADV_DONTNEED) == 0) dropped += run_length;
    run_length = 0;
  };
  for (std::size_t i = 0; i < pages; ++i) {
    const bool file_page = (entries[i] & kPresent) && (entries[i] & kFilePage);
    if (!file_page) {
      flush();
      continue;
    }
    if (run_length == 0) run_start = i;
    ++run_length;
  }
  flush();
  return dropped;
}

}  // namespace

std::size_t drop_unwritten_file_pages() {
  const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return 0;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t dropped = 0;
  for (const Mapping& mapping : read_only_file_mappings()) dropped += drop_file_pages(pagemap, mapping, page);
  close(pagemap);
  return dropped * page / 1024;
}

void return_freed_memory() {
  malloc_trim(0);
  drop_unwritten_file_pages();
}

}  // namespace velmarin::shell
