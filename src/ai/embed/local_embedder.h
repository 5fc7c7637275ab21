#pragma once
// The embedding model of one process: set once, then shared by every
// caller behind one lock. `embedder.h` gives the process-wide instance;
// tests make their own.

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "ai/embed/embedder.h"
#include "ai/embed/model_download.h"
#include "ai/embed/onnx_model.h"
#include "ai/embed/poison_mutex.h"
#include "core/task_pool.h"

namespace velmarin::ai {

struct EmbedderOptions {
  DownloadSettings download;
  SessionSettings session;
  // Called under the model's lock just before each model run.
  std::function<void()> on_model_run;
};

class LocalEmbedder {
 public:
  explicit LocalEmbedder(EmbedderOptions options = {});
  ~LocalEmbedder();
  LocalEmbedder(const LocalEmbedder&) = delete;
  LocalEmbedder& operator=(const LocalEmbedder&) = delete;

  Result<void> init(const std::filesystem::path& models_dir);
  // Marks a load as under way before its task gets a thread.
  void mark_loading();
  // Abandons the download of a load under way (the load then fails); for
  // quitting while the model is still coming.
  void stop_loading() { stop_.request_stop(); }

  Result<Embedding> embed_document_sync(std::string_view text);
  Result<Embedding> embed_query_sync(std::string_view text);
  std::future<Result<Embedding>> embed_document_task(std::string text);
  std::future<Result<Embedding>> embed_query_task(std::string text);

  EmbedderState state() const { return state_.load(std::memory_order_acquire); }

 private:
  struct Loaded {
    OnnxEmbeddingModel model;
    PoisonMutex lock;
  };

  Result<Embedding> embed(std::string_view prefix, std::string_view text);
  // An exception of the run becomes "Embed task panicked: ..." (pool tasks).
  Result<Embedding> embed_reporting_failure(std::string_view prefix, const std::string& text);
  std::future<Result<Embedding>> embed_task(std::string_view prefix, std::string text);
  void finish_loading(bool loaded);

  EmbedderOptions options_;
  std::stop_source stop_;
  std::atomic<EmbedderState> state_{EmbedderState::not_started};
  std::atomic<Loaded*> loaded_{nullptr};  // set once; read without a lock
  std::mutex install_mutex_;              // serialises the one write of loaded_
  std::unique_ptr<Loaded> owned_;         // guarded by install_mutex_
  int loads_running_ = 0;                 // guarded by install_mutex_
  // The `_task` embeddings run here, on a thread of their own: the model
  // takes one embedding at a time anyway, and a task of another pool that
  // waits for an embedding can never hold up the thread that computes it.
  // Last, so that it finishes its queue before the model goes.
  TaskPool embedding_thread_{1};
};

// The prefixed text cut to 8000 bytes at a character boundary.
std::string model_input(std::string_view prefix, std::string_view text);

}  // namespace velmarin::ai
