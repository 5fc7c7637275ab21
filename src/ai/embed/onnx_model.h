#pragma once
// One loaded embedding model: its tokenizer and one ONNX Runtime session,
// reused for every text.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/embed/tokenizer.h"
#include "core/result.h"

namespace velmarin::ai {

// How the session runs. The defaults were chosen by measurement
// (docs/performance.md, "Local embedding model"): full graph optimisation
// is never slower, and two threads beat four and eight on a desktop that is
// busy with other work, which is where this background model runs.
struct SessionSettings {
  int intra_op_threads = 2;
  // 0 none, 1 basic, 2 extended, 99 all.
  int graph_optimization_level = 99;
};

struct ModelFiles {
  std::filesystem::path model;      // model.onnx
  std::filesystem::path tokenizer;  // tokenizer.json
};

class OnnxEmbeddingModel {
 public:
  static Result<OnnxEmbeddingModel> load(const ModelFiles& files, const SessionSettings& settings = {});

  OnnxEmbeddingModel(OnnxEmbeddingModel&&) noexcept;
  OnnxEmbeddingModel& operator=(OnnxEmbeddingModel&&) noexcept;
  ~OnnxEmbeddingModel();

  // The text's embedding: tokens (at most 512), one model run, mean pooling
  // over the attention mask, unit length. Errors are the runtime's texts;
  // an empty vector means the model gave no vector.
  Result<std::vector<double>> embed(std::string_view text) const;

  const Tokenizer& tokenizer() const;

 private:
  struct Session;
  explicit OnnxEmbeddingModel(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace velmarin::ai
