#include "ai/embed/local_embedder.h"

#include "core/log.h"
#include "core/unicode.h"

namespace velmarin::ai {

std::string model_input(std::string_view prefix, std::string_view text) {
  std::string input;
  input.reserve(prefix.size() + text.size());
  input.append(prefix);
  input.append(text);
  input.resize(unicode::cut_at_char_boundary(input, kMaxEmbeddingInputBytes).size());
  return input;
}

LocalEmbedder::LocalEmbedder(EmbedderOptions options) : options_(std::move(options)) {}
LocalEmbedder::~LocalEmbedder() = default;

void LocalEmbedder::mark_loading() {
  std::lock_guard lock(install_mutex_);
  if (!owned_) state_.store(EmbedderState::loading, std::memory_order_release);
}

void LocalEmbedder::finish_loading(bool loaded) {
  std::lock_guard lock(install_mutex_);
  --loads_running_;
  if (owned_) {
    state_.store(EmbedderState::ready, std::memory_order_release);
  } else if (loads_running_ == 0 && !loaded) {
    state_.store(EmbedderState::failed, std::memory_order_release);
  }
}

Result<void> LocalEmbedder::init(const std::filesystem::path& models_dir) {
  log_info("Embed", "Initializing local embedding model (" + std::string(kEmbeddingModelName) + ")...");
  {
    std::lock_guard lock(install_mutex_);
    ++loads_running_;
    if (owned_) {
      --loads_running_;
      return fail(std::string(kEmbedderAlreadyInitialized));
    }
    state_.store(EmbedderState::loading, std::memory_order_release);
  }

  // Whatever happens, the load ends ready or failed, never stuck loading.
  Result<void> outcome = ok();
  try {
    DownloadSettings download = options_.download;
    download.stop = stop_.get_token();
    auto files = ensure_model_files(models_dir, download);
    auto model =
        files ? OnnxEmbeddingModel::load(*files, options_.session) : Result<OnnxEmbeddingModel>(files.take_error());
    if (!model) {
      outcome = fail("Failed to init embedding model: " + model.error());
    } else {
      std::lock_guard lock(install_mutex_);
      if (owned_) {
        outcome = fail(std::string(kEmbedderAlreadyInitialized));
      } else {
        owned_.reset(new Loaded{std::move(*model), {}});
        loaded_.store(owned_.get(), std::memory_order_release);
      }
    }
  } catch (const std::exception& error) {
    outcome = fail("Failed to init embedding model: " + std::string(error.what()));
  }
  finish_loading(outcome.ok());
  if (outcome) log_info("Embed", "Local embedding model ready");
  return outcome;
}

Result<Embedding> LocalEmbedder::embed(std::string_view prefix, std::string_view text) {
  Loaded* loaded = loaded_.load(std::memory_order_acquire);
  if (!loaded) return fail(std::string(kEmbedderNotInitialized));
  auto guard = loaded->lock.lock();
  if (!guard) return fail("Embedder lock poisoned: " + guard.error());

  const std::string input = model_input(prefix, text);
  if (options_.on_model_run) options_.on_model_run();
  auto vector = loaded->model.embed(input);
  if (!vector) return fail("Local embedding failed: " + vector.error());
  if (vector->empty()) return fail("No embedding returned from local model");
  if (vector->size() != kEmbeddingDimensions) {
    return fail("Local embedding failed: the model gave " + std::to_string(vector->size()) + " values instead of " +
                std::to_string(kEmbeddingDimensions));
  }
  return std::move(*vector);
}

Result<Embedding> LocalEmbedder::embed_document_sync(std::string_view text) { return embed(kDocumentPrefix, text); }
Result<Embedding> LocalEmbedder::embed_query_sync(std::string_view text) { return embed(kQueryPrefix, text); }

Result<Embedding> LocalEmbedder::embed_reporting_failure(std::string_view prefix, const std::string& text) {
  try {
    return embed(prefix, text);
  } catch (const std::exception& error) {
    return fail("Embed task panicked: " + std::string(error.what()));
  } catch (...) {
    return fail("Embed task panicked: unknown exception");
  }
}

std::future<Result<Embedding>> LocalEmbedder::embed_task(std::string_view prefix, std::string text) {
  return embedding_thread_.submit(
      [this, prefix, text = std::move(text)] { return embed_reporting_failure(prefix, text); });
}

std::future<Result<Embedding>> LocalEmbedder::embed_document_task(std::string text) {
  return embed_task(kDocumentPrefix, std::move(text));
}
std::future<Result<Embedding>> LocalEmbedder::embed_query_task(std::string text) {
  return embed_task(kQueryPrefix, std::move(text));
}

}  // namespace velmarin::ai
