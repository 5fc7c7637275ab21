#include "shell/sign_in_dialog.h"

#include <gtk/gtk.h>

#include <utility>

#include "shell/icons.h"
#include "shell/main_thread.h"

namespace velmarin::shell {
namespace {

constexpr const char* kExplanation =
    "The sign-in link did not carry the code of the sign-in started from Velmarin. "
    "Choose Sign in only if this is the account you just signed in with in your browser.";

using Answer = std::function<void(bool confirmed)>;

void free_answer(gpointer data, GClosure*) { delete static_cast<Answer*>(data); }

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  // Moved out first: destroying the dialog frees the handler's copy.
  Answer answer = std::move(*static_cast<Answer*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (answer) answer(response == GTK_RESPONSE_ACCEPT);
}

void show_dialog(const std::string& email, Answer answer) {
  // The desktop's only window: it carries the app's icon like the windows'.
  use_app_icon_for_windows();
  // The address is shown as plain text: "%s" keeps it from being read as
  // a format, and message dialogs take no markup unless asked to.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", sign_in_question(email).c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kExplanation);
  gtk_window_set_title(GTK_WINDOW(dialog), "Velmarin");
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(kSignInCancel).c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(kSignInConfirm).c_str(), GTK_RESPONSE_ACCEPT);
  // Enter alone must not link an account.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), new Answer(std::move(answer)), free_answer,
                        GConnectFlags{});
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

std::string sign_in_question(std::string_view email) { return "Sign in as " + std::string(email) + "?"; }

void ask_to_confirm_sign_in(const std::string& email, std::function<void(bool confirmed)> answer) {
  run_on_main([email, answer = std::move(answer)]() mutable { show_dialog(email, std::move(answer)); });
}

}  // namespace velmarin::shell
