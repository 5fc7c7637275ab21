#pragma once
// Reading the velmarin:// links the system hands to the desktop: the parts
// of a URL by the generic syntax, form-encoded queries and the share token.
// No GTK here, so every rule is tested on plain strings.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmarin::shell {

struct UrlParts {
  std::string scheme;  // lower-cased
  std::string host;    // as written: hosts compare byte for byte
  std::string path;    // percent escapes kept
  std::optional<std::string> query;
};

// The parts of `url`; none when it has no valid scheme.
std::optional<UrlParts> split_url(std::string_view url);

// Form-decodes a query: "+" is a blank, percent escapes are decoded (a bad
// escape stays as written), the last of several pairs with one key counts.
std::map<std::string, std::string> form_decode(std::string_view query);

// Decodes percent escapes; a bad escape stays as written.
std::string percent_decode(std::string_view text);

// The token of a share link's path: every leading "/" removed, the rest
// unchanged.
std::string share_token(std::string_view path);

// Whether a token names a dot segment ("." or ".." as one of its
// "/"-separated pieces, also when written percent-encoded): such a token
// would walk out of the share path on the service.
bool is_dot_segment_token(std::string_view token);

}  // namespace velmarin::shell
