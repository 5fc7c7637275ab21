#pragma once
// The text that stands for a record in its embedding.

#include <optional>
#include <string>
#include <string_view>

#include "ai/embed/embedder.h"
#include "core/result.h"

namespace velmarin::ai {

// "<title>. <summary>. <content>" (absent parts as empty text), embedded as
// a document; the embedder's result or error is passed through.
std::string embedding_text(std::string_view title, const std::optional<std::string>& summary,
                           const std::optional<std::string>& content);
Result<Embedding> run_embedding(std::string_view title, const std::optional<std::string>& summary,
                                const std::optional<std::string>& content);

}  // namespace velmarin::ai
