// Handing library pages back: what a read-only private file mapping holds
// is unmapped only where it is still the file's own, and reads the same
// afterwards; pages this process wrote before the mapping became read-only
// (as the loader's relocated data) are kept.

#include "shell/memory_release.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "support/temporary_directory.h"

namespace velmarin::shell {
namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
constexpr std::size_t kPages = 64;

// Whether the page at `address` is mapped in this process now.
bool resident(const void* address) {
  const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  std::uint64_t entry = 0;
  const auto at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / kPage * sizeof entry);
  const bool read = pread(pagemap, &entry, sizeof entry, at) == static_cast<ssize_t>(sizeof entry);
  close(pagemap);
  return read && (entry >> 63) != 0;
}

struct Mapped {
  char* bytes = nullptr;
  std::size_t size = 0;
  Mapped(const std::string& path, int protection) : size(kPages * kPage) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bytes = static_cast<char*>(mmap(nullptr, size, protection, MAP_PRIVATE, file, 0));
    close(file);
  }
  ~Mapped() { munmap(bytes, size); }
};

TEST(MemoryReleaseTest, UnmapsTheFilesOwnPagesAndKeepsWrittenOnes) {
  velmarin::testing::TemporaryDirectory folder;
  const std::string path = (folder.path() / "library").string();
  {
    std::ofstream file(path, std::ios::binary);
    for (std::size_t page = 0; page < kPages; ++page) file << std::string(kPage, static_cast<char>('a' + page % 26));
  }
  Mapped code(path, PROT_READ);
  // Written while writable, then made read-only.
  Mapped relocated(path, PROT_READ | PROT_WRITE);
  ASSERT_NE(code.bytes, MAP_FAILED);
  ASSERT_NE(relocated.bytes, MAP_FAILED);
  long sum = 0;
  for (std::size_t page = 0; page < kPages; ++page) sum += code.bytes[page * kPage] + relocated.bytes[page * kPage];
  relocated.bytes[3 * kPage] = 'X';
  ASSERT_EQ(mprotect(relocated.bytes, relocated.size, PROT_READ), 0);
  ASSERT_TRUE(resident(code.bytes + 5 * kPage)) << sum;

  EXPECT_GE(drop_unwritten_file_pages(), kPages * kPage / 1024);

  EXPECT_FALSE(resident(code.bytes + 5 * kPage));
  EXPECT_FALSE(resident(relocated.bytes + 4 * kPage));
  EXPECT_TRUE(resident(relocated.bytes + 3 * kPage)) << "a written page was unmapped";
  EXPECT_EQ(relocated.bytes[3 * kPage], 'X');
  EXPECT_EQ(relocated.bytes[4 * kPage], 'e');
  for (std::size_t page = 0; page < kPages; ++page) {
    EXPECT_EQ(code.bytes[page * kPage + 7], static_cast<char>('a' + page % 26)) << "page " << page;
  }
}

}  // namespace
}  // namespace velmarin::shell
