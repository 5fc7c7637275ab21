#pragma once
// The embedding model's files: where they are cached and how they are
// fetched from the model hub when missing.
//
// Every file is written under a temporary name and renamed to its own name
// only once it is complete and its size and checksum match what the hub
// publishes for it, so a file under its own name is always a checked one.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ai/embed/onnx_model.h"
#include "core/result.h"

namespace velmarin::ai {

using namespace std::chrono_literals;

inline constexpr std::string_view kModelRepository = "nomic-ai/nomic-embed-text-v1.5";
inline constexpr std::string_view kModelRevision = "main";

struct HubFile {
  std::string hub_path;    // path inside the model repository
  std::string local_name;  // name in the cache folder
};

// The files the embedder needs, in download order.
const std::vector<HubFile>& model_hub_files();

struct DownloadProgress {
  std::string_view file;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  bool done = false;
};
using ProgressHandler = std::function<void(const DownloadProgress&)>;

struct DownloadSettings {
  std::string hub_url;  // empty: model_hub_url()
  std::chrono::milliseconds connect_timeout = 30s;
  std::chrono::milliseconds stall_timeout = 60s;  // no byte for this long fails the download
  ProgressHandler on_progress;                    // empty: one updating console line
  std::stop_token stop;                           // a stop abandons the download under way
};

// VELMARIN_MODEL_HUB_URL when set, else the public hub.
std::string model_hub_url();

// <models dir>/nomic-embed-text-v1.5
std::filesystem::path model_cache_directory(const std::filesystem::path& models_dir);

// The cached files, downloading those that are missing.
Result<ModelFiles> ensure_model_files(const std::filesystem::path& models_dir, const DownloadSettings& settings);

// Fetches `url` into `destination` (through a temporary file of its own
// beside it, "<destination>.download-XXXXXX"),
// following the hub's redirects, and checks the size and checksum the hub
// publishes (X-Linked-Size/X-Linked-Etag, else Content-Length/ETag: a
// SHA-256, or the Git object id of a file the hub keeps in Git).
Result<void> download_checked(const std::string& url, const std::filesystem::path& destination,
                              std::string_view display_name, const DownloadSettings& settings);

// The console line: "\r[Embed] Downloading model.onnx: 12.5 MB of 522.3 MB (2%)"
// (sizes under a megabyte in kB).
std::string format_download_progress(const DownloadProgress& progress);

}  // namespace velmarin::ai
