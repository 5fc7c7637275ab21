#pragma once
// The conversion of a meeting recording to the small WAV the transcription
// service takes: 16 kHz, one channel, 16-bit integer samples.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace velmarin::worker {

inline constexpr std::uint32_t kUploadSampleRate = 16000;

// Reads the WAV at `path` and returns the bytes of the upload WAV, built in
// memory. Integer samples of 8 and 16 bits and float samples of 32 bits are
// used (wider ones are skipped); channels are mixed by truncating integer
// averages; other rates are resampled by linear interpolation. The input is
// streamed, so only the output is held in memory. Prints the sizes before
// and after on the worker's log.
Result<std::string> downsample_wav(const std::filesystem::path& path);

// Megabytes with one decimal ("0.3"): bytes / 1048576.
std::string megabytes_text(std::uint64_t bytes);

}  // namespace velmarin::worker
