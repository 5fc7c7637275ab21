#include <gtest/gtest.h>

#include "cli.h"
#include "support/velmarin_capture.h"

namespace velmarin::capture_helper {
namespace {

struct PidCase {
  std::string text;
  std::optional<std::int32_t> expected;
};

void PrintTo(const PidCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class PidParsing : public ::testing::TestWithParam<PidCase> {};

TEST_P(PidParsing, AcceptsSignedDecimal32BitOnly) { EXPECT_EQ(parse_pid(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Texts, PidParsing,
                         ::testing::Values(PidCase{"42", 42}, PidCase{"+42", 42}, PidCase{"-1", -1}, PidCase{"0", 0},
                                           PidCase{"007", 7}, PidCase{"2147483647", 2147483647},
                                           PidCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                                           PidCase{"", std::nullopt}, PidCase{"+", std::nullopt},
                                           PidCase{"-", std::nullopt}, PidCase{"12abc", std::nullopt},
                                           PidCase{" 42", std::nullopt}, PidCase{"42 ", std::nullopt},
                                           PidCase{"4 2", std::nullopt}, PidCase{"+-1", std::nullopt},
                                           PidCase{"--1", std::nullopt}, PidCase{"0x2A", std::nullopt},
                                           PidCase{"2147483648", std::nullopt}, PidCase{"-2147483649", std::nullopt},
                                           PidCase{"99999999999999999999", std::nullopt},
                                           PidCase{"\xD9\xA4\xD9\xA2", std::nullopt}));  // Arabic-Indic digits

// The command line, run as a real process with no X server reachable: what
// each verb prints where, and its exit status.
struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, PrintsAndExitsAsDocumented) {
  const CommandCase& c = GetParam();
  testing::Finished run = testing::run_helper_without_display(c.args);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.exit_status, c.status);
}

const std::string kUsageLine = std::string(kUsage) + "\n";
const std::string kActivateLine = std::string(kActivateUsage) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Verbs, CommandLine,
    ::testing::Values(CommandCase{"no_verb", {}, "", kUsageLine, 1},
                      CommandCase{"capitalised_verb", {"Screenshot"}, "", "Unknown command: Screenshot\n", 1},
                      CommandCase{"unknown_verb", {"help", "me"}, "", "Unknown command: help\n", 1},
                      CommandCase{"empty_verb", {""}, "", "Unknown command: \n", 1},
                      CommandCase{"activate_without_pid", {"activate"}, "", kActivateLine, 1},
                      CommandCase{"activate_empty_pid", {"activate", ""}, "", kActivateLine, 1},
                      CommandCase{"activate_letters", {"activate", "12abc"}, "", kActivateLine, 1},
                      CommandCase{"activate_blank", {"activate", " 42"}, "", kActivateLine, 1},
                      CommandCase{"activate_sign_alone", {"activate", "+"}, "", kActivateLine, 1},
                      CommandCase{"activate_out_of_range", {"activate", "2147483648"}, "", kActivateLine, 1},
                      CommandCase{"activate_plus", {"activate", "+42"}, "ok\n", "No app with PID 42\n", 0},
                      CommandCase{"activate_minus_one", {"activate", "-1"}, "ok\n", "No app with PID -1\n", 0},
                      CommandCase{"activate_zero", {"activate", "0", "extra"}, "ok\n", "No app with PID 0\n", 0},
                      // Without an X server no application is frontmost and nothing is
                      // on the clipboard; a screen that cannot be read is a failure.
                      CommandCase{"active_app_without_display", {"active-app"}, "Unknown\n", "", 0},
                      CommandCase{"clipboard_without_display", {"clipboard", "ignored"}, "", "", 0},
                      CommandCase{"screenshot_without_display", {"screenshot"}, "", "Failed to capture screen\n", 1},
                      CommandCase{
                          "screenshot_extra_arguments", {"screenshot", "--all"}, "", "Failed to capture screen\n", 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmarin::capture_helper
