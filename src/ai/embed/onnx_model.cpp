#include "ai/embed/onnx_model.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "ai/embed/embedder.h"
#include "ai/embed/pooling.h"

namespace velmarin::ai {
namespace {

constexpr const char* kOutputName = "last_hidden_state";
constexpr std::array<std::string_view, 3> kKnownInputs = {"input_ids", "attention_mask", "token_type_ids"};

// The ONNX Runtime we ship reports its use to its maker: it keeps a device
// id and an event store under ~/.cache/Microsoft and uploads them to a
// collector on the internet. Nothing may leave the machine unasked, so its
// reports are switched off. The runtime reads the switch from the
// environment only, when its environment is made; it is set here, during
// static initialisation, while the process still has one thread and no
// other code reads the environment.
// NOLINTNEXTLINE(concurrency-mt-unsafe): static initialisation runs before any thread starts.
[[maybe_unused]] const bool runtime_reports_off = ::setenv("ORT_DISABLE_TELEMETRY", "1", 1) == 0;

// One runtime environment for the process; never torn down, so no session
// outlives it however the process ends.
Ort::Env& runtime_environment() {
  static Ort::Env* environment = new Ort::Env(ORT_LOGGING_LEVEL_WARNING, "velmarin");
  return *environment;
}

GraphOptimizationLevel optimization_level(int level) {
  switch (level) {
    case 0: return ORT_DISABLE_ALL;
    case 1: return ORT_ENABLE_BASIC;
    case 2: return ORT_ENABLE_EXTENDED;
    default: return ORT_ENABLE_ALL;
  }
}

}  // namespace

struct OnnxEmbeddingModel::Session {
  Tokenizer tokenizer;
  std::unique_ptr<Ort::Session> session;
  std::vector<std::string> input_names;  // in the graph's order
};

OnnxEmbeddingModel::OnnxEmbeddingModel(std::unique_ptr<Session> session) : session_(std::move(session)) {}
OnnxEmbeddingModel::OnnxEmbeddingModel(OnnxEmbeddingModel&&) noexcept = default;
OnnxEmbeddingModel& OnnxEmbeddingModel::operator=(OnnxEmbeddingModel&&) noexcept = default;
OnnxEmbeddingModel::~OnnxEmbeddingModel() = default;

const Tokenizer& OnnxEmbeddingModel::tokenizer() const { return session_->tokenizer; }

Result<OnnxEmbeddingModel> OnnxEmbeddingModel::load(const ModelFiles& files, const SessionSettings& settings) {
  auto tokenizer = Tokenizer::from_file(files.tokenizer);
  if (!tokenizer) return tokenizer.take_error();

  auto loaded = std::make_unique<Session>(Session{std::move(*tokenizer), nullptr, {}});
  try {
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(settings.intra_op_threads);
    options.SetInterOpNumThreads(1);
    options.SetGraphOptimizationLevel(optimization_level(settings.graph_optimization_level));
    loaded->session = std::make_unique<Ort::Session>(runtime_environment(), files.model.c_str(), options);

    Ort::AllocatorWithDefaultOptions allocator;
    for (std::size_t i = 0; i < loaded->session->GetInputCount(); ++i) {
      std::string name = loaded->session->GetInputNameAllocated(i, allocator).get();
      if (std::find(kKnownInputs.begin(), kKnownInputs.end(), name) == kKnownInputs.end()) {
        return fail("the model asks for an unknown input " + name);
      }
      const auto type = loaded->session->GetInputTypeInfo(i).GetTensorTypeAndShapeInfo().GetElementType();
      if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64) {
        return fail("the model's input " + name + " is not a tensor of 64-bit integers");
      }
      loaded->input_names.push_back(std::move(name));
    }
    for (std::string_view required : {"input_ids", "attention_mask"}) {
      if (std::find(loaded->input_names.begin(), loaded->input_names.end(), required) == loaded->input_names.end()) {
        return fail("the model has no input " + std::string(required));
      }
    }

    bool has_output = false;
    for (std::size_t i = 0; i < loaded->session->GetOutputCount(); ++i) {
      if (loaded->session->GetOutputNameAllocated(i, allocator).get() != std::string_view(kOutputName)) continue;
      has_output = true;
      const auto shape = loaded->session->GetOutputTypeInfo(i).GetTensorTypeAndShapeInfo().GetShape();
      if (shape.size() != 3) return fail("the model's output last_hidden_state is not [batch, tokens, values]");
    }
    if (!has_output) return fail("the model has no output last_hidden_state");
  } catch (const Ort::Exception& error) {
    return fail(error.what());
  }
  return OnnxEmbeddingModel(std::move(loaded));
}

Result<std::vector<double>> OnnxEmbeddingModel::embed(std::string_view text) const {
  Encoding encoding = session_->tokenizer.encode(text, kMaxEmbeddingTokens);
  const auto tokens = static_cast<std::int64_t>(encoding.ids.size());
  const std::array<std::int64_t, 2> input_shape = {1, tokens};
  try {
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<Ort::Value> inputs;
    std::vector<const char*> names;
    for (const std::string& name : session_->input_names) {
      std::vector<std::int64_t>& data = name == "input_ids"        ? encoding.ids
                                        : name == "attention_mask" ? encoding.attention_mask
                                                                   : encoding.type_ids;
      inputs.push_back(Ort::Value::CreateTensor<std::int64_t>(memory, data.data(), data.size(), input_shape.data(),
                                                              input_shape.size()));
      names.push_back(name.c_str());
    }
    const char* output_names[] = {kOutputName};
    auto outputs =
        session_->session->Run(Ort::RunOptions{nullptr}, names.data(), inputs.data(), inputs.size(), output_names, 1);
    if (outputs.empty() || !outputs[0].IsTensor()) return std::vector<double>{};
    const auto info = outputs[0].GetTensorTypeAndShapeInfo();
    const auto shape = info.GetShape();
    if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || shape.size() != 3 || shape[0] != 1 ||
        shape[1] != tokens) {
      return fail("the model's output last_hidden_state has an unexpected type or shape");
    }
    const auto dimensions = static_cast<std::size_t>(shape[2]);
    if (dimensions == 0 || tokens == 0) return std::vector<double>{};
    const float* hidden = outputs[0].GetTensorData<float>();
    return mean_pool_normalized({hidden, static_cast<std::size_t>(tokens) * dimensions}, dimensions,
                                encoding.attention_mask);
  } catch (const Ort::Exception& error) {
    return fail(error.what());
  }
}

}  // namespace velmarin::ai
