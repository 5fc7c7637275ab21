// scripts/install lays a real build out under a temporary HOME; an update
// goes in beside it, and a relaunch starts what `current` names.

#include "update_fixture.h"

namespace velmarin::update::testing {
namespace {

using velmarin::testing::run_program;

std::string build_directory() {
  const char* build = std::getenv("VELMARIN_BUILD_DIR");
  return build ? build : "";
}

class InstalledLayoutTest : public velmarin::testing::SandboxedTest {
 protected:
  void SetUp() override { ASSERT_FALSE(build_directory().empty()) << "VELMARIN_BUILD_DIR names the build"; }

  fs::path home() const { return sandbox(); }
  fs::path root() const { return home() / ".local" / "lib" / "velmarin"; }
  velmarin::testing::EnvironmentChanges environment() const {
    return {{"HOME", home().string()}, {"XDG_DATA_HOME", std::nullopt}, {"RELAUNCH_MARKER", marker().string()}};
  }
  fs::path marker() const { return home() / "marker"; }

  void install() {
    const auto finished =
        run_program({std::string(VELMARIN_SOURCE_DIR) + "/scripts/install", build_directory()}, environment());
    ASSERT_EQ(finished.exit_status, 0) << finished.err << finished.out;
  }
};

TEST_F(InstalledLayoutTest, InstallLaysOutTheBuildAndCanRunTwice) {
  install();
  const fs::path version = root() / "versions" / "0.1.8";
  for (const auto& program :
       {version / "bin" / "velmarin-desktop", version / "libexec" / "velmarin" / "velmarin-capture",
        version / "libexec" / "velmarin" / "velmarin-windows"}) {
    EXPECT_TRUE(fs::is_regular_file(program)) << program;
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
  }
  EXPECT_EQ(fs::read_symlink(root() / "current"), fs::path("versions/0.1.8"));
  EXPECT_EQ(fs::read_symlink(home() / ".local" / "bin" / "velmarin-desktop"),
            root() / "current" / "bin" / "velmarin-desktop");
  const std::string entry = read_file(home() / ".local/share/applications/app.velmarin.desktop.desktop");
  EXPECT_NE(entry.find("\nExec=\"" + (home() / ".local/bin/velmarin-desktop").string() + "\" %u\n"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/velmarin;\n"), std::string::npos) << entry;
  EXPECT_EQ(
      run_program(
          {"desktop-file-validate", (home() / ".local/share/applications/app.velmarin.desktop.desktop").string()}, {})
          .exit_status,
      0);

  // The installed program finds every library it needs (ONNX Runtime
  // beside it).
  const auto libraries = run_program({"ldd", (version / "bin" / "velmarin-desktop").string()}, {});
  EXPECT_EQ(libraries.exit_status, 0);
  EXPECT_NE(libraries.out.find("libonnxruntime.so.1 => " + (version / "bin").string()), std::string::npos)
      << libraries.out;
  EXPECT_EQ(libraries.out.find("not found"), std::string::npos) << libraries.out;
  const auto windows_libraries = run_program({"ldd", (version / "libexec/velmarin/velmarin-windows").string()}, {});
  EXPECT_EQ(windows_libraries.exit_status, 0);
  EXPECT_EQ(windows_libraries.out.find("not found"), std::string::npos) << windows_libraries.out;

  const auto first = snapshot(home() / ".local");
  install();
  EXPECT_EQ(snapshot(home() / ".local"), first) << "a second install changes nothing and leaves nothing behind";
}

// An update installed into the laid-out copy, then a relaunch from the
// version that runs: it starts the new version's program.
TEST_F(InstalledLayoutTest, RelaunchStartsTheCurrentVersionOrElseItself) {
  install();
  SigningKey key;
  FakeFeed feed;
  const std::string bytes = package_bytes({program_entry("#!/bin/sh\necho \"0.2.0 $*\" >> \"$RELAUNCH_MARKER\"\n")});
  write_file(home() / "p.tar.gz", bytes);
  feed.offer("0.2.0", bytes, key.sign(home() / "p.tar.gz", trusted_comment_for("0.2.0")));

  const fs::path running = root() / "versions" / "0.1.8" / "bin" / "relaunch-probe";
  fs::copy_file(RELAUNCH_PROBE_PATH, running);
  const auto installation = installation_of(running, root());
  ASSERT_TRUE(installation) << "a program in versions/<version>/bin is an installed copy";
  EXPECT_FALSE(installation_of(RELAUNCH_PROBE_PATH, root())) << "the build tree's is not";
  auto installed = install_update(
      {.feed_base = feed.url(), .public_key = key.setting(), .running_version = "0.1.8", .installation = installation});
  ASSERT_TRUE(installed) << installed.error();

  auto relaunched = run_program({running.string(), "relaunch"}, environment());
  EXPECT_EQ(relaunched.exit_status, 0) << relaunched.err;
  EXPECT_EQ(read_file(marker()), "0.2.0 --action open\n") << "the new version started, asked to open its window";

  fs::remove(marker());
  relaunched = run_program({RELAUNCH_PROBE_PATH, "relaunch"}, environment());
  EXPECT_EQ(relaunched.exit_status, 0) << relaunched.err;
  EXPECT_EQ(read_file(marker()), "probe --action open\n") << "a copy that is not installed starts itself again";
}

}  // namespace
}  // namespace velmarin::update::testing
