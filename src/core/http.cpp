#include "core/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace velmarin::http {
namespace {

constexpr std::string_view kTimeoutReason = "operation timeout";
// A proxy taken from the environment must never see loopback traffic: the
// account token, the local model server's prompts and its model downloads.
// curl reads "a.b.c.d/n" as an address range.
constexpr std::string_view kLoopbackHosts = "localhost,127.0.0.0/8,::1";

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlUrl = std::unique_ptr<CURLU, UrlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using MimeForm = std::unique_ptr<curl_mime, MimeDeleter>;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_credential(const Header& header) { return header.credential || lower_ascii(header.name) == "authorization"; }

// The URL without its query, for error texts.
std::string url_for_errors(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

// The host of `url` as curl reads it, when it lies under the reserved
// top-level name "invalid" (RFC 6761): no such name ever resolves, so
// asking the machine's resolver (another host) would only tell it where we
// meant to go.
std::optional<std::string> reserved_invalid_host(const std::string& url) {
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* part = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return std::nullopt;
  std::string host = lower_ascii(part);
  curl_free(part);
  std::string_view name = host;
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name != "invalid" && !name.ends_with(".invalid")) return std::nullopt;
  return host;
}

struct Transfer {
  Response response;
  const PieceHandler* on_piece = nullptr;
  const HeadHandler* on_head = nullptr;
  bool head_delivered = false;
  bool abandoned = false;
  CURL* handle = nullptr;
  std::stop_token stop;

  bool deliver_head() {
    if (head_delivered) return true;
    head_delivered = true;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    if (on_head && *on_head && !(*on_head)(response)) {
      abandoned = true;
      return false;
    }
    return true;
  }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer->response.headers.clear();  // a new response (after 1xx)
    return line.size();
  }
  if (line == "\r\n" || line == "\n") {
    // The header block is complete. Hand the head over now rather than with
    // the first body byte, so a body that breaks off before its first byte
    // still counts as a reply that arrived.
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return line.size();  // an interim 1xx response
    try {
      if (!transfer->deliver_head()) return 0;
    } catch (...) {
      transfer->abandoned = true;
      return 0;
    }
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return line.size();
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
    value.remove_suffix(1);
  }
  transfer->response.headers.push_back({lower_ascii(line.substr(0, colon)), std::string(value)});
  return line.size();
}

// curl calls this about once a second even while nothing arrives, so a
// stop is seen on a silent connection too.
int on_transfer_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

size_t on_body_piece(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  try {
    if (!transfer->deliver_head()) return 0;
    const bool streaming = transfer->on_piece && *transfer->on_piece && transfer->response.success();
    if (!streaming) {
      transfer->response.body.append(data, length);
      return length;
    }
    if (!(*transfer->on_piece)(std::string_view(data, length))) {
      transfer->abandoned = true;
      return 0;
    }
    return length;
  } catch (...) {
    transfer->abandoned = true;
    return 0;
  }
}

std::string describe_failure(CURLcode code, CURL* handle, const char* detail, const Request& request) {
  std::string reason;
  if (code == CURLE_OPERATION_TIMEDOUT) {
    reason = std::string(kTimeoutReason);
  } else if (code == CURLE_COULDNT_CONNECT) {
    long os_error = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
    reason = os_error == ECONNREFUSED ? "Connection refused" : (detail[0] ? detail : "could not connect");
  } else {
    reason = detail[0] ? detail : curl_easy_strerror(code);
  }
  return "error sending request for url (" + url_for_errors(request.url) + "): " + reason;
}

Result<void> check_headers(const Request& request) {
  for (const auto& header : request.headers) {
    if (has_control_character(header.name) || has_control_character(header.value)) {
      return fail("error building request for url (" + url_for_errors(request.url) + "): invalid value for header " +
                  header.name);
    }
  }
  return ok();
}

// Adds one line to the list, which stays whole when memory runs out.
Result<void> append_header(HeaderList& headers, const std::string& line) {
  curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
  if (!extended) return fail("error building request: out of memory");
  // The list grew in place: `extended` is its head, which still owns the
  // old entries.
  (void)headers.release();
  headers.reset(extended);
  return ok();
}

// The request's headers as curl sends them. Credentials go only over https
// or to a loopback address.
Result<HeaderList> header_list(const Request& request) {
  const bool send_credentials = is_https_or_loopback(request.url);
  HeaderList headers;
  for (const auto& header : request.headers) {
    if (is_credential(header) && !send_credentials) continue;
    // curl drops a header written as "Name:" with nothing after it; the
    // form "Name;" is how it sends one with an empty value.
    const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    if (auto added = append_header(headers, line); !added) return added.take_error();
  }
  // curl would otherwise add "Expect: 100-continue" to larger uploads.
  if (auto added = append_header(headers, "Expect:"); !added) return added.take_error();
  return headers;
}

// The user's own exceptions, read as curl reads them when the option is
// not set: setting it makes curl ignore the environment's list.
std::string_view no_proxy_from_environment() {
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name)) return value;
  }
  return {};
}

// Plain http or https to exactly the given address, certificates checked.
// Proxies come from the environment as curl reads it, except that loopback
// never goes through one.
void set_destination(CURL* curl, const Request& request) {
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, proxy_exceptions(no_proxy_from_environment()).c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
}

void set_callbacks(CURL* curl, Transfer& transfer) {
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body_piece);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  if (transfer.stop.stop_possible()) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_transfer_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  }
}

void set_time_limits(CURL* curl, const Request& request) {
  if (request.timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  }
  if (request.connect_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  }
  if (request.stall_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<long long>(1, request.stall_timeout.count() / 1000)));
  }
}

// The method and the body: a multipart form (owned by the returned value,
// which must outlive the transfer) or the request's bytes as they are.
MimeForm set_method_and_body(CURL* curl, const Request& request) {
  MimeForm form;
  if (!request.multipart.empty()) {
    form.reset(curl_mime_init(curl));
    for (const auto& part : request.multipart) {
      curl_mimepart* field = curl_mime_addpart(form.get());
      curl_mime_name(field, part.name.c_str());
      curl_mime_data(field, part.data.data(), part.data.size());
      if (!part.filename.empty()) curl_mime_filename(field, part.filename.c_str());
      if (!part.content_type.empty()) curl_mime_type(field, part.content_type.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form.get());
  } else if (request.method == "POST" || !request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  }
  if (request.method != "GET" && request.method != "POST") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET" && !request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
  }
  return form;
}

// The response of a finished transfer, or why there is none.
Result<Response> outcome(CURLcode code, Transfer& transfer, const char* error_detail, const Request& request) {
  if (code != CURLE_OK) {
    if (transfer.abandoned) return fail("error reading response body: the transfer was abandoned");
    if (code == CURLE_ABORTED_BY_CALLBACK && request.stop.stop_requested()) return fail("the request was stopped");
    return fail(describe_failure(code, transfer.handle, error_detail, request));
  }
  transfer.deliver_head();
  return std::move(transfer.response);
}

Result<Response> perform(const Request& request, const PieceHandler* on_piece, const HeadHandler* on_head) {
  if (auto checked = check_headers(request); !checked) return checked.take_error();
  auto headers = header_list(request);
  if (!headers) return headers.take_error();
  init_curl_once();
  if (auto host = reserved_invalid_host(request.url)) {
    return fail("error sending request for url (" + url_for_errors(request.url) +
                "): Could not resolve host: " + *host);
  }
  CurlHandle handle(curl_easy_init());
  if (!handle) return fail("error building request: could not create an HTTP handle");
  CURL* curl = handle.get();

  Transfer transfer;
  transfer.on_piece = on_piece;
  transfer.on_head = on_head;
  transfer.handle = curl;
  transfer.stop = request.stop;
  char error_buffer[CURL_ERROR_SIZE] = {0};

  set_destination(curl, request);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers->get());
  set_callbacks(curl, transfer);
  set_time_limits(curl, request);
  const MimeForm form = set_method_and_body(curl, request);

  return outcome(curl_easy_perform(curl), transfer, error_buffer, request);
}

}  // namespace

bool is_timeout(std::string_view error) { return error.ends_with(kTimeoutReason); }

std::string proxy_exceptions(std::string_view users_list) {
  // curl treats "*" as "every host" only when it is the whole list.
  if (users_list == "*") return std::string(users_list);
  std::string list(kLoopbackHosts);
  if (!users_list.empty()) list.append(",").append(users_list);
  return list;
}

std::optional<std::string> Response::header(std::string_view name) const {
  const std::string wanted = lower_ascii(name);
  for (const auto& header : headers) {
    if (header.name == wanted) return header.value;
  }
  return std::nullopt;
}

Result<Response> send(const Request& request) { return perform(request, nullptr, nullptr); }

Result<Response> send_streamed(const Request& request, const PieceHandler& on_piece, const HeadHandler& on_head) {
  return perform(request, &on_piece, &on_head);
}

std::string reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string status_text(long status) {
  const std::string reason = reason_phrase(status);
  return reason.empty() ? std::to_string(status) : std::to_string(status) + " " + reason;
}

bool has_control_character(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 ? byte != '\t' : byte == 0x7F;
  });
}

bool is_https_or_loopback(std::string_view url) {
  const std::string lowered = lower_ascii(url);
  if (lowered.starts_with("https://")) return true;
  if (!lowered.starts_with("http://")) return false;
  std::string_view rest = std::string_view(lowered).substr(7);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view host;
  if (rest.starts_with("[")) {
    host = rest.substr(1, rest.find(']') == std::string_view::npos ? 0 : rest.find(']') - 1);
    return host == "::1";
  }
  host = rest.substr(0, rest.find(':'));
  if (host == "localhost") return true;
  // 127.0.0.0/8 in dotted decimal.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

std::string join_url(std::string_view base, std::string_view path) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

}  // namespace velmarin::http
