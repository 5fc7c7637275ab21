// install_update from a feed on loopback into an installed copy in a
// temporary folder: what gets installed, and that every refused package
// leaves the installation exactly as it was.

#include <sys/stat.h>

#include <future>

#include "support/eventually.h"
#include "support/log_capture.h"
#include "update_fixture.h"

namespace velmarin::update::testing {
namespace {

using namespace std::chrono_literals;

const std::vector<Entry> kGoodPackage = {
    {Entry::Kind::folder, "./", "", 0755},
    {Entry::Kind::folder, "./bin", "", 0755},
    program_entry("#!/bin/sh\necho 0.2.0\n"),
    file_entry("./lib/libthing.so.1", "library"),
    {Entry::Kind::symlink, "lib/libthing.so", "libthing.so.1"},
    {Entry::Kind::symlink, "bin/lib", "../lib"},
    {Entry::Kind::hardlink, "lib/libthing-copy.so.1", "lib/libthing.so.1"},
};

TEST_F(UpdaterTest, InstallsBesideThePreviousVersionAndSwapsCurrent) {
  write_file(root() / ".download-Ab12Cd", "left by an installation that was cut short");
  offer("0.2.0", kGoodPackage);
  velmarin::testing::LogCapture log;
  auto installed = install_update(settings());
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, "Installed v0.2.0");
  EXPECT_EQ(log.out(), std::vector<std::string>{"[Updater] Installed v0.2.0"});
  EXPECT_TRUE(log.err().empty());

  EXPECT_EQ(fs::read_symlink(root() / "current"), fs::path("versions/0.2.0"));
  EXPECT_EQ(read_file(root() / "current" / "bin" / "velmarin-desktop"), "#!/bin/sh\necho 0.2.0\n");
  EXPECT_NE(fs::status(root() / "current" / "bin" / "velmarin-desktop").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(read_file(root() / "current" / "lib" / "libthing.so"), "library");
  EXPECT_EQ(read_file(root() / "current" / "lib" / "libthing-copy.so.1"), "library");
  EXPECT_EQ(read_file(root() / "versions" / "0.1.8" / "bin" / "velmarin-desktop"), "#!/bin/sh\necho 0.1.8\n")
      << "the previous version stays";
  // Only the two versions and the link: no partial folder, no download.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"current", "versions"}));
  names.clear();
  for (const auto& entry : fs::directory_iterator(root() / "versions")) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"0.1.8", "0.2.0"}));
  EXPECT_EQ(feed_.last_feed_accept(), "application/json");
  EXPECT_EQ(feed_.last_package_accept(), "application/octet-stream");

  // The same release again (a second install before restarting) replaces
  // its folder.
  offer("0.2.0", {program_entry("#!/bin/sh\necho 0.2.0 again\n")});
  ASSERT_TRUE(install_update(settings()));
  EXPECT_EQ(read_file(root() / "current" / "bin" / "velmarin-desktop"), "#!/bin/sh\necho 0.2.0 again\n");
  EXPECT_FALSE(fs::exists(root() / "versions" / "0.2.0" / "lib"));
}

TEST_F(UpdaterTest, TheUnpackedVersionIsNotWritableByOthersWhateverTheUmask) {
  // A package without an entry for its top folder leaves that folder's mode
  // to the updater.
  offer("0.2.0", {program_entry("#!/bin/sh\necho 0.2.0\n")});
  const mode_t before = ::umask(0);
  auto installed = install_update(settings());
  ::umask(before);
  ASSERT_TRUE(installed) << installed.error();
  const auto permissions = fs::status(root() / "versions" / "0.2.0").permissions();
  EXPECT_EQ(permissions & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
}

TEST_F(UpdaterTest, LegacySignaturesInstallToo) {
  const std::string bytes = package_bytes({program_entry("#!/bin/sh\n")});
  write_file(sandbox() / "p.tar.gz", bytes);
  feed_.offer("0.2.0", bytes, key_.sign(sandbox() / "p.tar.gz", trusted_comment_for("0.2.0"), true));
  auto installed = install_update(settings());
  EXPECT_TRUE(installed) << installed.error();
}

// Each refused package, and the error the banner gets for it.
TEST_F(UpdaterTest, RefusedPackagesLeaveTheInstallationUnchanged) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string error;  // exact, or a prefix when it ends in "..."
  };
  SigningKey stranger;
  const auto sign_and_offer = [&](const std::string& version, const std::vector<Entry>& entries,
                                  const std::function<std::string(const fs::path&)>& sign) {
    const std::string bytes = package_bytes(entries);
    write_file(sandbox() / "p.tar.gz", bytes);
    feed_.offer(version, bytes, sign(sandbox() / "p.tar.gz"));
  };
  const std::vector<Case> cases = {
      {"flipped byte",
       [&] {
         const std::string bytes = package_bytes({program_entry("#!/bin/sh\n")});
         write_file(sandbox() / "p.tar.gz", bytes);
         const std::string signature = key_.sign(sandbox() / "p.tar.gz", trusted_comment_for("0.2.0"));
         std::string flipped = bytes;
         flipped[flipped.size() / 2] ^= 0x20;
         feed_.offer("0.2.0", flipped, signature);
       },
       "Install error: the signature does not match the package"},
      {"another key",
       [&] {
         sign_and_offer("0.2.0", {program_entry("#!/bin/sh\n")},
                        [&](const fs::path& file) { return stranger.sign(file, trusted_comment_for("0.2.0")); });
       },
       "Install error: the package was signed with another key (key id ..."},
      {"comment naming another version",
       [&] {
         sign_and_offer("0.3.0", {program_entry("#!/bin/sh\n")},
                        [&](const fs::path& file) { return key_.sign(file, trusted_comment_for("0.2.0")); });
       },
       "Install error: the package is signed for another release: \"velmarin-desktop 0.2.0 linux x86_64\", expected "
       "\"velmarin-desktop 0.3.0 linux x86_64\""},
      {"entry climbing out",
       [&] {
         offer("0.2.0", {program_entry("#!/bin/sh\n"), file_entry("../../escaped", "x")});
       },
       "Install error: the package entry \"../../escaped\" lies outside the installation"},
      {"entry climbing out midway",
       [&] {
         offer("0.2.0", {program_entry("#!/bin/sh\n"), file_entry("bin/../../escaped", "x")});
       },
       "Install error: the package entry \"bin/../../escaped\" lies outside the installation"},
      {"absolute entry",
       [&] {
         offer("0.2.0", {program_entry("#!/bin/sh\n"), file_entry((sandbox() / "escaped").string(), "x")});
       },
       "Install error: the package entry \"" + (sandbox() / "escaped").string() + "\" lies outside the installation"},
      {"symbolic link out of the tree",
       [&] {
         offer("0.2.0", {{Entry::Kind::symlink, "bin/out", "../../../.."}, program_entry("#!/bin/sh\n")});
       },
       "Install error: the package entry \"bin/out\" links outside the installation"},
      {"symbolic link climbing through another",
       [&] {
         offer("0.2.0", {program_entry("#!/bin/sh\n"),
                         {Entry::Kind::symlink, "bin/up", ".."},
                         {Entry::Kind::symlink, "bin/x", "up/../.."}});
       },
       "Install error: the package entry \"bin/x\" links outside the installation"},
      {"absolute symbolic link",
       [&] {
         offer("0.2.0", {program_entry("#!/bin/sh\n"), {Entry::Kind::symlink, "etc", "/etc"}});
       },
       "Install error: the package entry \"etc\" links outside the installation"},
      {"hard link out of the tree",
       [&] {
         offer("0.2.0", {program_entry("#!/bin/sh\n"), {Entry::Kind::hardlink, "bin/passwd", "../../etc/passwd"}});
       },
       "Install error: the package entry \"bin/passwd\" links outside the installation"},
      {"writing through a link",
       [&] {
         offer("0.2.0",
               {{Entry::Kind::symlink, "lib", "bin"}, program_entry("#!/bin/sh\n"), file_entry("lib/through", "x")});
       },
       "Install error: the package cannot be unpacked: ..."},
      {"no program", [&] { offer("0.2.0", {file_entry("README", "hello")}); },
       "Install error: the package has no program bin/velmarin-desktop"},
      {"program not executable", [&] { offer("0.2.0", {file_entry("bin/velmarin-desktop", "x", 0644)}); },
       "Install error: the package has no program bin/velmarin-desktop"},
      {"not a tar.gz",
       [&] {
         write_file(sandbox() / "p.tar.gz", "plain text");
         feed_.offer("0.2.0", "plain text", key_.sign(sandbox() / "p.tar.gz", trusted_comment_for("0.2.0")));
       },
       "Install error: the package cannot be read: ..."},
      {"package missing",
       [&] {
         offer("0.2.0", {program_entry("#!/bin/sh\n")});
         feed_.serve_package_with([](const httplib::Request&, httplib::Response& response) { response.status = 404; });
       },
       "Install error: Download request failed with status: 404 Not Found"},
  };
  const auto before = snapshot(sandbox() / "lib");
  for (const auto& item : cases) {
    feed_.serve_package_with(nullptr);
    item.prepare();
    velmarin::testing::LogCapture log;
    auto installed = install_update(settings());
    ASSERT_FALSE(installed) << item.name;
    EXPECT_EQ(log.err(), std::vector<std::string>{"[Updater] Install failed: " + installed.error()}) << item.name;
    if (item.error.ends_with("...")) {
      EXPECT_TRUE(installed.error().starts_with(item.error.substr(0, item.error.size() - 3)))
          << item.name << ": " << installed.error();
    } else {
      EXPECT_EQ(installed.error(), item.error) << item.name;
    }
    EXPECT_EQ(snapshot(sandbox() / "lib"), before) << item.name;
    EXPECT_FALSE(fs::exists(sandbox() / "escaped")) << item.name;
  }
}

TEST_F(UpdaterTest, FeedAndSettingFailuresKeepTheirPrefixes) {
  auto unchanged = snapshot(root());
  feed_.answer(204);
  EXPECT_EQ(install_update(settings()).error(), "No update available");
  feed_.answer(200, R"({"version":"0.1.8","url":"http://127.0.0.1:1/p","signature":"x"})");
  EXPECT_EQ(install_update(settings()).error(), "No update available");
  feed_.answer(503);
  EXPECT_EQ(install_update(settings()).error(),
            "Check error: update endpoint did not respond with a successful status code");

  auto unreachable = settings();
  unreachable.feed_base = "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port());
  auto refused = install_update(unreachable);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Check error: ")) << refused.error();
  EXPECT_NE(refused.error().find("Connection refused"), std::string::npos) << refused.error();

  const int asked = feed_.feed_requests();
  auto in_the_clear = settings();
  in_the_clear.feed_base = "http://192.0.2.1";
  EXPECT_EQ(install_update(in_the_clear).error(),
            "Updater error: the update feed must be https (plain http only to a loopback address): "
            "http://192.0.2.1/api/updater/linux/x86_64/0.1.8");
  auto bad_key = settings();
  bad_key.public_key = "not a key";
  EXPECT_EQ(install_update(bad_key).error(), "Updater error: invalid public key: not base64");
  EXPECT_EQ(feed_.feed_requests(), asked) << "a faulty setting asks nothing";

  offer("0.2.0", {program_entry("#!/bin/sh\n")});
  auto not_installed = settings();
  not_installed.installation.reset();
  EXPECT_EQ(install_update(not_installed).error(), "Install error: not an installed copy");
  EXPECT_EQ(snapshot(root()), unchanged);
}

// A server that cuts the package short, one that stops sending, and
// packages over the size limit: nothing half-installed, no file left.
TEST_F(UpdaterTest, InterruptedAndOversizedDownloadsInstallNothing) {
  offer("0.2.0", kGoodPackage);
  const auto before = snapshot(root());
  auto limited = settings();
  limited.limits.max_bytes = 4096;
  limited.limits.stall = 1s;

  struct Case {
    std::string name;
    FakeFeed::PackageHandler handler;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"cut short",
       [](const httplib::Request&, httplib::Response& response) {
         response.set_content_provider(1000, "application/octet-stream",
                                       [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;  // closes the connection early
                                         sink.write(std::string(100, 'x').data(), 100);
                                         return true;
                                       });
       },
       "Install error: "},
      {"announced too large",
       [](const httplib::Request&, httplib::Response& response) {
         response.set_content_provider(1 << 20, "application/octet-stream",
                                       [](size_t, size_t length, httplib::DataSink& sink) {
                                         const std::string block(std::min<size_t>(length, 1 << 16), 'x');
                                         return sink.write(block.data(), block.size());
                                       });
       },
       "Install error: the package is larger than 4096 bytes"},
      {"larger than announced nowhere",
       [](const httplib::Request&, httplib::Response& response) {
         response.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
           if (offset > (1 << 20)) return false;
           const std::string block(1 << 12, 'x');
           return sink.write(block.data(), block.size());
         });
       },
       "Install error: the package is larger than 4096 bytes"},
  };
  for (const auto& item : cases) {
    feed_.serve_package_with(item.handler);
    auto installed = install_update(limited);
    ASSERT_FALSE(installed) << item.name;
    EXPECT_TRUE(installed.error().starts_with(item.error_part)) << item.name << ": " << installed.error();
    EXPECT_EQ(snapshot(root()), before) << item.name;
  }
}

// The download stalls (the server holds the package until the test lets
// it go): a second install meanwhile is refused at once, and the stall
// limit ends a server that never sends.
TEST_F(UpdaterTest, OneInstallAtATimeAndAStallEndsTheDownload) {
  offer("0.2.0", kGoodPackage);
  std::mutex mutex;
  std::condition_variable changed;
  bool requested = false;
  bool released = false;
  feed_.serve_package_with([&](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex);
    requested = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    response.status = 404;
  });

  auto first = std::async(std::launch::async, [&] { return install_update(settings()); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, velmarin::testing::kSafetyNet, [&] { return requested; }));
  }
  EXPECT_EQ(install_update(settings()).error(), "Install error: an update is already being installed");
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  EXPECT_EQ(first.get().error(), "Install error: Download request failed with status: 404 Not Found");

  // Sends its headers, then nothing.
  std::promise<void> stop_holding;
  auto holding = stop_holding.get_future().share();
  feed_.serve_package_with([holding](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream", [holding](size_t, httplib::DataSink& sink) {
      sink.write("x", 1);
      holding.wait_for(velmarin::testing::kSafetyNet);
      return false;
    });
  });
  auto stalling = settings();
  stalling.limits.stall = 1s;
  auto stalled = install_update(stalling);
  stop_holding.set_value();
  ASSERT_FALSE(stalled);
  EXPECT_TRUE(stalled.error().starts_with("Install error: ")) << stalled.error();
  EXPECT_NE(stalled.error().find("timeout"), std::string::npos) << stalled.error();
  ASSERT_TRUE(install_update(settings()).error().starts_with("Install error: ")) << "the lock was given back";
}

TEST_F(UpdaterTest, ProgressReportsEveryPieceAndTheEnd) {
  const std::string bytes = package_bytes({program_entry(std::string(300'000, '#'))});
  write_file(sandbox() / "p.tar.gz", bytes);
  feed_.offer("0.2.0", bytes, key_.sign(sandbox() / "p.tar.gz", trusted_comment_for("0.2.0")));
  auto updater = create_updater(settings());
  ASSERT_TRUE(updater) << updater.error();
  auto release = check(*updater);
  ASSERT_TRUE(release && *release);
  EXPECT_EQ((*release)->notes, "Fixes");

  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  int finished = 0;
  DownloadProgress progress{.on_chunk =
                                [&](std::size_t chunk, std::optional<std::uint64_t> length) {
                                  EXPECT_EQ(finished, 0);
                                  received += chunk;
                                  total = length;
                                },
                            .on_finish = [&] { ++finished; }};
  auto installed = download_and_install(*updater, **release, progress);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(received, bytes.size());
  EXPECT_EQ(total, bytes.size());
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace velmarin::update::testing
