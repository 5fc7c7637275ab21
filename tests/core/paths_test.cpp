// The folders the system makes for itself: private to the user whatever the
// umask of the process that makes them.

#include "core/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_environment.h"
#include "support/temporary_directory.h"

namespace velmarin {
namespace {

namespace fs = std::filesystem;
using velmarin::testing::ScopedEnvironment;
using velmarin::testing::TemporaryDirectory;

// The process's umask for one scope (tests change it from their own thread
// only).
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

mode_t mode_of(const fs::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

TEST(Paths, EveryFolderMadeOnTheWayIsPrivateWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0777}}) {
    TemporaryDirectory root;
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const ScopedEnvironment data({{"XDG_DATA_HOME", (root.path() / "data" / "share").string()}});
    const ScopedUmask umask(mask);
    auto models = models_directory();
    ASSERT_TRUE(models) << models.error();
    auto meetings = meetings_directory();
    ASSERT_TRUE(meetings) << meetings.error();
    for (const fs::path& folder : {root.path() / "data", root.path() / "data" / "share",
                                   root.path() / "data" / "share" / "app.velmarin.desktop", *models, *meetings}) {
      EXPECT_EQ(mode_of(folder), 0700u) << folder << " with umask " << std::oct << mask;
    }
    EXPECT_EQ(mode_of(root.path()), 0750u) << "a folder that was there is left as it is";
  }
}

TEST(Paths, AnExistingFolderBecomesPrivateAndAFileInTheWayIsAnError) {
  TemporaryDirectory root;
  const fs::path open = root.path() / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  EXPECT_FALSE(make_private_directory(open));
  EXPECT_EQ(mode_of(open), 0700u);

  std::ofstream(root.path() / "file") << "x";
  EXPECT_TRUE(make_private_directory(root.path() / "file"));
  EXPECT_TRUE(make_private_directory(root.path() / "file" / "below"));
  const auto refused = ensure_private_directory(root.path() / "file" / "below");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(
      refused.error().starts_with("Failed to create directory " + (root.path() / "file" / "below").string() + ": "))
      << refused.error();
}

}  // namespace
}  // namespace velmarin
