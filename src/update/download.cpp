#include "update/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "core/http.h"
#include "update/file_descriptor.h"
#include "update/size_text.h"

namespace velmarin::update {
namespace {

std::optional<std::uint64_t> content_length(const http::Response& head) {
  const auto header = head.header("content-length");
  if (!header) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(header->data(), header->data() + header->size(), length);
  if (error != std::errc() || end != header->data() + header->size()) return std::nullopt;
  return length;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Result<void> download_package(const std::string& url, const std::filesystem::path& file, const DownloadLimits& limits,
                              const DownloadProgress& progress, std::stop_token stop) {
  FileDescriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!out) return fail("cannot write the package: " + std::generic_category().message(errno));

  http::Request request;
  request.url = url;
  request.headers = {{"Accept", "application/octet-stream"}};
  request.timeout = 0ms;  // a large package on a slow line takes long; the stall limit ends a dead one
  request.connect_timeout = limits.connect;
  request.stall_timeout = limits.stall;
  request.stop = stop;

  const std::string too_large = "the package is larger than " + size_text(limits.max_bytes);
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  std::optional<std::string> refusal;
  auto sent = http::send_streamed(
      request,
      [&](std::string_view piece) {
        received += piece.size();
        if (received > limits.max_bytes) {
          refusal = too_large;
          return false;
        }
        if (!write_all(out.get(), piece)) {
          refusal = "cannot write the package: " + std::generic_category().message(errno);
          return false;
        }
        if (progress.on_chunk) progress.on_chunk(piece.size(), total);
        return true;
      },
      [&](const http::Response& head) {
        if (!head.success()) return true;
        total = content_length(head);
        if (total && *total > limits.max_bytes) {
          refusal = too_large;
          return false;
        }
        return true;
      });
  if (refusal) return fail(*refusal);
  if (!sent) return sent.take_error();
  if (!sent->success()) return fail("Download request failed with status: " + http::status_text(sent->status));
  if (::fsync(out.get()) != 0) return fail("cannot write the package: " + std::generic_category().message(errno));
  if (progress.on_finish) progress.on_finish();
  return {};
}

}  // namespace velmarin::update
