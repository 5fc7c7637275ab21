#include "gtk_on_xvfb.h"

#include <gtk/gtk.h>

#include <stdexcept>

#include "shell/display.h"

namespace velmarin::shell::testing {

GtkOnXvfb::GtkOnXvfb(velmarin::testing::ScreenSize size) : server_(size), display_environment_(server_.environment()) {
  display_environment_.set("NO_AT_BRIDGE", "1");
  // As the desktop opens it.
  if (!open_display_without_gl()) throw std::runtime_error("GTK could not open the test display");
}

std::optional<std::string> evaluate(WebKitWebView* view, const std::string& script) {
  struct Outcome {
    bool done = false;
    std::optional<std::string> json;
  } outcome;
  const std::string wrapped = "JSON.stringify((() => { return " + script + "; })())";
  webkit_web_view_evaluate_javascript(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          out->json = text;
          g_free(text);
        }
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        out->done = true;
      },
      &outcome);
  pump_until([&] { return outcome.done; });
  return outcome.json;
}

}  // namespace velmarin::shell::testing
