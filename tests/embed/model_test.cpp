// The model path end to end on the tiny model: tokens, one ONNX Runtime
// session, pooling over the attention mask and normalisation, compared
// with a direct numpy computation of the same network.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ai/embed/local_embedder.h"
#include "ai/embed/onnx_model.h"
#include "ai/embed/pooling.h"
#include "core/json.h"
#include "embed/embed_fixtures.h"

namespace velmarin::ai {
namespace {

using velmarin::testing::TemporaryDirectory;

// The numpy embedding of each encoding, from the model file's own weights.
std::vector<std::vector<double>> numpy_embeddings(const std::filesystem::path& model, int heads,
                                                  const std::vector<Encoding>& encodings, bool with_types) {
  TemporaryDirectory dir;
  Json cases = Json::array();
  for (const Encoding& e : encodings) {
    cases.push_back(
        {{"ids", e.ids}, {"type_ids", with_types ? Json(e.type_ids) : Json(nullptr)}, {"mask", e.attention_mask}});
  }
  const auto input = dir.path() / "cases.json";
  std::ofstream(input) << cases.dump();
  const auto finished = velmarin::testing::run_program(
      {"/usr/bin/python3", (testing::source_dir() / "tests/fixtures/reference_embedding.py").string(), model.string(),
       std::to_string(heads), input.string()},
      {});
  auto parsed = parse_json(finished.out);
  EXPECT_TRUE(parsed) << finished.out << finished.err;
  return parsed ? parsed->get<std::vector<std::vector<double>>>() : std::vector<std::vector<double>>{};
}

TEST(OnnxEmbeddingModel, PoolsAndNormalisesLikeNumpy) {
  struct Variant {
    std::filesystem::path folder;
    int heads;
    bool with_types;
  };
  const std::vector<Variant> variants = {
      {testing::tiny_model_folder(), 4, true},
      {testing::test_models_dir() / "without-token-types" / "nomic-embed-text-v1.5", 4, false},
  };
  std::string long_text;
  for (int i = 0; i < 700; ++i) long_text += "memory note ";
  const std::vector<std::string> texts = {"search_document: ", "search_query: hello world",
                                          "search_document: Un-affable PLAYING, naïve café!",
                                          "search_document: 中文 日本ー", "search_document: " + long_text};

  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.folder.string());
    auto model = OnnxEmbeddingModel::load({variant.folder / "model.onnx", variant.folder / "tokenizer.json"});
    ASSERT_TRUE(model) << model.error();
    std::vector<Encoding> encodings;
    for (const auto& text : texts) encodings.push_back(model->tokenizer().encode(text, kMaxEmbeddingTokens));
    EXPECT_EQ(encodings.back().ids.size(), 512u);
    const auto expected = numpy_embeddings(variant.folder / "model.onnx", variant.heads, encodings, variant.with_types);
    ASSERT_EQ(expected.size(), texts.size());

    for (std::size_t i = 0; i < texts.size(); ++i) {
      auto vector = model->embed(texts[i]);
      ASSERT_TRUE(vector) << vector.error();
      ASSERT_EQ(vector->size(), kEmbeddingDimensions);
      double norm = 0;
      for (std::size_t d = 0; d < vector->size(); ++d) {
        EXPECT_NEAR((*vector)[d], expected[i][d], 2e-5) << "text " << i << " value " << d;
        EXPECT_EQ((*vector)[d], static_cast<double>(static_cast<float>((*vector)[d])));
        norm += (*vector)[d] * (*vector)[d];
      }
      EXPECT_NEAR(norm, 1.0, 1e-6);
    }
  }
}

TEST(MeanPooling, CountsOnlyMaskedTokensAndKeepsZeroVectors) {
  // Two tokens of two values; the second is masked out.
  const std::vector<float> hidden = {3, 4, 100, -100};
  auto pooled = mean_pool_normalized(hidden, 2, std::vector<std::int64_t>{1, 0});
  EXPECT_DOUBLE_EQ(pooled[0], static_cast<double>(0.6f));
  EXPECT_DOUBLE_EQ(pooled[1], static_cast<double>(0.8f));

  const std::vector<float> opposite = {1, 2, -1, -2};
  EXPECT_EQ(mean_pool_normalized(opposite, 2, std::vector<std::int64_t>{1, 1}), (std::vector<double>{0, 0}));
  EXPECT_EQ(mean_pool_normalized(opposite, 2, std::vector<std::int64_t>{0, 0}), (std::vector<double>{0, 0}));
}

TEST(OnnxEmbeddingModel, RefusesFilesItCannotUse) {
  TemporaryDirectory dir;
  const auto folder = testing::tiny_model_folder();
  std::ofstream(dir.path() / "garbage.onnx") << "not a model";
  std::ofstream(dir.path() / "bad-tokenizer.json") << R"({"normalizer": {"type": "NFC"}})";

  auto not_a_model = OnnxEmbeddingModel::load({dir.path() / "garbage.onnx", folder / "tokenizer.json"});
  ASSERT_FALSE(not_a_model);
  EXPECT_FALSE(not_a_model.error().empty());

  auto bad_tokenizer = OnnxEmbeddingModel::load({folder / "model.onnx", dir.path() / "bad-tokenizer.json"});
  ASSERT_FALSE(bad_tokenizer);
  EXPECT_NE(bad_tokenizer.error().find("BertNormalizer"), std::string::npos) << bad_tokenizer.error();

  auto missing = OnnxEmbeddingModel::load({dir.path() / "absent.onnx", folder / "tokenizer.json"});
  ASSERT_FALSE(missing);
}

// The runtime's own usage reports stay off: it keeps no device id or event
// store in the user's cache folder (the first thing it does when they are
// on, before it sends them to its maker's collector). The runtime is set up
// once per process, and each test runs in a process of its own, so this
// load is the one that sets it up.
TEST(OnnxEmbeddingModel, TheRuntimeKeepsAndSendsNoUsageReports) {
  TemporaryDirectory home;
  const velmarin::testing::ScopedEnvironment own_home(
      {{"HOME", home.path().string()}, {"XDG_CACHE_HOME", std::nullopt}});
  const auto folder = testing::tiny_model_folder();
  auto model = OnnxEmbeddingModel::load({folder / "model.onnx", folder / "tokenizer.json"});
  ASSERT_TRUE(model) << model.error();
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".cache")) << "the runtime wrote into the cache folder";
}

}  // namespace
}  // namespace velmarin::ai
