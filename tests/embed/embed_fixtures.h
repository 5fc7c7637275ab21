#pragma once
// Shared pieces of the embedding tests: the tiny models the build makes,
// temporary folders, reference programs and a loopback port that nothing
// listens on.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/processes.h"
#include "support/scoped_environment.h"
#include "support/temporary_directory.h"

namespace velmarin::ai::testing {

inline std::filesystem::path build_dir() {
  const char* dir = std::getenv("VELMARIN_BUILD_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

// Folder holding nomic-embed-text-v1.5/ of the tiny test model.
inline std::filesystem::path test_models_dir() { return build_dir() / "test-models"; }
inline std::filesystem::path tiny_model_folder() { return test_models_dir() / "nomic-embed-text-v1.5"; }
inline std::filesystem::path source_dir() { return VELMARIN_SOURCE_DIR; }

// Copies the tiny model into `models_dir` as if it had been downloaded.
inline void install_tiny_model(const std::filesystem::path& models_dir) {
  const auto folder = models_dir / "nomic-embed-text-v1.5";
  std::filesystem::create_directories(folder);
  for (const char* name : {"model.onnx", "tokenizer.json"}) {
    std::filesystem::copy_file(tiny_model_folder() / name, folder / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// A hub address where nothing answers: a load that reaches for the network
// fails at once.
inline constexpr const char* kUnreachableHub = "http://127.0.0.1:9";

}  // namespace velmarin::ai::testing
