#include "ai/record_embedding.h"

namespace velmarin::ai {

std::string embedding_text(std::string_view title, const std::optional<std::string>& summary,
                           const std::optional<std::string>& content) {
  std::string text(title);
  text += ". ";
  text += summary.value_or("");
  text += ". ";
  text += content.value_or("");
  return text;
}

Result<Embedding> run_embedding(std::string_view title, const std::optional<std::string>& summary,
                                const std::optional<std::string>& content) {
  return embed_document(embedding_text(title, summary, content));
}

}  // namespace velmarin::ai
