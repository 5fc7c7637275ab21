#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/embed/embedder.h"
#include "ai/embed/local_embedder.h"

namespace velmarin::ai {
namespace {

TEST(ModelInput, PrefixesAndCutsAtACharacterBoundary) {
  const std::string ascii(10'000, 'x');
  const std::string document = model_input(kDocumentPrefix, ascii);
  EXPECT_EQ(document.size(), 8000u);
  EXPECT_EQ(document, "search_document: " + ascii.substr(0, 7983));
  EXPECT_EQ(model_input(kQueryPrefix, ascii), "search_query: " + ascii.substr(0, 7986));
  EXPECT_EQ(model_input(kDocumentPrefix, ""), "search_document: ");

  // Byte 8000 of the prefixed text falls inside a three-byte character: the
  // whole character stays out.
  const std::string before(7982, 'a');
  const std::string cut = model_input(kDocumentPrefix, before + "\xE2\x82\xAC" + "tail");
  EXPECT_EQ(cut, "search_document: " + before);
  EXPECT_EQ(cut.size(), 7999u);
}

TEST(LocalEmbedderBeforeLoading, FailsAtOnceWithTheFixedText) {
  LocalEmbedder embedder;
  EXPECT_EQ(embedder.state(), EmbedderState::not_started);
  for (const auto& result : {embedder.embed_document_sync("a note"), embedder.embed_query_sync("a question"),
                             embedder.embed_document_task("a note").get(), embedder.embed_query_task("q").get()}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kEmbedderNotInitialized);
  }
  EXPECT_EQ(embedder.state(), EmbedderState::not_started);
}

}  // namespace
}  // namespace velmarin::ai
