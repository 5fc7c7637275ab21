#include "ai/embed/embedder.h"

#include "ai/embed/local_embedder.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/task_pool.h"

namespace velmarin::ai {
namespace {

// The process-wide model. Never destroyed: a pool thread may still be
// embedding while the process exits.
LocalEmbedder& local_embedder() {
  static LocalEmbedder* instance = new LocalEmbedder();
  return *instance;
}

}  // namespace

EmbedderState embedder_state() { return local_embedder().state(); }

Result<void> init_local_embedder(const std::filesystem::path& models_dir) { return local_embedder().init(models_dir); }

void start_local_embedder_loading(const std::filesystem::path& models_dir) {
  // A directory that cannot be made shows up as the load's own failure.
  (void)ensure_private_directory(models_dir);
  local_embedder().mark_loading();
  shared_pool().post([models_dir] {
    if (auto loaded = init_local_embedder(models_dir); !loaded) {
      log_error("Init", "Failed to init embedding model: " + loaded.error());
    }
  });
}

void stop_local_embedder_loading() { local_embedder().stop_loading(); }

Result<Embedding> embed_document_sync(std::string_view text) { return local_embedder().embed_document_sync(text); }
Result<Embedding> embed_query_sync(std::string_view text) { return local_embedder().embed_query_sync(text); }

std::future<Result<Embedding>> embed_document_task(std::string text) {
  return local_embedder().embed_document_task(std::move(text));
}
std::future<Result<Embedding>> embed_query_task(std::string text) {
  return local_embedder().embed_query_task(std::move(text));
}

Result<Embedding> embed_document(std::string_view text) { return embed_document_task(std::string(text)).get(); }
Result<Embedding> embed_query(std::string_view text) { return embed_query_task(std::string(text)).get(); }

}  // namespace velmarin::ai
