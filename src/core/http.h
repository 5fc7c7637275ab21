#pragma once
// The one HTTP client of the desktop, on libcurl. Every request gets its own
// handle, so one client may be used by several tasks at once.
//
// Rules that hold for every request: TLS certificates are always verified,
// redirects are never followed, only http and https are spoken, proxies
// come from the environment (http_proxy, https_proxy, no_proxy) as curl
// reads it but loopback addresses never go through one, a header
// value with a control character refuses the request before anything is
// sent, and credential headers are sent only over https or to a loopback
// address (otherwise they are left out).
//
// Error texts are worded so that callers can classify them: a refused
// connection's text contains "Connection refused" and every time-out's
// contains "timeout".

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velmarin::http {

using namespace std::chrono_literals;

struct Header {
  std::string name;
  std::string value;
  // Secret-bearing header (Authorization always counts as one).
  bool credential = false;
};

struct FormPart {
  std::string name;
  std::string data;
  std::string filename;      // empty: a plain field
  std::string content_type;  // empty: none given
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;                                 // sent when non-empty (or when method is POST)
  std::vector<FormPart> multipart;                  // non-empty: body is multipart/form-data
  std::chrono::milliseconds timeout = 120s;         // whole request; 0 = none
  std::chrono::milliseconds connect_timeout = 30s;  // 0 = curl's default
  std::chrono::milliseconds stall_timeout = 0ms;    // no bytes this long fails; 0 = off
  // A stop requested while the request runs abandons it within about a
  // second: "the request was stopped".
  std::stop_token stop;
};

struct Response {
  long status = 0;
  std::vector<Header> headers;  // names in lower case
  std::string body;

  bool success() const { return status >= 200 && status < 300; }
  // The first value of header `name` (any case), or nothing.
  std::optional<std::string> header(std::string_view name) const;
};

// Called once when the status line and headers have arrived; returning
// false abandons the transfer.
using HeadHandler = std::function<bool(const Response& head)>;
// Called with each piece of a successful (2xx) body as it arrives; returning
// false abandons the transfer. Bodies of other statuses are collected into
// Response::body instead.
using PieceHandler = std::function<bool(std::string_view piece)>;

// Sends `request` and collects the whole body.
Result<Response> send(const Request& request);
// Sends `request` and hands a 2xx body to `on_piece` piece by piece.
Result<Response> send_streamed(const Request& request, const PieceHandler& on_piece, const HeadHandler& on_head = {});

// "404 Not Found": the number, a space and the standard reason phrase (the
// number alone for an unknown status).
std::string status_text(long status);
std::string reason_phrase(long status);

// True for https URLs and for http URLs whose host is a loopback address
// (127.0.0.0/8, ::1, localhost).
bool is_https_or_loopback(std::string_view url);
bool has_control_character(std::string_view value);

// The hosts that bypass a proxy: the loopback names and ranges, then the
// user's own no_proxy list; "*" (every host) stays as it is.
std::string proxy_exceptions(std::string_view users_list);

// `base` without its trailing slashes, then `path` (which begins with "/").
std::string join_url(std::string_view base, std::string_view path);

// True for the error text of a request that ran out of time, also when a
// caller put its own words in front of it.
bool is_timeout(std::string_view error);

// Percent-encodes every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~).
std::string percent_encode(std::string_view text);

}  // namespace velmarin::http
