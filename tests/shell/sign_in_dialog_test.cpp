// The question a login callback without a state waits for, as the user sees
// it: a native dialog on the private X server, answered with real keys and
// a real click.

#include "shell/sign_in_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui_fixture.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::Screen;

// The shown question, once it is on screen with the focus.
GtkMessageDialog* shown_question(const Screen& screen) {
  GtkMessageDialog* found = nullptr;
  const bool shown = pump_until([&] {
    GList* windows = gtk_window_list_toplevels();
    found = nullptr;
    for (GList* at = windows; at; at = at->next) {
      if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) {
        found = GTK_MESSAGE_DIALOG(at->data);
      }
    }
    g_list_free(windows);
    return found && screen.active_window() == Screen::xid(GTK_WINDOW(found));
  });
  return shown ? found : nullptr;
}

std::string text_property(GtkMessageDialog* dialog, const char* name) {
  gchar* value = nullptr;
  g_object_get(dialog, name, &value, nullptr);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

GtkButton* button_for(GtkMessageDialog* dialog, int response) {
  return GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response));
}

// Moves the pointer to the middle of `widget` and clicks there.
void click(const Screen& screen, GtkWidget* widget) {
  GtkAllocation allocation{};
  gtk_widget_get_allocation(widget, &allocation);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  x += allocation.x + allocation.width / 2;
  y += allocation.y + allocation.height / 2;
  screen.keys({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

TEST(SignInDialog, ShowsTheAccountAndTakesTheUsersAnswer) {
  const Screen& screen = Screen::get();
  std::vector<bool> answers;
  const auto record = [&](bool confirmed) { answers.push_back(confirmed); };
  // As in the desktop's process, where no window has set the app's icon.
  gtk_window_set_default_icon_list(nullptr);

  ask_to_confirm_sign_in("ada.lovelace@example.org", record);
  GtkMessageDialog* dialog = shown_question(screen);
  ASSERT_TRUE(dialog);
  const auto icon = velmarin::testing::run_program(
      {"xprop", "-id", std::to_string(Screen::xid(GTK_WINDOW(dialog))), "_NET_WM_ICON"}, screen.server().environment());
  for (const char* size : {"16 x 16", "48 x 48", "128 x 128"}) {
    EXPECT_NE(icon.out.find(std::string("Icon (") + size + "):"), std::string::npos) << size;
  }
  EXPECT_EQ(text_property(dialog, "text"), "Sign in as ada.lovelace@example.org?");
  EXPECT_EQ(std::string(gtk_button_get_label(button_for(dialog, GTK_RESPONSE_ACCEPT))), "Sign in");
  EXPECT_EQ(std::string(gtk_button_get_label(button_for(dialog, GTK_RESPONSE_CANCEL))), "Cancel");
  if (const char* build = std::getenv("VELMARIN_BUILD_DIR")) {
    pump_for(300ms);
    const auto folder = std::filesystem::path(build) / "desktop-screenshots";
    std::filesystem::create_directories(folder);
    screen.save_screenshot((folder / "sign-in-question.png").string());
  }
  // Enter alone must not link the account.
  screen.keys({"key", "Return"});
  ASSERT_TRUE(pump_until([&] { return answers.size() == 1; }));
  EXPECT_FALSE(answers[0]);

  ask_to_confirm_sign_in("eve%s<b>x</b>@example.org", record);
  dialog = shown_question(screen);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(text_property(dialog, "text"), "Sign in as eve%s<b>x</b>@example.org?") << "shown as written";
  screen.keys({"key", "Escape"});
  ASSERT_TRUE(pump_until([&] { return answers.size() == 2; }));
  EXPECT_FALSE(answers[1]) << "closing the dialog cancels";

  ask_to_confirm_sign_in("ada.lovelace@example.org", record);
  dialog = shown_question(screen);
  ASSERT_TRUE(dialog);
  click(screen, GTK_WIDGET(button_for(dialog, GTK_RESPONSE_ACCEPT)));
  ASSERT_TRUE(pump_until([&] { return answers.size() == 3; }));
  EXPECT_TRUE(answers[2]);
}

}  // namespace
}  // namespace velmarin::shell
