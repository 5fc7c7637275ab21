#include "ai/embed/model_download.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "ai/embed/embedder.h"
#include "core/constants.h"
#include "core/http.h"
#include "core/paths.h"

namespace velmarin::ai {
namespace {

constexpr int kMaxRedirects = 5;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// An incremental SHA-256 or SHA-1 over what is received.
class Digest {
 public:
  explicit Digest(const EVP_MD* kind) : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), kind, nullptr) != 1) context_.reset();
  }
  bool valid() const { return context_ != nullptr; }
  void update(std::string_view bytes) { EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()); }
  std::string hex() {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), value, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
      out.push_back(kHex[value[i] >> 4]);
      out.push_back(kHex[value[i] & 0xF]);
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> context_;
};

// What the hub says the file is.
struct Published {
  std::optional<std::uint64_t> size;
  std::string etag;  // lower-case hex, without quotes
};

std::optional<std::uint64_t> parse_size(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string parse_etag(const std::optional<std::string>& text) {
  if (!text) return {};
  std::string_view value = *text;
  if (value.starts_with("W/")) value.remove_prefix(2);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  std::string out;
  for (char c : value) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// The hub names a large file's real size and SHA-256 on its redirect to
// the storage host; those win over what the storage host says.
void take_linked_headers(const http::Response& response, Published& published) {
  if (!published.size) published.size = parse_size(response.header("x-linked-size"));
  if (published.etag.empty()) published.etag = parse_etag(response.header("x-linked-etag"));
}

void take_own_headers(const http::Response& response, Published& published) {
  if (!published.size) published.size = parse_size(response.header("content-length"));
  if (published.etag.empty()) published.etag = parse_etag(response.header("etag"));
}

// The address a redirect points to: absolute, or a path on the same host.
std::string resolve_location(const std::string& from, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const auto scheme_end = from.find("://");
  const auto host_end = from.find('/', scheme_end + 3);
  const std::string origin = host_end == std::string::npos ? from : from.substr(0, host_end);
  return location.starts_with('/') ? origin + location : origin + "/" + location;
}

std::string format_size(std::uint64_t bytes) {
  char text[32];
  if (bytes < 1'000'000) {
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  }
  return text;
}

// Writes the progress line, redrawn in place; a new line when done.
class ConsoleProgress {
 public:
  void operator()(const DownloadProgress& progress) {
    const int percent =
        progress.total && *progress.total > 0 ? static_cast<int>(progress.received * 100 / *progress.total) : -1;
    const std::uint64_t megabytes = progress.received / 1'000'000;
    if (!progress.done && percent == last_percent_ && megabytes == last_megabytes_) return;
    last_percent_ = percent;
    last_megabytes_ = megabytes;
    std::string line = format_download_progress(progress);
    if (progress.done) line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    line_open_ = !progress.done;
  }

  // Ends a line left open by a download that failed half-way, so the next
  // log line starts on its own.
  void close_line() {
    if (!line_open_) return;
    std::fputc('\n', stdout);
    std::fflush(stdout);
    line_open_ = false;
  }

 private:
  bool line_open_ = false;
  int last_percent_ = -2;
  std::uint64_t last_megabytes_ = UINT64_MAX;
};

// One attempt's state while the body arrives.
struct Receiver {
  const std::filesystem::path& temporary;
  std::string_view display_name;
  const ProgressHandler& on_progress;
  Published published;
  File file;
  std::unique_ptr<Digest> digest;
  std::uint64_t received = 0;
  std::string refusal;  // why the transfer was abandoned

  bool start(const http::Response& head) {
    if (!head.success()) return true;  // a redirect or an error; its body is not the file
    take_own_headers(head, published);
    if (const auto encoding = head.header("content-encoding"); encoding && *encoding != "identity") {
      refusal = "the hub sent the file encoded (" + *encoding + ")";
      return false;
    }
    if (!published.size) {
      refusal = "the hub published no size for it";
      return false;
    }
    if (published.etag.size() == 64) {
      digest = std::make_unique<Digest>(EVP_sha256());
    } else if (published.etag.size() == 40) {
      // A file kept in Git itself: its id is the SHA-1 of a blob header and
      // the contents.
      digest = std::make_unique<Digest>(EVP_sha1());
      const std::string header = "blob " + std::to_string(*published.size) + '\0';
      if (digest->valid()) digest->update(header);
    } else {
      refusal = "the hub published no SHA-256 for it";
      return false;
    }
    if (!digest->valid()) {
      refusal = "could not start the checksum";
      return false;
    }
    file.reset(std::fopen(temporary.c_str(), "wb"));
    if (!file) {
      refusal = "cannot write " + temporary.string() + ": " + std::generic_category().message(errno);
      return false;
    }
    on_progress({display_name, 0, published.size, false});
    return true;
  }

  bool take(std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size()) {
      refusal = "cannot write " + temporary.string() + ": " + std::generic_category().message(errno);
      return false;
    }
    digest->update(piece);
    received += piece.size();
    if (received > *published.size) {
      refusal = "the hub sent more than the " + std::to_string(*published.size) + " bytes it announced";
      return false;
    }
    on_progress({display_name, received, published.size, false});
    return true;
  }

  Result<void> finish() {
    if (received != *published.size) {
      return fail("size mismatch: expected " + std::to_string(*published.size) + " bytes, received " +
                  std::to_string(received));
    }
    const std::string actual = digest->hex();
    if (actual != published.etag) {
      return fail("checksum mismatch: expected " + published.etag + ", got " + actual);
    }
    if (std::fflush(file.get()) != 0 || ::fsync(fileno(file.get())) != 0) {
      return fail("cannot write " + temporary.string() + ": " + std::generic_category().message(errno));
    }
    file.reset();
    on_progress({display_name, received, published.size, true});
    return ok();
  }
};

Result<void> fetch_into(const std::string& start_url, const std::filesystem::path& temporary,
                        std::string_view display_name, const DownloadSettings& settings,
                        const ProgressHandler& on_progress) {
  std::string url = start_url;
  Published linked;
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    if (!http::is_https_or_loopback(url)) {
      return fail("refusing to download over plain http from " + url);
    }
    http::Request request;
    request.url = url;
    request.headers.push_back({"Accept-Encoding", "identity"});
    request.timeout = 0ms;  // a large file may take long; the stall limit ends a dead transfer
    request.connect_timeout = settings.connect_timeout;
    request.stall_timeout = settings.stall_timeout;
    request.stop = settings.stop;

    Receiver receiver{temporary, display_name, on_progress, linked, nullptr, nullptr, 0, {}};
    auto response = http::send_streamed(
        request, [&](std::string_view piece) { return receiver.take(piece); },
        [&](const http::Response& head) { return receiver.start(head); });
    if (!receiver.refusal.empty()) return fail(receiver.refusal);
    if (!response) return response.take_error();

    if (response->status >= 300 && response->status < 400) {
      take_linked_headers(*response, linked);
      const auto location = response->header("location");
      if (!location || location->empty()) return fail("the hub answered a redirect without a Location");
      url = resolve_location(url, *location);
      continue;
    }
    if (!response->success()) return fail("the hub answered " + http::status_text(response->status));
    return receiver.finish();
  }
  return fail("too many redirects");
}

// A file of this download's own beside `destination` (same folder, so the
// rename stays atomic): two loads of one model at the same time never
// write into each other's file.
Result<std::filesystem::path> make_temporary_beside(const std::filesystem::path& destination) {
  std::string name = destination.string() + ".download-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return fail("cannot write " + name + ": " + std::generic_category().message(errno));
  ::close(fd);
  return std::filesystem::path(name);
}

}  // namespace

const std::vector<HubFile>& model_hub_files() {
  static const std::vector<HubFile> files = {
      {"tokenizer.json", "tokenizer.json"},
      {"onnx/model.onnx", "model.onnx"},
  };
  return files;
}

std::string model_hub_url() {
  if (const char* url = std::getenv(kModelHubUrlVariable); url && url[0] != '\0') return url;
  return std::string(kDefaultModelHubUrl);
}

std::filesystem::path model_cache_directory(const std::filesystem::path& models_dir) {
  return models_dir / kEmbeddingModelName;
}

std::string format_download_progress(const DownloadProgress& progress) {
  std::string line = "\r[Embed] Downloading " + std::string(progress.file) + ": " + format_size(progress.received);
  if (progress.total) {
    const std::uint64_t percent = *progress.total > 0 ? progress.received * 100 / *progress.total : 100;
    line += " of " + format_size(*progress.total) + " (" + std::to_string(percent) + "%)";
  }
  return line;
}

Result<void> download_checked(const std::string& url, const std::filesystem::path& destination,
                              std::string_view display_name, const DownloadSettings& settings) {
  auto made = make_temporary_beside(destination);
  if (!made) return fail("Failed to download " + std::string(display_name) + " from " + url + ": " + made.error());
  const std::filesystem::path temporary = *made;
  ConsoleProgress console;
  const ProgressHandler on_progress = settings.on_progress ? settings.on_progress : ProgressHandler(std::ref(console));

  auto fetched = fetch_into(url, temporary, display_name, settings, on_progress);
  std::error_code ignored;
  console.close_line();
  if (!fetched) {
    std::filesystem::remove(temporary, ignored);
    return fail("Failed to download " + std::string(display_name) + " from " + url + ": " + fetched.error());
  }
  std::error_code error;
  std::filesystem::rename(temporary, destination, error);
  if (error) {
    std::filesystem::remove(temporary, ignored);
    return fail("Failed to store " + destination.string() + ": " + error.message());
  }
  return ok();
}

Result<ModelFiles> ensure_model_files(const std::filesystem::path& models_dir, const DownloadSettings& settings) {
  const std::filesystem::path folder = model_cache_directory(models_dir);
  if (const std::error_code made = make_private_directory(folder)) {
    return fail("Failed to create " + folder.string() + ": " + made.message());
  }

  std::string hub = settings.hub_url.empty() ? model_hub_url() : settings.hub_url;
  while (hub.ends_with('/')) hub.pop_back();
  for (const HubFile& file : model_hub_files()) {
    const std::filesystem::path destination = folder / file.local_name;
    std::error_code error;
    if (std::filesystem::is_regular_file(destination, error)) continue;
    const std::string url =
        hub + "/" + std::string(kModelRepository) + "/resolve/" + std::string(kModelRevision) + "/" + file.hub_path;
    if (auto downloaded = download_checked(url, destination, file.local_name, settings); !downloaded) {
      return downloaded.take_error();
    }
  }
  return ModelFiles{folder / "model.onnx", folder / "tokenizer.json"};
}

}  // namespace velmarin::ai
