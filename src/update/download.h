#pragma once
// Fetching an update package into a file, within limits, reporting
// progress.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "core/result.h"

namespace velmarin::update {

using namespace std::chrono_literals;

struct DownloadLimits {
  std::chrono::milliseconds connect = 15s;
  std::chrono::milliseconds stall = 60s;  // no byte for this long fails the download
  std::uint64_t max_bytes = std::uint64_t{512} << 20;
};

// Told of each piece as it arrives (its length, and the package's whole
// length when the server gave it) and once when the package is complete.
struct DownloadProgress {
  std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)> on_chunk;
  std::function<void()> on_finish;
};

// GET `url` asking for "application/octet-stream"; the body goes to
// `file`, which is created or truncated.
Result<void> download_package(const std::string& url, const std::filesystem::path& file, const DownloadLimits& limits,
                              const DownloadProgress& progress, std::stop_token stop = {});

}  // namespace velmarin::update
