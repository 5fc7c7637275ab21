#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "support/x_server.h"
#include "x11/selection.h"

namespace velmarin::x11 {
namespace {

using namespace std::chrono_literals;
using testing::fixture_text;
using testing::FixtureWindows;
using testing::XServer;

struct SelectionCase {
  std::string name;
  std::vector<std::string> fixture;  // empty: nobody owns the selection
  Selection selection;
  SelectionOutcome outcome;
  std::optional<std::string> text;
  bool hint = false;
  std::size_t max_bytes = std::numeric_limits<std::size_t>::max();
  bool cut = false;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class X11Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(X11Selection, ReadsWhatTheOwnerOffers) {
  const SelectionCase& c = GetParam();
  XServer server;
  std::optional<FixtureWindows> owner;
  if (!c.fixture.empty()) owner.emplace(testing::start_fixture(server, c.fixture));

  SelectionText result = read_selection_text(server.display(), c.selection, 3s, c.max_bytes);

  EXPECT_EQ(result.outcome, c.outcome);
  ASSERT_EQ(result.text.has_value(), c.text.has_value());
  if (c.text) {
    EXPECT_EQ(result.text->size(), c.text->size());
    EXPECT_TRUE(*result.text == *c.text);
  }
  EXPECT_EQ(result.password_manager_hint, c.hint);
  EXPECT_EQ(result.cut, c.cut);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, X11Selection,
    ::testing::Values(
        SelectionCase{"utf8_text",
                      {"--windows", "0", "--own", "CLIPBOARD", "--text", "Gr\u00FC\u00DFe \u2713\nsecond line"},
                      Selection::clipboard,
                      SelectionOutcome::text,
                      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the literal is split so that
                      // the escape ends before "e".
                      "Gr\xC3\xBC\xC3\x9F"
                      "e \xE2\x9C\x93\nsecond line"},
        SelectionCase{"empty_text",
                      {"--windows", "0", "--own", "CLIPBOARD", "--text", ""},
                      Selection::clipboard,
                      SelectionOutcome::text,
                      ""},
        SelectionCase{"image_only",
                      {"--windows", "0", "--own", "CLIPBOARD", "--image"},
                      Selection::clipboard,
                      SelectionOutcome::no_text,
                      std::nullopt},
        SelectionCase{"no_owner", {}, Selection::clipboard, SelectionOutcome::no_owner, std::nullopt},
        SelectionCase{"latin1_string_only",
                      {"--windows", "0", "--own", "CLIPBOARD", "--latin1", "--text", "caf\xC3\xA9 cr\xC3\xA8me"},
                      Selection::clipboard,
                      SelectionOutcome::text,
                      "caf\xC3\xA9 cr\xC3\xA8me"},
        SelectionCase{"large_text_in_pieces",
                      {"--windows", "0", "--own", "CLIPBOARD", "--text-size", "300000"},
                      Selection::clipboard,
                      SelectionOutcome::text,
                      fixture_text(300000)},
        SelectionCase{"large_text_read_up_to_the_bound",
                      {"--windows", "0", "--own", "CLIPBOARD", "--text-size", "300000"},
                      Selection::clipboard,
                      SelectionOutcome::text,
                      fixture_text(100000),
                      false,
                      100000,
                      true},
        SelectionCase{"text_at_the_bound",
                      {"--windows", "0", "--own", "CLIPBOARD", "--text-size", "100000"},
                      Selection::clipboard,
                      SelectionOutcome::text,
                      fixture_text(100000),
                      false,
                      100000,
                      false},
        SelectionCase{"cut_between_characters",
                      {"--windows", "0", "--own", "CLIPBOARD", "--text", "ab\u00E9\u00E9"},
                      Selection::clipboard,
                      SelectionOutcome::text,
                      "ab\xC3\xA9",
                      false,
                      5,
                      true},
        SelectionCase{"latin1_cut_after_conversion",
                      {"--windows", "0", "--own", "CLIPBOARD", "--latin1", "--text", "caf\xC3\xA9s"},
                      Selection::clipboard,
                      SelectionOutcome::text,
                      "caf",
                      false,
                      4,
                      true},
        SelectionCase{"password_manager_hint",
                      {"--windows", "0", "--own", "CLIPBOARD", "--password-hint", "--text", "hunter2"},
                      Selection::clipboard,
                      SelectionOutcome::text,
                      "hunter2",
                      true},
        SelectionCase{"primary",
                      {"--windows", "0", "--own", "PRIMARY", "--text", "selected words"},
                      Selection::primary,
                      SelectionOutcome::text,
                      "selected words"},
        SelectionCase{"primary_is_not_clipboard",
                      {"--windows", "0", "--own", "PRIMARY", "--text", "selected words"},
                      Selection::clipboard,
                      SelectionOutcome::no_owner,
                      std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(X11Selection, OwnerThatNeverAnswersTimesOutWithinTheLimit) {
  XServer server;
  auto owner = testing::start_fixture(server, {"--windows", "0", "--own", "CLIPBOARD", "--silent"});

  auto started = std::chrono::steady_clock::now();
  SelectionText result = read_selection_text(server.display(), Selection::clipboard, 300ms);
  auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(result.outcome, SelectionOutcome::timed_out);
  EXPECT_FALSE(result.text.has_value());
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
}

TEST(X11Selection, NullDisplayHasNoOwner) {
  EXPECT_EQ(read_selection_text(nullptr, Selection::clipboard).outcome, SelectionOutcome::no_owner);
}

}  // namespace
}  // namespace velmarin::x11
