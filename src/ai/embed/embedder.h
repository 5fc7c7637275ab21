#pragma once
// The process-wide local embedding model ("nomic-embed-text-v1.5" on ONNX
// Runtime) and the one similarity measure of the system.
//
// Life of the model: `start_local_embedder_loading` (or a direct call of
// `init_local_embedder`) downloads the model files into
// `<models dir>/nomic-embed-text-v1.5/` when they are missing and loads
// them; once loaded the model serves the whole process until it ends. Every
// embedding holds the model's lock for the whole run, so the embeddings of
// the process run one after another.
//
// Readiness: only `EmbedderState::loading` means "wait, it is coming";
// `not_started` and `failed` mean the model is unavailable for this run.
//
// Test model: the build makes a tiny model with the real file layout in
// `${VELMARIN_BUILD_DIR}/test-models/nomic-embed-text-v1.5/` (target
// `velmarin-test-models`; test executables that need it depend on it).
// Copy that folder into `<models dir>/` (or pass
// `${VELMARIN_BUILD_DIR}/test-models` as the models dir) and
// `init_local_embedder` loads it without the network; it yields real
// 768-value vectors, though their meaning is random.

#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velmarin::ai {

using Embedding = std::vector<double>;

inline constexpr std::string_view kEmbeddingModelName = "nomic-embed-text-v1.5";
inline constexpr std::size_t kEmbeddingDimensions = 768;
inline constexpr std::size_t kMaxEmbeddingTokens = 512;
inline constexpr std::size_t kMaxEmbeddingInputBytes = 8000;
inline constexpr std::string_view kDocumentPrefix = "search_document: ";
inline constexpr std::string_view kQueryPrefix = "search_query: ";

// The error texts callers recognise.
inline constexpr std::string_view kEmbedderNotInitialized =
    "Local embedder not initialized yet (model still downloading?)";
inline constexpr std::string_view kEmbedderAlreadyInitialized = "Embedder already initialized";

enum class EmbedderState { not_started, loading, ready, failed };

// The state of the process-wide model; a lock-free read.
EmbedderState embedder_state();
// True once the process-wide model is loaded.
inline bool is_embedder_ready() { return embedder_state() == EmbedderState::ready; }

// Downloads the model into `models_dir` when needed and loads it as the
// process-wide model. Blocking (minutes on a first start). Errors:
// "Failed to init embedding model: ..." or "Embedder already initialized".
Result<void> init_local_embedder(const std::filesystem::path& models_dir);

// What the program does at start-up: creates `models_dir` and runs
// `init_local_embedder` on the shared pool without waiting. A failure is
// written to standard error as "[Init] Failed to init embedding model: ...".
// The state is `loading` from the moment this returns.
void start_local_embedder_loading(const std::filesystem::path& models_dir);

// What the program does when it quits: a download under way is abandoned
// (and its partial file removed) so the process does not wait for it.
void stop_local_embedder_loading();

// Blocking embeddings of `text` with the document or query prefix; the
// prefixed text is cut to 8000 bytes at a character boundary. 768 values,
// L2-normalised.
Result<Embedding> embed_document_sync(std::string_view text);
Result<Embedding> embed_query_sync(std::string_view text);

// The same, run on the model's own embedding thread, one after another (so
// that no caller on any pool ever waits for work queued behind itself). A
// task that throws gives
// "Embed task panicked: ...". The `_task` forms hand back the future so a
// caller can wait with a time limit (the task goes on when dropped).
std::future<Result<Embedding>> embed_document_task(std::string text);
std::future<Result<Embedding>> embed_query_task(std::string text);
Result<Embedding> embed_document(std::string_view text);
Result<Embedding> embed_query(std::string_view text);

}  // namespace velmarin::ai
