// Embedding speed and memory on a model of the real architecture's size
// (12 layers, hidden 768, 12 heads, vocabulary 30,522, random weights).
// The model (about 450 MB) is made in a temporary folder when the
// benchmark starts and deleted when it ends.
//
//   build/bench/embed_bench/embed_bench [--benchmark_filter=...]
//
// Embed/<threads>/<optimisation level>/<tokens>: one text of exactly that
// many tokens (special tokens included) through one session with those
// options; FLOP/s = 2 x parameters x tokens per embedding.
// LoadModel: loading with the default options, and the peak resident
// memory of this process once the model is loaded and has run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "ai/embed/onnx_model.h"
#include "core/json.h"
#include "support/temporary_directory.h"

namespace {

using velmarin::ai::ModelFiles;
using velmarin::ai::OnnxEmbeddingModel;
using velmarin::ai::SessionSettings;

std::filesystem::path model_folder;
double parameters = 0;

ModelFiles files() { return {model_folder / "model.onnx", model_folder / "tokenizer.json"}; }

// "w01000 w01001 ...": every word is one token of the generated vocabulary.
std::string text_of_tokens(int tokens) {
  std::string text;
  for (int i = 0; i < tokens - 2; ++i) {
    char word[16];
    std::snprintf(word, sizeof word, "w%05d ", 1000 + i);
    text += word;
  }
  return text;
}

double peak_resident_megabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

OnnxEmbeddingModel& session_for(int threads, int level) {
  static std::map<std::pair<int, int>, std::unique_ptr<OnnxEmbeddingModel>> sessions;
  auto& slot = sessions[{threads, level}];
  if (!slot) {
    auto loaded = OnnxEmbeddingModel::load(files(), SessionSettings{threads, level});
    if (!loaded) {
      std::cerr << "cannot load the model: " << loaded.error() << "\n";
      // NOLINTNEXTLINE(concurrency-mt-unsafe): the benchmark gives up before its runs start threads.
      std::exit(1);
    }
    slot = std::make_unique<OnnxEmbeddingModel>(std::move(*loaded));
  }
  return *slot;
}

void LoadModel(benchmark::State& state) {
  for (auto _ : state) {
    auto loaded = OnnxEmbeddingModel::load(files());
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(loaded->embed(text_of_tokens(512)));
  }
  state.counters["peak_RSS_MB"] = peak_resident_megabytes();
}
BENCHMARK(LoadModel)->Iterations(1)->Unit(benchmark::kMillisecond);

void Embed(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const int level = static_cast<int>(state.range(1));
  const int tokens = static_cast<int>(state.range(2));
  OnnxEmbeddingModel& model = session_for(threads, level);
  const std::string text = text_of_tokens(tokens);
  if (model.tokenizer().encode(text, 512).ids.size() != static_cast<std::size_t>(tokens)) {
    state.SkipWithError("the text does not have the intended number of tokens");
    return;
  }
  for (auto _ : state) {
    auto vector = model.embed(text);
    if (!vector) {
      state.SkipWithError(vector.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(vector->data());
  }
  state.counters["FLOP/s"] =
      benchmark::Counter(2.0 * parameters * tokens, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Embed)
    ->ArgNames({"threads", "opt", "tokens"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 99}, {16, 128, 512}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

bool make_model(const std::filesystem::path& out) {
  const std::string command = std::string(VELMARIN_SYSTEM_PYTHON) + " " + VELMARIN_SOURCE_DIR +
                              "/tests/fixtures/make_models.py full " + out.string();
  std::cerr << "making the real-size model in " << out << "...\n";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream info(out / "nomic-embed-text-v1.5" / "model-info.json");
  auto parsed = velmarin::parse_json(std::string(std::istreambuf_iterator<char>(info), {}));
  if (!parsed) return false;
  parameters = (*parsed)["parameters"].get<double>();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const velmarin::testing::TemporaryDirectory dir;
  model_folder = dir.path() / "nomic-embed-text-v1.5";
  if (!make_model(dir.path())) return 1;
  std::cerr << "parameters: " << static_cast<long long>(parameters) << "\n";
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
