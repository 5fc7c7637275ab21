// Packages signed with the trusted key that try to leave their folder
// through a hard link, to put device nodes or FIFOs on disk, or to fill it:
// each is refused with its own text and leaves nothing behind.

#include "update_fixture.h"

namespace velmarin::update::testing {
namespace {

const Entry kProgram = program_entry("#!/bin/sh\necho 0.2.0\n");

Entry symlink_entry(std::string name, std::string target) {
  return {Entry::Kind::symlink, std::move(name), std::move(target)};
}
Entry hardlink_entry(std::string name, std::string target) {
  return {Entry::Kind::hardlink, std::move(name), std::move(target)};
}
Entry special_entry(Entry::Kind kind, std::string name) { return {kind, std::move(name), ""}; }
Entry sparse_entry(std::string name, la_int64_t size) {
  return {Entry::Kind::sparse_file, std::move(name), "tail", 0644, size};
}

constexpr la_int64_t kGiB = la_int64_t{1} << 30;

TEST_F(UpdaterTest, HostilePackagesAreRefusedAndNothingEscapes) {
  struct Case {
    std::string name;
    std::vector<Entry> entries;
    std::string error;
    UnpackLimits limits = {};
  };
  const UnpackLimits small{.max_file_bytes = 64 << 10, .max_total_bytes = 96 << 10};
  const std::vector<Case> cases = {
      // The new version's bin would be the old version's: up -> .. is
      // allowed, h is the same link one level higher, pointing at versions/.
      {"hard link to a symbolic link",
       {{Entry::Kind::folder, "a", "", 0755},
        symlink_entry("a/up", ".."),
        hardlink_entry("h", "a/up"),
        symlink_entry("bin", "h/0.1.8/bin")},
       "Install error: the package entry \"h\" links to \"a/up\", which is not a file unpacked before it"},
      {"hard link to a folder",
       {kProgram, hardlink_entry("lib", "bin")},
       "Install error: the package entry \"lib\" links to \"bin\", which is not a file unpacked before it"},
      {"hard link to a file that comes later",
       {hardlink_entry("bin/copy", "bin/velmarin-desktop"), kProgram},
       "Install error: the package entry \"bin/copy\" links to \"bin/velmarin-desktop\", which is not a file "
       "unpacked before it"},
      {"hard link through a symbolic link",
       {kProgram, symlink_entry("b", "bin"), hardlink_entry("copy", "b/velmarin-desktop")},
       "Install error: the package entry \"copy\" links to \"b/velmarin-desktop\", which is not a file unpacked "
       "before it"},
      {"hard link to a file replaced by a symbolic link",
       {kProgram, file_entry("x", "file"), symlink_entry("x", "bin"), hardlink_entry("h", "x")},
       "Install error: the package entry \"h\" links to \"x\", which is not a file unpacked before it"},
      {"hard link outside, climbing midway",
       {kProgram, hardlink_entry("h", "bin/../../0.1.8/bin/velmarin-desktop")},
       "Install error: the package entry \"h\" links outside the installation"},
      {"FIFO",
       {kProgram, special_entry(Entry::Kind::fifo, "run/pipe")},
       "Install error: the package entry \"run/pipe\" is a FIFO: an installation holds only files, folders and "
       "links"},
      {"character device",
       {kProgram, special_entry(Entry::Kind::character_device, "dev/null")},
       "Install error: the package entry \"dev/null\" is a character device: an installation holds only files, "
       "folders and links"},
      {"block device",
       {kProgram, special_entry(Entry::Kind::block_device, "dev/loop0")},
       "Install error: the package entry \"dev/loop0\" is a block device: an installation holds only files, "
       "folders and links"},
      {"file over the limit",
       {kProgram, file_entry("lib/big", std::string((64 << 10) + 1, '\0'))},
       "Install error: the package entry \"lib/big\" is larger than 65536 bytes",
       small},
      {"files over the total",
       {kProgram, file_entry("lib/a", std::string(40 << 10, 'a')), file_entry("lib/b", std::string(40 << 10, 'b')),
        file_entry("lib/c", std::string(40 << 10, 'c'))},
       "Install error: the package unpacks to more than 98304 bytes",
       small},
      // A few hundred bytes of package, and with the usual limits.
      {"sparse file over the limit",
       {kProgram, sparse_entry("data/hole", 10 * kGiB)},
       "Install error: the package entry \"data/hole\" is larger than 512 MiB"},
      {"entries over the count",
       {kProgram, file_entry("lib/a", ""), file_entry("lib/b", ""), symlink_entry("lib/c", "a")},
       "Install error: the package holds more than 3 entries",
       {.max_entries = 3}},
      {"sparse files over the total",
       {kProgram, sparse_entry("data/a", kGiB / 2), sparse_entry("data/b", kGiB / 2)},
       "Install error: the package unpacks to more than 1024 MiB"},
  };
  const auto installed_before = snapshot(root());
  for (const auto& item : cases) {
    offer("0.2.0", item.entries);
    auto settings_for_case = settings();
    settings_for_case.unpack_limits = item.limits;
    auto installed = install_update(settings_for_case);
    EXPECT_EQ(installed ? "installed: " + *installed : installed.error(), item.error) << item.name;
    EXPECT_EQ(snapshot(root()), installed_before) << item.name;
    EXPECT_EQ(fs::read_symlink(root() / "current"), fs::path("versions/0.1.8")) << item.name;
  }
  // Nothing beside the installation: only the package the cases offered.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(sandbox())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"lib", "package.tar.gz", "package.tar.gz.minisig"}));
}

// The limits themselves still install, and a sparse file within them is
// unpacked with its hole.
TEST_F(UpdaterTest, PackagesAtTheLimitsInstall) {
  auto at_limits = settings();
  at_limits.unpack_limits = {
      .max_file_bytes = 64 << 10, .max_total_bytes = (64 << 10) * 2 + kProgram.data.size(), .max_entries = 4};
  offer("0.2.0", {kProgram, file_entry("lib/big", std::string(64 << 10, 'x')), sparse_entry("lib/hole", 64 << 10),
                  hardlink_entry("lib/big-again", "lib/big")});
  auto installed = install_update(at_limits);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(fs::file_size(root() / "current" / "lib" / "big-again"), 64u << 10);
  const std::string hole = read_file(root() / "current" / "lib" / "hole");
  ASSERT_EQ(hole.size(), 64u << 10);
  EXPECT_EQ(hole.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(hole.substr(hole.size() - 4), "tail");
}

}  // namespace
}  // namespace velmarin::update::testing
