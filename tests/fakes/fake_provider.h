#pragma once
// Starts tests/fakes/fake-provider as a child process for a test and reads
// the requests it logged. Header-only, for the tests of every area:
//
//   velmarin::testing::FakeProvider fake(R"({"routes": [...]})"_json);
//   ... point a client at fake.url() ...
//   auto requests = fake.requests();
//   EXPECT_EQ(requests[0].path, "/api/tray/proxy/triage");
//
// The script format is the fake's (`fake-provider --help`). The fake is
// found in the build tree through VELMARIN_BUILD_DIR, which ctest sets.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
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
  explicit FakeProvider(const nlohmann::json& script = nlohmann::json::object()) {
    char pattern[] = "/tmp/velmarin-fake-provider-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("cannot create a directory for the fake provider");
    directory_ = pattern;
    script_path_ = (directory_ / "script.json").string();
    log_path_ = (directory_ / "requests.jsonl").string();
    set_script(script);
    start();
  }

  ~FakeProvider() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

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
  void start() {
    const std::string program = executable();
    if (::access(program.c_str(), X_OK) != 0) throw std::runtime_error("fake provider not built: " + program);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args = {program, "--port", "0", "--script", script_path_, "--log", log_path_};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // The fake must not outlive a test that crashes.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::dup2(pipe_fds[1], STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    port_ = read_port(pipe_fds[0]);
    ::close(pipe_fds[0]);
    if (port_ <= 0) throw std::runtime_error("fake provider did not start");
  }

  // The first line the fake prints is its port.
  static int read_port(int fd) {
    std::string line;
    char c = 0;
    while (line.size() < 16) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 10000) <= 0) return -1;
      if (::read(fd, &c, 1) != 1) return -1;
      if (c == '\n') return std::atoi(line.c_str());
      line.push_back(c);
    }
    return -1;
  }

  std::filesystem::path directory_;
  std::string script_path_;
  std::string log_path_;
  pid_t pid_ = -1;
  int port_ = -1;
};

}  // namespace velmarin::testing
