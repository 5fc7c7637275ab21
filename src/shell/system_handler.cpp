#include "shell/system_handler.h"

#include <gio/gio.h>

#include "core/log.h"
#include "shell/gobject.h"

namespace velmarin::shell {

bool starts_with_scheme(std::string_view url, std::string_view scheme) {
  if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (g_ascii_tolower(url[i]) != scheme[i]) return false;
  }
  return true;
}

bool is_external_link(std::string_view url) {
  return starts_with_scheme(url, "http") || starts_with_scheme(url, "https") || starts_with_scheme(url, "mailto");
}

void open_with_system_handler(const std::string& url) {
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  GError* raw_error = nullptr;
  auto process = adopt(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &raw_error));
  if (!process) {
    GErrorPtr error(raw_error);
    log_error("Shell", std::string("Could not open a link: ") + (error ? error->message : ""));
    return;
  }
  g_subprocess_wait_async(process.get(), nullptr, nullptr, nullptr);
}

}  // namespace velmarin::shell
