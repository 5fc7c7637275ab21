// The first start: the model files come from a fake hub on 127.0.0.1 and
// are checked before anything loads them; later starts read the cache.

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/embed/local_embedder.h"
#include "ai/embed/model_download.h"
#include "embed/embed_fixtures.h"
#include "embed/fake_hub.h"

namespace velmarin::ai {
namespace {

using testing::FakeHub;
using testing::Fault;
using velmarin::testing::TemporaryDirectory;
using namespace std::chrono_literals;

EmbedderOptions options_for(const std::string& hub_url, std::chrono::milliseconds stall = 60s) {
  EmbedderOptions options;
  options.download.hub_url = hub_url;
  options.download.stall_timeout = stall;
  return options;
}

std::vector<std::string> leftovers(const std::filesystem::path& models_dir) {
  std::vector<std::string> names;
  const auto folder = models_dir / "nomic-embed-text-v1.5";
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ModelDownload, FirstStartDownloadsChecksLoadsAndLaterStartsReadTheCache) {
  FakeHub hub;
  TemporaryDirectory models;
  LocalEmbedder first(options_for(hub.url()));
  ::testing::internal::CaptureStdout();
  auto loaded = first.init(models.path());
  const std::string console = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(first.state(), EmbedderState::ready);

  EXPECT_NE(console.find("[Embed] Initializing local embedding model (nomic-embed-text-v1.5)...\n"), std::string::npos)
      << console;
  const std::string total =
      format_download_progress({"model.onnx", hub.model_bytes().size(), hub.model_bytes().size(), true});
  EXPECT_NE(console.find("\r[Embed] Downloading model.onnx: 0.0 kB of 434.8 kB (0%)"), std::string::npos) << console;
  EXPECT_NE(console.find(total + "\n"), std::string::npos) << console;
  EXPECT_NE(total.find("(100%)"), std::string::npos);
  EXPECT_NE(console.find("\r[Embed] Downloading tokenizer.json: "), std::string::npos) << console;
  EXPECT_NE(console.find("[Embed] Local embedding model ready\n"), std::string::npos) << console;

  EXPECT_EQ(leftovers(models.path()), (std::vector<std::string>{"model.onnx", "tokenizer.json"}));
  const auto folder = models.path() / "nomic-embed-text-v1.5";
  EXPECT_EQ(testing::read_file(folder / "model.onnx"), hub.model_bytes());
  EXPECT_EQ(testing::read_file(folder / "tokenizer.json"), hub.tokenizer_bytes());
  auto vector = first.embed_document_sync("a first note");
  ASSERT_TRUE(vector) << vector.error();
  EXPECT_EQ(vector->size(), 768u);

  // A second start finds everything in the cache and never asks the hub.
  LocalEmbedder second(options_for(testing::kUnreachableHub));
  auto again = second.init(models.path());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(hub.requests("onnx/model.onnx"), 1);
  EXPECT_EQ(hub.requests("tokenizer.json"), 1);
  auto same = second.embed_document_sync("a first note");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, *vector);
}

TEST(ModelDownload, TwoLoadsAtOnceEachWriteTheirOwnFileAndBothLoadTheModel) {
  FakeHub hub;
  hub.set_fault("model.onnx", Fault::held);
  TemporaryDirectory models;
  std::mutex mutex;
  std::condition_variable changed;
  std::array<std::uint64_t, 2> model_received{};
  std::array<std::optional<Result<void>>, 2> loaded;
  std::vector<std::thread> loads;
  auto start_load = [&](std::size_t which) {
    EmbedderOptions options = options_for(hub.url());
    options.download.on_progress = [&, which](const DownloadProgress& progress) {
      if (progress.file != "model.onnx") return;
      std::lock_guard lock(mutex);
      model_received[which] = progress.received;
      changed.notify_all();
    };
    loads.emplace_back([&, which, options] {
      LocalEmbedder embedder(options);
      auto result = embedder.init(models.path());
      if (result) result = embedder.embed_document_sync("a note").ok() ? ok() : fail("the loaded model cannot embed");
      std::lock_guard lock(mutex);
      loaded[which] = result;
    });
  };
  // The first load holds half the model when the second begins writing it.
  auto holds_half = [&](std::size_t which) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return model_received[which] >= hub.model_bytes().size() / 2; });
  };
  start_load(0);
  const bool first_holds_half = holds_half(0);
  if (first_holds_half) start_load(1);
  const bool second_holds_half = first_holds_half && holds_half(1);
  hub.release_held();
  for (auto& load : loads) load.join();
  ASSERT_TRUE(first_holds_half);
  ASSERT_TRUE(second_holds_half);

  for (const auto& result : loaded) {
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result) << result->error();
  }
  const auto folder = models.path() / "nomic-embed-text-v1.5";
  EXPECT_EQ(testing::read_file(folder / "model.onnx"), hub.model_bytes());
  EXPECT_EQ(leftovers(models.path()), (std::vector<std::string>{"model.onnx", "tokenizer.json"}));
}

TEST(ModelDownload, ReportsProgressFromZeroToTheWholeFile) {
  FakeHub hub;
  TemporaryDirectory dir;
  std::vector<DownloadProgress> seen;
  DownloadSettings settings;
  settings.on_progress = [&](const DownloadProgress& p) { seen.push_back(p); };
  auto done = download_checked(hub.url() + "/nomic-ai/nomic-embed-text-v1.5/resolve/main/onnx/model.onnx",
                               dir.path() / "model.onnx", "model.onnx", settings);
  ASSERT_TRUE(done) << done.error();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().received, 0u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].received, seen[i - 1].received);
  EXPECT_TRUE(seen.back().done);
  EXPECT_EQ(seen.back().received, hub.model_bytes().size());
  EXPECT_EQ(seen.back().total, hub.model_bytes().size());
}

TEST(ModelDownload, AFileThatFailsACheckIsNeverKeptOrLoaded) {
  struct Case {
    const char* file;
    Fault fault;
    const char* error_part;
  };
  const std::vector<Case> cases = {
      {"tokenizer.json", Fault::corrupted, "checksum mismatch"},
      {"model.onnx", Fault::corrupted, "checksum mismatch"},
      {"model.onnx", Fault::truncated, "Failed to download model.onnx"},
      {"model.onnx", Fault::stalled, "timeout"},
      {"model.onnx", Fault::no_checksum, "no SHA-256"},
      {"tokenizer.json", Fault::no_checksum, "no SHA-256"},
      {"tokenizer.json", Fault::missing, "404 Not Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.error_part);
    FakeHub hub;
    hub.set_fault(c.file, c.fault);
    TemporaryDirectory models;
    LocalEmbedder embedder(options_for(hub.url(), 1s));
    ::testing::internal::CaptureStdout();
    auto loaded = embedder.init(models.path());
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with("Failed to init embedding model: Failed to download " + std::string(c.file) +
                                           " from " + hub.url()))
        << loaded.error();
    EXPECT_NE(loaded.error().find(c.error_part), std::string::npos) << loaded.error();
    EXPECT_EQ(embedder.state(), EmbedderState::failed);
    auto refused = embedder.embed_query_sync("anything");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kEmbedderNotInitialized);

    // Only files that passed their checks are left, under their own names.
    const auto kept = leftovers(models.path());
    EXPECT_EQ(std::count(kept.begin(), kept.end(), c.file), 0);
    for (const auto& name : kept) EXPECT_FALSE(name.ends_with(".download")) << name;

    // Once the hub behaves, the next start completes the cache.
    hub.set_fault(c.file, Fault::none);
    LocalEmbedder retry(options_for(hub.url()));
    ::testing::internal::CaptureStdout();
    auto recovered = retry.init(models.path());
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(recovered) << recovered.error();
    EXPECT_EQ(testing::read_file(models.path() / "nomic-embed-text-v1.5" / "model.onnx"), hub.model_bytes());
  }
}

TEST(ModelDownload, QuittingAbandonsADownloadThatWouldWaitForTheStallLimit) {
  FakeHub hub;
  hub.set_fault("model.onnx", Fault::stalled);
  TemporaryDirectory models;
  LocalEmbedder embedder(options_for(hub.url(), 600s));
  Result<void> loaded = ok();
  ::testing::internal::CaptureStdout();
  std::thread loader([&] { loaded = embedder.init(models.path()); });
  EXPECT_TRUE(velmarin::testing::eventually([&] { return hub.requests("model.onnx") > 0; }));
  embedder.stop_loading();
  loader.join();
  ::testing::internal::GetCapturedStdout();

  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().ends_with("the request was stopped")) << loaded.error();
  EXPECT_EQ(embedder.state(), EmbedderState::failed);
  EXPECT_EQ(leftovers(models.path()), (std::vector<std::string>{"tokenizer.json"}));
}

TEST(ModelDownload, RefusesPlainHttpToAnotherHost) {
  TemporaryDirectory models;
  DownloadSettings settings;
  settings.hub_url = "http://hub.example.invalid";
  auto files = ensure_model_files(models.path(), settings);
  ASSERT_FALSE(files);
  EXPECT_NE(files.error().find("refusing to download over plain http"), std::string::npos) << files.error();
}

TEST(ModelDownload, HubAddressComesFromTheEnvironmentWhenSet) {
  {
    const velmarin::testing::ScopedEnvironment unset({{"VELMARIN_MODEL_HUB_URL", std::nullopt}});
    EXPECT_EQ(model_hub_url(), "https://huggingface.co");
  }
  const velmarin::testing::ScopedEnvironment local({{"VELMARIN_MODEL_HUB_URL", "http://127.0.0.1:1234"}});
  EXPECT_EQ(model_hub_url(), "http://127.0.0.1:1234");
}

}  // namespace
}  // namespace velmarin::ai
