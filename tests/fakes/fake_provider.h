#pragma once
// Starts tests/fakes/fake-provider as a child process for a test and reads
// the requests it logged. For the tests of every area:
//
//   velmarin::testing::FakeProvider fake(R"({"routes": [...]})"_json);
//   ... point a client at fake.url() ...
//   auto requests = fake.requests();
//   EXPECT_EQ(requests[0].path, "/api/tray/proxy/triage");
//
// The script format is the fake's (`fake-provider --help`). The fake is
// found in the build tree through VELMARIN_BUILD_DIR, which ctest sets.

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/processes.h"
#include "support/temporary_directory.h"

namespace velmarin::testing {

struct LoggedPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;  // the part's bytes
};

struct LoggedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // the raw bytes
  std::vector<LoggedPart> multipart;

  // The first value of header `name`, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        return value;
      }
    }
    return std::nullopt;
  }
};

namespace detail {

inline std::string base64_decode(std::string_view text) {
  auto value_of = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int value = value_of(c);
    if (value < 0) continue;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

inline std::string bytes_of(const nlohmann::json& object, const std::string& key) {
  if (object.contains(key)) return object[key].get<std::string>();
  if (object.contains(key + "_base64")) return base64_decode(object[key + "_base64"].get<std::string>());
  return "";
}

}  // namespace detail

class FakeProvider {
 public:
  explicit FakeProvider(const nlohmann::json& script = nlohmann::json::object())
      : script_path_((directory_.path() / "script.json").string()),
        log_path_((directory_.path() / "requests.jsonl").string()) {
    set_script(script);
    start();
  }

  static std::string executable() {
    const char* build = std::getenv("VELMARIN_BUILD_DIR");
    const std::string root = build && *build ? build : "build";
    return root + "/tests/fakes/fake-provider/fake-provider";
  }

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Replaces the script; the next request is answered from it, and every
  // route starts again at its first response.
  void set_script(const nlohmann::json& script) {
    const std::string temporary = script_path_ + ".new";
    {
      std::ofstream file(temporary, std::ios::trunc);
      file << script.dump();
    }
    std::filesystem::rename(temporary, script_path_);
  }

  std::vector<LoggedRequest> requests() const {
    std::vector<LoggedRequest> out;
    std::ifstream file(log_path_);
    std::string line;
    while (std::getline(file, line)) {
      if (line.empty()) continue;
      const auto entry = nlohmann::json::parse(line);
      LoggedRequest request;
      request.method = entry.value("method", "");
      request.path = entry.value("path", "");
      for (const auto& header : entry.value("headers", nlohmann::json::array())) {
        request.headers.emplace_back(header[0].get<std::string>(), header[1].get<std::string>());
      }
      request.body = detail::bytes_of(entry, "body");
      for (const auto& part : entry.value("multipart", nlohmann::json::array())) {
        request.multipart.push_back({part.value("name", ""), part.value("filename", ""), part.value("content_type", ""),
                                     detail::bytes_of(part, "content")});
      }
      out.push_back(std::move(request));
    }
    return out;
  }

  void clear_requests() { std::ofstream(log_path_, std::ios::trunc); }

 private:
  // The first line the fake prints is its port.
  void start() {
    const std::string program = executable();
    if (::access(program.c_str(), X_OK) != 0) throw std::runtime_error("fake provider not built: " + program);
    process_.emplace(std::vector<std::string>{program, "--port", "0", "--script", script_path_, "--log", log_path_},
                     ChildOptions{.pipe_stdout = true, .keep_stderr = true});
    const auto line = process_->read_line(std::chrono::seconds(30));
    port_ = line ? std::atoi(line->c_str()) : -1;
    if (port_ <= 0) throw std::runtime_error("fake provider did not start");
  }

  TemporaryDirectory directory_;
  std::string script_path_;
  std::string log_path_;
  std::optional<Child> process_;
  int port_ = -1;
};

}  // namespace velmarin::testing
