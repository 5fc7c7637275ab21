#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/platform.h"
#include "support/eventually.h"
#include "support/fixtures.h"
#include "support/x_server.h"

namespace velmarin::platform {
namespace {

namespace fs = std::filesystem;

// Fake helpers in the sandbox; the helper folder variable, once a test sets
// it, names the sandbox.
class FakeHelperDir : public velmarin::testing::EnvironmentTest {
 protected:
  void SetUp() override { dir_ = sandbox(); }

  fs::path write_script(const std::string& body, const std::string& name = "velmarin-capture", bool executable = true) {
    fs::path script = dir_ / name;
    std::ofstream(script) << "#!/bin/sh\n" << body;
    ::chmod(script.c_str(), executable ? 0755 : 0644);
    return script;
  }
  void use_helper_folder() { environment.set(kCaptureDirVariable, dir_.string()); }

  fs::path dir_;
};

TEST_F(FakeHelperDir, OutcomesOfOneRun) {
  struct Case {
    std::string name;
    std::string script;
    std::string expect_value;  // compact JSON of the answer, or empty
    std::string expect_error;  // exact error text, or a prefix ending in "*"
  };
  const std::vector<Case> cases = {
      {"pretty object and a newline",
       "printf '{\\n  \"text\": \"hello\",\\n  \"appName\": \"Firefox\",\\n  \"timestamp\": "
       "\"2026-01-01T00:00:00Z\",\\n  "
       "\"confidence\": 0.5\\n}\\n'\n",
       R"({"text":"hello","appName":"Firefox","timestamp":"2026-01-01T00:00:00Z","confidence":0.5})", ""},
      {"exactly one argument", "printf '{\"count\": %s, \"verb\": \"%s\"}' \"$#\" \"$1\"\n",
       R"({"count":1,"verb":"screenshot"})", ""},
      {"non-UTF-8 bytes are replaced", "printf '{\"text\": \"a\\377b\"}\\n'\n",
       "{\"text\":\"a\xEF\xBF\xBD"
       "b\"}",
       ""},
      {"failure with its standard error", "echo out; printf 'Failed to capture screen\\n' >&2; exit 1\n", "",
       "Capture failed: Failed to capture screen\n"},
      {"ended by a signal", "printf 'dying' >&2; kill -9 $$\n", "", "Capture failed: dying"},
      {"nothing printed", "exit 0\n", "", "Invalid JSON: *"},
      {"trailing content", "printf '{\"a\": 1}\\n}'\n", "", "Invalid JSON: *"},
      {"nested 100,000 levels", "head -c 100000 /dev/zero | tr '\\0' '['; head -c 100000 /dev/zero | tr '\\0' ']'\n",
       "", "Invalid JSON: JSON nested deeper than 512 levels"},
      {"both pipes full at once",
       "head -c 300000 /dev/zero | tr '\\0' x >&2; printf '{\"text\": \"'; head -c 300000 /dev/zero | tr '\\0' y; "
       "printf '\"}'\n",
       "", ""},
  };
  for (const Case& c : cases) {
    fs::path helper = write_script(c.script);
    auto result = run_capture_helper(helper);
    if (c.expect_error.empty()) {
      ASSERT_TRUE(result) << c.name << ": " << result.error();
      if (!c.expect_value.empty())
        EXPECT_EQ(to_compact(*result), c.expect_value) << c.name;
      else
        EXPECT_EQ((*result)["text"].get<std::string>().size(), 300000u) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      if (c.expect_error.back() == '*') {
        EXPECT_TRUE(result.error().starts_with(c.expect_error.substr(0, c.expect_error.size() - 1)))
            << c.name << ": " << result.error();
        EXPECT_NE(result.error().find("line"), std::string::npos) << result.error();
      } else {
        EXPECT_EQ(result.error(), c.expect_error) << c.name;
      }
    }
  }
}

TEST_F(FakeHelperDir, HelperPastTheTimeLimitIsKilled) {
  const fs::path pid_file = dir_ / "helper.pid";
  fs::path helper = write_script("echo $$ > " + pid_file.string() + "\nexec sleep 600\n");
  auto result = run_capture_helper(helper, std::chrono::milliseconds(300));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to run capture: timed out");
  // The child was killed, not left to run out its ten minutes.
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(velmarin::testing::eventually([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
}

TEST_F(FakeHelperDir, ProgramThatCannotStart) {
  auto result = run_capture_helper(dir_ / "absent");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to run capture: ")) << result.error();
}

TEST_F(FakeHelperDir, SearchUsesTheEnvironmentFolderOnlyWhenSetToAnAbsolutePath) {
  struct Case {
    std::optional<std::string> variable;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 2}, {"", 2}, {"helpers", 2}, {"./bin", 2}, {dir_.string(), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable.value_or("(unset)"));
    if (c.variable) {
      environment.set(kCaptureDirVariable, *c.variable);
    } else {
      environment.unset(kCaptureDirVariable);
    }
    auto candidates = capture_helper_candidates();
    ASSERT_EQ(candidates.size(), c.count);
    EXPECT_EQ(candidates[0].filename(), "velmarin-capture");
    EXPECT_EQ(candidates[1].parent_path().filename(), "velmarin");
    for (const fs::path& candidate : candidates) {
      EXPECT_TRUE(candidate.is_absolute()) << candidate;
    }
    if (c.count == 3) {
      EXPECT_EQ(candidates[2], dir_ / "velmarin-capture");
    }
  }
}

// A descriptor of ours left open without close-on-exec, as a library's
// connection can be.
class InheritableDescriptor {
 public:
  InheritableDescriptor() : fd_(::open("/dev/null", O_RDONLY)) {}
  ~InheritableDescriptor() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST_F(FakeHelperDir, HelperInheritsNoDescriptorOfOurs) {
  InheritableDescriptor open_file;
  ASSERT_GT(open_file.fd(), 2);
  const std::string fd = std::to_string(open_file.fd());
  fs::path helper = write_script("if [ \"$(readlink /proc/$$/fd/" + fd +
                                 ")\" = /dev/null ]; then echo '{\"inherited\": true}'; else echo "
                                 "'{\"inherited\": false}'; fi\n");
  auto result = run_capture_helper(helper);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["inherited"], false);
}

// The helper is only looked for on an X11 display.
class DisplayForHelper {
 private:
  velmarin::testing::XServer server_;
  velmarin::testing::ScopedEnvironment display_{{"DISPLAY", server_.name()}};
};

TEST_F(FakeHelperDir, NoDisplayFailsBeforeAnyHelperRuns) {
  environment.unset("DISPLAY");
  use_helper_folder();
  fs::path marker = dir_ / "ran";
  write_script("touch " + marker.string() + "; echo '{}'\n");
  auto result = platform_capture_screen_ocr();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kNoDisplayText);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(FakeHelperDir, MissingOrUnusableHelperListsEveryCandidate) {
  DisplayForHelper display;
  use_helper_folder();
  auto expect_not_found = [&](const std::string& why) {
    auto result = platform_capture_screen_ocr();
    ASSERT_FALSE(result) << why;
    std::string expected = "velmarin-capture binary not found. Searched:";
    for (const fs::path& candidate : capture_helper_candidates()) expected += "\n  " + candidate.string();
    expected += "\n";
    EXPECT_TRUE(result.error().starts_with(expected)) << why << ": " << result.error();
    EXPECT_NE(result.error().find("cmake --build"), std::string::npos);
  };
  expect_not_found("nothing there");
  write_script("echo '{}'\n", "velmarin-capture", false);
  expect_not_found("not executable");
  fs::remove(dir_ / "velmarin-capture");
  fs::create_directory(dir_ / "velmarin-capture");
  expect_not_found("a directory");
}

TEST_F(FakeHelperDir, FoundHelperIsRun) {
  DisplayForHelper display;
  use_helper_folder();
  write_script("echo '{\"text\": \"from the folder\", \"appName\": \"Unknown\"}'\n");
  auto result = platform_capture_screen_ocr();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["text"], "from the folder");
}

}  // namespace
}  // namespace velmarin::platform
