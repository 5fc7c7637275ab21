// fake-provider: a scripted stand-in for the language-model providers the
// desktop talks to (the service's /api/tray/proxy endpoints, the Groq API,
// an Ollama server). Listens on 127.0.0.1 only, answers from a JSON script
// and appends every request it receives to a log file, one JSON line each.
// Run with --help for the script format.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;

constexpr const char* kHelp = R"HELP(usage: fake-provider [--port N] [--script FILE] [--log FILE]

A stand-in for the language-model providers, on 127.0.0.1 only. When it is
ready it prints the port it listens on as the first line of standard output
(--port 0, the default, picks a free port).

  --script FILE  answers to give, as JSON (below). The file is read again
                 whenever it changes (replace it with a rename to be safe),
                 which also restarts every route's list of responses.
  --log FILE     every request is appended as one JSON line:
                 {"seq", "method", "path", "query": {name: value},
                  "headers": [[name, value], ...],
                  "body": text | "body_base64": bytes that are not UTF-8,
                  "multipart": [{"name", "filename", "content_type", "size",
                                 "content" | "content_base64"}]}
                 A request is logged when it arrives, before it is answered.

Script:
  {"routes": [
     {"method": "POST",                  optional; any method when left out
      "path": "/api/tray/proxy/triage",  exact, or a prefix when it ends in "*"
      "responses": [RESPONSE, ...]}      given in turn; the last one repeats
                                         ("response": RESPONSE for just one)
  ]}
  The first route that matches answers. A request no route matches gets the
  built-in answer of its endpoint (below), or 404.
  "accounts": {"<token>": {"email": "...", "name": "..."}}
                         whose account each token is: the built-in usage
                         answer to a request carrying "Authorization:
                         Bearer <token>" names it

RESPONSE (every key optional):
  "status": 200
  "headers": {"Name": "value"}
  "delay_ms": N          wait before answering
  "drop": true           close the connection without any answer
  and one way to give the body:
  "body": "text"         sent as is ("content_type" default text/plain)
  "json": VALUE          sent as compact JSON (application/json)
  "content": "text"      a model answer, wrapped in the endpoint's own reply
                         format (see Formats); a streaming request gets it
                         as one piece
  "pieces": ["a", "b"]   a model answer in pieces, streamed in the endpoint's
                         stream format; "piece_delay_ms": N between pieces;
                         a non-streaming request gets the pieces joined
  "stream": [ITEM, ...]  a raw chunked body, ITEM one of:
                           "text" or {"data": "text"}   bytes to send
                           {"hex": "e282ac"}            raw bytes (split characters)
                           {"delay_ms": N}              a pause
                           {"drop": true}               close the connection here
  "content_type": "..."  overrides the content type

Formats by endpoint:
  POST /api/tray/proxy/chat-stream   event stream: "data: {"choices":[{"delta":
                                     {"content":...}}]}" lines, then "data: [DONE]"
  POST /api/tray/proxy/<task>        {"choices":[{"message":{"role":"assistant",
                                     "content":...}}]}
  POST /openai/v1/chat/completions   the same JSON, or the event stream when the
                                     request body has "stream": true
  POST /api/chat (Ollama)            {"message":{...},"done":true}, or one such
                                     object a line when "stream" is true (the
                                     last with "done": true)

Built-in answers (no route matched):
  GET  /api/tray/proxy/usage         {"used":0,"limit":1000}, with "email" and
                                     "name" of the bearer token's account when
                                     the script lists it
  POST /api/tray/proxy/chat-stream   pieces "Hello", " from the fake provider."
  POST /api/tray/proxy/transcribe    {"text":"Fake transcript.","duration":1.0}
  GET  /api/tray/proxy/share/<token> a shared note {"title","summary","content",
                                     "record_type","tags"}
  POST /api/tray/proxy/share         {"shareUrl":"http://127.0.0.1:<port>/s/fake"}
  POST /api/tray/proxy/share/email   {"ok":true}
  POST /api/tray/proxy/<task>        content "{}"
  GET  /openai/v1/models             a list of the two Groq models
  POST /openai/v1/chat/completions   content "{}" in JSON mode, else a greeting;
                                     streamed when asked
  GET  /                             "Ollama is running"
  POST /api/chat                     like chat-completions
)HELP";

// ---- small helpers ---------------------------------------------------------

bool is_valid_utf8(const std::string& bytes) {
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    const unsigned char lead = at(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char lo = k == 1 ? low : 0x80;
      const unsigned char hi = k == 1 ? high : 0xBF;
      if (at(i + k) < lo || at(i + k) > hi) return false;
    }
    i += length;
  }
  return true;
}

std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned value = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += kAlphabet[(value >> 6) & 63];
    out += kAlphabet[value & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned value =
        (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += kAlphabet[(value >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) return std::nullopt;
    out.push_back(static_cast<char>(value));
  }
  return out;
}

void put_text(Json& object, const std::string& key, const std::string& bytes) {
  if (is_valid_utf8(bytes)) {
    object[key] = bytes;
  } else {
    object[key + "_base64"] = base64(bytes);
  }
}

void sleep_ms(long long ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Closes the connection a request arrived on, before anything is written.
// httplib hands handlers no socket, so the socket is found by its ports.
void drop_connection(const httplib::Request& request, int server_port) {
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in local{}, peer{};
    socklen_t local_length = sizeof local, peer_length = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0) continue;
    if (local.sin_family != AF_INET || ntohs(local.sin_port) != server_port) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) continue;
    if (ntohs(peer.sin_port) != request.remote_port) continue;
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
}

// ---- the script ---------------------------------------------------------------

struct Route {
  std::string method;  // empty: any
  std::string path;
  bool prefix = false;
  std::vector<Json> responses;
  std::size_t next = 0;

  bool matches(const httplib::Request& request) const {
    if (!method.empty() && method != request.method) return false;
    return prefix ? request.path.starts_with(path) : request.path == path;
  }
};

struct FileStamp {
  ino_t inode = 0;
  long long mtime_ns = 0;
  off_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

class Script {
 public:
  explicit Script(std::string path) : path_(std::move(path)) {}

  // The response a route scripts for `request`: nothing when no route
  // matches, an error text when the script cannot be read.
  std::optional<Json> response_for(const httplib::Request& request, std::string& error) {
    std::lock_guard lock(mutex_);
    reload_if_changed(error);
    if (!error.empty()) return std::nullopt;
    for (auto& route : routes_) {
      if (!route.matches(request) || route.responses.empty()) continue;
      const std::size_t index = std::min(route.next, route.responses.size() - 1);
      ++route.next;
      return route.responses[index];
    }
    return std::nullopt;
  }

  // The account the script lists for `token`, if any.
  std::optional<Json> account_of(const std::string& token) {
    std::lock_guard lock(mutex_);
    const auto found = accounts_.find(token);
    if (found == accounts_.end()) return std::nullopt;
    return *found;
  }

 private:
  void reload_if_changed(std::string& error) {
    if (path_.empty()) return;
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
      error = "cannot read script " + path_;
      return;
    }
    const FileStamp stamp{info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec, info.st_size};
    if (stamp == stamp_ && load_error_.empty()) return;
    stamp_ = stamp;
    load_error_.clear();
    routes_.clear();
    accounts_ = Json::object();
    std::ifstream file(path_);
    std::stringstream text;
    text << file.rdbuf();
    try {
      const Json script = Json::parse(text.str());
      accounts_ = script.value("accounts", Json::object());
      for (const auto& item : script.value("routes", Json::array())) {
        Route route;
        route.method = item.value("method", "");
        route.path = item.value("path", "/");
        if (route.path.ends_with("*")) {
          route.prefix = true;
          route.path.pop_back();
        }
        if (item.contains("responses")) {
          for (const auto& response : item["responses"]) route.responses.push_back(response);
        } else if (item.contains("response")) {
          route.responses.push_back(item["response"]);
        }
        routes_.push_back(std::move(route));
      }
    } catch (const std::exception& e) {
      load_error_ = std::string("bad script ") + path_ + ": " + e.what();
    }
    error = load_error_;
  }

  std::string path_;
  std::mutex mutex_;
  FileStamp stamp_;
  std::string load_error_;
  std::vector<Route> routes_;
  Json accounts_ = Json::object();
};

// ---- the request log ----------------------------------------------------------

class RequestLog {
 public:
  explicit RequestLog(std::string path) : path_(std::move(path)) {}

  void append(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    Json line;
    line["seq"] = ++count_;
    line["method"] = request.method;
    line["path"] = request.path;
    Json query = Json::object();
    for (const auto& [name, value] : request.params) query[name] = value;
    line["query"] = query;
    Json headers = Json::array();
    for (const auto& [name, value] : request.headers) {
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      headers.push_back(Json::array({name, value}));
    }
    line["headers"] = headers;
    put_text(line, "body", request.body);
    if (request.is_multipart_form_data()) {
      Json parts = Json::array();
      for (const auto& [name, part] : request.files) {
        Json entry{{"name", part.name},
                   {"filename", part.filename},
                   {"content_type", part.content_type},
                   {"size", part.content.size()}};
        put_text(entry, "content", part.content);
        parts.push_back(entry);
      }
      line["multipart"] = parts;
    }
    if (path_.empty()) return;
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      const ssize_t written = ::write(fd, data, left);
      if (written <= 0) break;
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
  }

 private:
  std::string path_;
  std::mutex mutex_;
  long long count_ = 0;
};

// ---- provider formats -----------------------------------------------------------

enum class Family { ServiceStream, ServiceTask, GroqChat, OllamaChat, Other };

Family family_of(const httplib::Request& request) {
  const std::string& path = request.path;
  if (request.method != "POST") return Family::Other;
  if (path == "/api/tray/proxy/chat-stream") return Family::ServiceStream;
  if (path == "/openai/v1/chat/completions") return Family::GroqChat;
  if (path == "/api/chat") return Family::OllamaChat;
  if (path.starts_with("/api/tray/proxy/") && path.find('/', 16) == std::string::npos &&
      path != "/api/tray/proxy/transcribe" && path != "/api/tray/proxy/share") {
    return Family::ServiceTask;
  }
  return Family::Other;
}

Json request_json(const httplib::Request& request) {
  try {
    return Json::parse(request.body);
  } catch (const std::exception&) {
    return Json::object();
  }
}

bool wants_stream(const httplib::Request& request, Family family) {
  if (family == Family::ServiceStream) return true;
  const Json body = request_json(request);
  if (!body.is_object()) return false;
  if (family == Family::GroqChat) return body.value("stream", false) == true;
  if (family == Family::OllamaChat) return !body.contains("stream") || body["stream"] == true;
  return false;
}

bool wants_json(const httplib::Request& request, Family family) {
  if (family == Family::ServiceTask) return true;
  const Json body = request_json(request);
  if (!body.is_object()) return false;
  return body.contains("response_format") || body.contains("format");
}

std::string model_of(const httplib::Request& request) {
  const Json body = request_json(request);
  if (body.is_object() && body.contains("model") && body["model"].is_string()) return body["model"];
  return "fake-model";
}

std::string complete_reply(const httplib::Request& request, Family family, const std::string& content) {
  if (family == Family::OllamaChat) {
    return Json{
        {"model", model_of(request)}, {"message", {{"role", "assistant"}, {"content", content}}}, {"done", true}}
        .dump();
  }
  if (family == Family::Other) return content;
  return Json{
      {"id", "chatcmpl-fake"},
      {"object", "chat.completion"},
      {"choices",
       Json::array(
           {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}})}}
      .dump();
}

std::string event_stream_piece(const std::string& content) {
  return "data: " +
         Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"content", content}}}, {"finish_reason", nullptr}}})}}
             .dump() +
         "\n\n";
}

struct StreamItem {
  std::string data;
  long long delay_ms = 0;
  bool drop = false;
};

std::vector<StreamItem> streamed_pieces(const httplib::Request& request, Family family,
                                        const std::vector<std::string>& pieces, long long delay_ms) {
  std::vector<StreamItem> items;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    StreamItem item;
    item.delay_ms = i == 0 ? 0 : delay_ms;
    if (family == Family::OllamaChat) {
      item.data = Json{{"model", model_of(request)},
                       {"message", {{"role", "assistant"}, {"content", pieces[i]}}},
                       {"done", false}}
                      .dump() +
                  "\n";
    } else {
      item.data = event_stream_piece(pieces[i]);
    }
    items.push_back(std::move(item));
  }
  StreamItem end;
  end.delay_ms = pieces.empty() ? 0 : delay_ms;
  if (family == Family::OllamaChat) {
    end.data = Json{{"model", model_of(request)}, {"message", {{"role", "assistant"}, {"content", ""}}}, {"done", true}}
                   .dump() +
               "\n";
  } else {
    end.data = "data: [DONE]\n\n";
  }
  items.push_back(std::move(end));
  return items;
}

std::vector<StreamItem> raw_stream(const Json& items) {
  std::vector<StreamItem> out;
  for (const auto& item : items) {
    StreamItem piece;
    if (item.is_string()) {
      piece.data = item.get<std::string>();
    } else if (item.is_object()) {
      if (item.contains("data")) piece.data = item["data"].get<std::string>();
      if (item.contains("hex")) {
        auto bytes = from_hex(item["hex"].get<std::string>());
        if (!bytes) throw std::runtime_error("bad hex in stream item");
        piece.data = *bytes;
      }
      piece.delay_ms = item.value("delay_ms", 0LL);
      piece.drop = item.value("drop", false);
    }
    out.push_back(std::move(piece));
  }
  return out;
}

std::string stream_content_type(Family family) {
  return family == Family::OllamaChat ? "application/x-ndjson" : "text/event-stream";
}

// ---- answering ------------------------------------------------------------------

class FakeProvider {
 public:
  FakeProvider(Script& script, RequestLog& log) : script_(script), log_(log) {}

  void set_port(int port) { port_ = port; }

  void handle(const httplib::Request& request, httplib::Response& response) {
    log_.append(request);
    // Bodies go out exactly as scripted: httplib would otherwise compress
    // text bodies for clients that accept it, which also holds back the
    // pieces of a stream until its end. The request object is the server's
    // own, not a constant one, so dropping the header before httplib reads
    // it is sound.
    const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
    std::string error;
    std::optional<Json> scripted = script_.response_for(request, error);
    if (!error.empty()) {
      response.status = 500;
      response.set_content("fake-provider: " + error, "text/plain");
      return;
    }
    const std::optional<Json> scripted_reply = scripted ? scripted : builtin_answer(request);
    if (!scripted_reply) {
      response.status = 404;
      response.set_content("fake-provider: nothing scripted for " + request.method + " " + request.path, "text/plain");
      return;
    }
    try {
      answer(request, *scripted_reply, response);
    } catch (const std::exception& e) {
      response.status = 500;
      response.set_content(std::string("fake-provider: bad response in script: ") + e.what(), "text/plain");
    }
  }

 private:
  // The usage answer, naming the account of the request's bearer token
  // when the script lists one.
  Json usage_answer(const httplib::Request& request) const {
    Json usage{{"used", 0}, {"limit", 1000}};
    const std::string authorization = request.get_header_value("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (authorization.starts_with(kBearer)) {
      if (const auto account = script_.account_of(authorization.substr(kBearer.size()))) usage.update(*account);
    }
    return usage;
  }

  std::optional<Json> builtin_answer(const httplib::Request& request) const {
    const std::string& path = request.path;
    const Family family = family_of(request);
    const bool stream = wants_stream(request, family);
    const std::string chat_answer = wants_json(request, family) ? "{}" : "Hello from the fake provider.";
    if (request.method == "GET") {
      if (path == "/api/tray/proxy/usage") return Json{{"json", usage_answer(request)}};
      if (path.starts_with("/api/tray/proxy/share/")) {
        return Json{{"json",
                     {{"title", "Shared note"},
                      {"summary", "A note shared through the fake provider."},
                      {"content", "Shared content."},
                      {"record_type", "note"},
                      {"tags", {"shared"}}}}};
      }
      if (path == "/openai/v1/models") {
        return Json{{"json",
                     {{"object", "list"},
                      {"data", Json::array({{{"id", "llama-3.1-8b-instant"}, {"object", "model"}},
                                            {{"id", "llama-3.3-70b-versatile"}, {"object", "model"}}})}}}};
      }
      if (path == "/") return Json{{"body", "Ollama is running"}};
      return std::nullopt;
    }
    if (request.method != "POST") return std::nullopt;
    if (path == "/api/tray/proxy/transcribe") return Json{{"json", {{"text", "Fake transcript."}, {"duration", 1.0}}}};
    if (path == "/api/tray/proxy/share") {
      return Json{{"json", {{"shareUrl", "http://127.0.0.1:" + std::to_string(port_) + "/s/fake"}}}};
    }
    if (path == "/api/tray/proxy/share/email") return Json{{"json", {{"ok", true}}}};
    if (family == Family::Other) return std::nullopt;
    if (stream) return Json{{"pieces", {"Hello", " from the fake provider."}}};
    return Json{{"content", chat_answer}};
  }

  void answer(const httplib::Request& request, const Json& scripted_reply, httplib::Response& response) {
    sleep_ms(scripted_reply.value("delay_ms", 0LL));
    if (scripted_reply.value("drop", false)) {
      drop_connection(request, port_);
      return;
    }
    response.status = scripted_reply.value("status", 200);
    // The headers must outlive the loop: a range over `value(...).items()`
    // would iterate a temporary that is already gone.
    const Json headers = scripted_reply.value("headers", Json::object());
    for (const auto& [name, value] : headers.items()) {
      response.set_header(name, value.get<std::string>());
    }
    const Family family = family_of(request);
    const std::string content_type = scripted_reply.value("content_type", "");
    const auto type_or = [&](const std::string& fallback) { return content_type.empty() ? fallback : content_type; };

    if (scripted_reply.contains("stream")) {
      send_stream(response, raw_stream(scripted_reply["stream"]), type_or("text/plain"));
    } else if (scripted_reply.contains("pieces")) {
      const auto pieces = scripted_reply["pieces"].get<std::vector<std::string>>();
      if (wants_stream(request, family)) {
        send_stream(response, streamed_pieces(request, family, pieces, scripted_reply.value("piece_delay_ms", 0LL)),
                    type_or(stream_content_type(family)));
      } else {
        std::string joined;
        for (const auto& piece : pieces) joined += piece;
        response.set_content(complete_reply(request, family, joined), type_or("application/json"));
      }
    } else if (scripted_reply.contains("content")) {
      const std::string content = scripted_reply["content"].get<std::string>();
      if (wants_stream(request, family)) {
        send_stream(response, streamed_pieces(request, family, {content}, 0), type_or(stream_content_type(family)));
      } else {
        response.set_content(complete_reply(request, family, content),
                             type_or(family == Family::Other ? "text/plain" : "application/json"));
      }
    } else if (scripted_reply.contains("json")) {
      response.set_content(scripted_reply["json"].dump(), type_or("application/json"));
    } else if (scripted_reply.contains("body")) {
      response.set_content(scripted_reply["body"].get<std::string>(), type_or("text/plain"));
    }
  }

  static void send_stream(httplib::Response& response, std::vector<StreamItem> items, const std::string& type) {
    auto shared = std::make_shared<std::vector<StreamItem>>(std::move(items));
    auto next = std::make_shared<std::size_t>(0);
    response.set_chunked_content_provider(type, [shared, next](std::size_t, httplib::DataSink& sink) {
      if (*next >= shared->size()) {
        sink.done();
        return true;
      }
      const StreamItem& item = (*shared)[(*next)++];
      sleep_ms(item.delay_ms);
      if (item.drop) return false;  // closes the connection mid-body
      if (!item.data.empty() && !sink.write(item.data.data(), item.data.size())) return false;
      return true;
    });
  }

  Script& script_;
  RequestLog& log_;
  int port_ = 0;
};

struct Options {
  int port = 0;
  std::string script;
  std::string log;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      // NOLINTNEXTLINE(concurrency-mt-unsafe): --help is answered before any thread starts.
      std::exit(0);
    } else if (arg == "--port") {
      auto port = value();
      if (!port) return std::nullopt;
      options.port = std::atoi(port->c_str());
    } else if (arg == "--script") {
      auto script = value();
      if (!script) return std::nullopt;
      options.script = *script;
    } else if (arg == "--log") {
      auto log = value();
      if (!log) return std::nullopt;
      options.log = *log;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::signal(SIGPIPE, SIG_IGN);
    const auto options = parse_options(argc, argv);
    if (!options) {
      std::cerr << "fake-provider: bad arguments; see --help\n";
      return 2;
    }
    Script script(options->script);
    RequestLog log(options->log);
    FakeProvider fake(script, log);

    httplib::Server server;
    const auto handler = [&fake](const httplib::Request& request, httplib::Response& response) {
      fake.handle(request, response);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);

    int port = options->port;
    if (port == 0) {
      port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
      port = -1;
    }
    if (port < 0) {
      std::cerr << "fake-provider: cannot listen on 127.0.0.1:" << options->port << "\n";
      return 1;
    }
    fake.set_port(port);
    std::cout << port << std::endl;
    return server.listen_after_bind() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "fake-provider: " << e.what() << "\n";
    return 1;
  }
}
