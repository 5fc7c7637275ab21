// The embedder's life: its four readiness states, one model for every
// caller, one run at a time, and the texts callers rely on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ai/embed/embedder.h"
#include "ai/embed/local_embedder.h"
#include "core/similarity.h"
#include "embed/embed_fixtures.h"
#include "embed/fake_hub.h"

namespace velmarin::ai {
namespace {

using namespace std::chrono_literals;
using velmarin::testing::eventually;
using velmarin::testing::ScopedEnvironment;
using velmarin::testing::TemporaryDirectory;

EmbedderOptions offline_options() {
  EmbedderOptions options;
  options.download.hub_url = testing::kUnreachableHub;
  return options;
}

TEST(EmbedderReadiness, GoesThroughLoadingToFailedOrReady) {
  // Loading: the hub stalls half-way through the model file.
  TemporaryDirectory models;
  auto hub = std::make_unique<testing::FakeHub>();
  hub->set_fault("model.onnx", testing::Fault::stalled);
  EmbedderOptions options;
  options.download.hub_url = hub->url();
  LocalEmbedder stalled(options);
  EXPECT_EQ(stalled.state(), EmbedderState::not_started);
  Result<void> outcome = ok();
  std::thread loader([&] { outcome = stalled.init(models.path()); });
  EXPECT_TRUE(eventually([&] { return stalled.state() == EmbedderState::loading; }));
  EXPECT_TRUE(eventually([&] { return hub->requests("model.onnx") == 1; }));
  EXPECT_EQ(stalled.state(), EmbedderState::loading);
  auto while_loading = stalled.embed_document_sync("early");
  ASSERT_FALSE(while_loading);
  EXPECT_EQ(while_loading.error(), kEmbedderNotInitialized);

  // Failed: the hub goes away mid-file.
  hub.reset();
  loader.join();
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("Failed to init embedding model: ")) << outcome.error();
  EXPECT_EQ(stalled.state(), EmbedderState::failed);

  // Ready: the model is in the cache.
  testing::install_tiny_model(models.path());
  LocalEmbedder ready(offline_options());
  ready.mark_loading();
  EXPECT_EQ(ready.state(), EmbedderState::loading);
  ASSERT_TRUE(ready.init(models.path()));
  EXPECT_EQ(ready.state(), EmbedderState::ready);
}

TEST(LocalEmbedder, EmbedsWithThePrefixesAndKeepsTheFirstModel) {
  TemporaryDirectory models;
  testing::install_tiny_model(models.path());
  LocalEmbedder embedder(offline_options());
  ASSERT_TRUE(embedder.init(models.path()));

  auto document = embedder.embed_document_sync("hello world");
  auto query = embedder.embed_query_sync("hello world");
  auto empty = embedder.embed_document_sync("");
  auto from_task = embedder.embed_document_task("hello world").get();
  for (const auto* result : {&document, &query, &empty, &from_task}) {
    ASSERT_TRUE(*result) << result->error();
    EXPECT_EQ((*result)->size(), 768u);
    EXPECT_NEAR(cosine_similarity(**result, **result), 1.0, 1e-9);
  }
  EXPECT_EQ(*from_task, *document);
  EXPECT_NE(*document, *query);  // the prefixes differ, so do the vectors
  EXPECT_NE(*document, *empty);

  // The model sees the prefixed text cut to 8000 bytes: what lies beyond
  // changes nothing.
  const std::string long_text(10'000, 'a');
  auto cut = embedder.embed_document_sync(long_text);
  auto longer = embedder.embed_document_sync(long_text + " different tail");
  ASSERT_TRUE(cut && longer);
  EXPECT_EQ(*cut, *longer);

  auto second = embedder.init(models.path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Embedder already initialized");
  EXPECT_EQ(embedder.state(), EmbedderState::ready);
  auto still = embedder.embed_document_sync("hello world");
  ASSERT_TRUE(still);
  EXPECT_EQ(*still, *document);
}

TEST(LocalEmbedder, RunsConcurrentCallersOneAtATime) {
  TemporaryDirectory models;
  testing::install_tiny_model(models.path());
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  std::atomic<int> runs{0};
  EmbedderOptions options = offline_options();
  options.on_model_run = [&] {
    const int now = ++inside;
    most_inside = std::max(most_inside.load(), now);
    std::this_thread::sleep_for(2ms);
    ++runs;
    --inside;
  };
  LocalEmbedder embedder(options);
  ASSERT_TRUE(embedder.init(models.path()));

  std::vector<std::thread> callers;
  std::vector<std::vector<Result<Embedding>>> results(8);
  for (int t = 0; t < 8; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        results[t].push_back(t % 2 ? embedder.embed_query_sync("same text")
                                   : embedder.embed_query_task("same text").get());
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(runs, 32);
  EXPECT_EQ(most_inside, 1);
  const auto reference = embedder.embed_query_sync("same text");
  for (const auto& per_thread : results) {
    for (const auto& result : per_thread) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, *reference);
    }
  }
}

TEST(LocalEmbedder, AFailedRunPoisonsTheLockForLaterCallers) {
  TemporaryDirectory models;
  testing::install_tiny_model(models.path());
  std::atomic<bool> fail_next{true};
  EmbedderOptions options = offline_options();
  options.on_model_run = [&] {
    if (fail_next.exchange(false)) throw std::runtime_error("out of memory in the model run");
  };
  LocalEmbedder embedder(options);
  ASSERT_TRUE(embedder.init(models.path()));

  auto panicked = embedder.embed_document_task("boom").get();
  ASSERT_FALSE(panicked);
  EXPECT_EQ(panicked.error(), "Embed task panicked: out of memory in the model run");

  for (const auto& later : {embedder.embed_document_sync("after"), embedder.embed_query_task("after").get()}) {
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "Embedder lock poisoned: poisoned lock: another task failed inside");
  }
}

TEST(PoisonMutex, OnlyAnExceptionWhileHeldPoisonsIt) {
  PoisonMutex mutex;
  {
    auto guard = mutex.lock();
    ASSERT_TRUE(guard);
  }
  EXPECT_FALSE(mutex.poisoned());
  try {
    auto guard = mutex.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {}
  EXPECT_TRUE(mutex.poisoned());
  auto refused = mutex.lock();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kPoisonedLockText);
}

// The process-wide embedder as the program starts it: loading on the pool,
// then serving every caller. The one test of the process-wide instance.
TEST(ProcessWideEmbedder, StartsLoadingAndServesEveryCaller) {
  TemporaryDirectory models;
  testing::install_tiny_model(models.path());
  const ScopedEnvironment offline({{"VELMARIN_MODEL_HUB_URL", testing::kUnreachableHub}});
  EXPECT_EQ(embedder_state(), EmbedderState::not_started);
  auto early = embed_document("too early");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), kEmbedderNotInitialized);

  start_local_embedder_loading(models.path());
  EXPECT_NE(embedder_state(), EmbedderState::not_started);
  ASSERT_TRUE(eventually([] { return embedder_state() != EmbedderState::loading; }));
  ASSERT_EQ(embedder_state(), EmbedderState::ready);
  EXPECT_TRUE(is_embedder_ready());

  auto document = embed_document("a note");
  auto query = embed_query("a note");
  ASSERT_TRUE(document && query);
  EXPECT_EQ(*document, *embed_document_sync("a note"));
  EXPECT_EQ(*query, *embed_query_sync("a note"));
  auto timed = embed_query_task("a note");
  ASSERT_EQ(timed.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(*timed.get(), *query);

  auto again = init_local_embedder(models.path());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), kEmbedderAlreadyInitialized);
}

TEST(ProcessWideEmbedderDeathTest, AFailedStartIsReportedAndTheProgramRunsOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TemporaryDirectory models;
  EXPECT_EXIT(
      {
        const ScopedEnvironment offline({{"VELMARIN_MODEL_HUB_URL", testing::kUnreachableHub}});
        start_local_embedder_loading(models.path() / "models");
        static_cast<void>(eventually([] { return embedder_state() != EmbedderState::loading; }));
        const bool failed = embedder_state() == EmbedderState::failed;
        std::fflush(stderr);
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the death test's child ends here, as it is meant to.
        std::exit(failed && std::filesystem::is_directory(models.path() / "models") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      ::testing::AllOf(::testing::HasSubstr("[Init] Failed to init embedding model: Failed to init embedding model: "
                                            "Failed to download tokenizer.json from http://127.0.0.1:9/"),
                       ::testing::HasSubstr("Connection refused")));
}

}  // namespace
}  // namespace velmarin::ai
