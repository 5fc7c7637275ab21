#pragma once
// Links that leave the app: the system's handler opens them.

#include <string>
#include <string_view>

namespace velmarin::shell {

// Whether a link may leave the app for the system handler: http, https and
// mailto only.
bool is_external_link(std::string_view url);
// Opens an outside link with the system's handler (xdg-open, no shell);
// the process is reaped by GLib once it ends.
void open_with_system_handler(const std::string& url);

// Whether `url` begins with `scheme` (lower case) and a colon, in any case.
bool starts_with_scheme(std::string_view url, std::string_view scheme);

}  // namespace velmarin::shell
