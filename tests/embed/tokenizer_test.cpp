// The tokenizer on the tiny model's tokenizer.json (the real file's
// structure, a small vocabulary), case by case and against the reference
// tokenizer from npm.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ai/embed/embedder.h"
#include "ai/embed/tokenizer.h"
#include "core/json.h"
#include "embed/embed_fixtures.h"

namespace velmarin::ai {
namespace {

using velmarin::testing::TemporaryDirectory;

const Tokenizer& tiny_tokenizer() {
  static const Tokenizer tokenizer = [] {
    auto loaded = Tokenizer::from_file(testing::tiny_model_folder() / "tokenizer.json");
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(*loaded);
  }();
  return tokenizer;
}

std::vector<std::string> tokens_of(std::string_view text) {
  return tiny_tokenizer().encode(text, kMaxEmbeddingTokens).tokens;
}

TEST(Tokenizer, SplitsNormalisesAndPiecesWords) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;  // without [CLS] and [SEP]
  };
  const std::vector<Case> cases = {
      {"prefix", "search_document: hello", {"search", "_", "document", ":", "hello"}},
      {"lower-case", "HeLLo WORLD", {"hello", "world"}},
      {"accents stripped", "Naïve Café", {"naive", "cafe"}},
      {"combining accent", "cafe\xCC\x81", {"cafe"}},
      {"dotted capital I keeps its dot", "\xC4\xB0stanbul", {"istanbul"}},
      {"final sigma lower-cased alone", "\xCE\xA3\xCE\xA3", {"[UNK]"}},
      {"CJK characters split", "\xE4\xB8\xAD\xE6\x96\x87\xE6\x97\xA5", {"中", "文", "日"}},
      // Beyond the Basic Multilingual Plane too (the reference tokenizer
      // from npm misses these, so they are checked here).
      {"CJK extension characters split", "x\U00020000\U0002A700y", {"x", "[UNK]", "[UNK]", "y"}},
      {"kana is not split", "\xE3\x83\xBC\xE3\x83\xBC", {"[UNK]"}},
      {"every punctuation is its own word", "un-affable!?", {"un", "-", "a", "##f", "##f", "##able", "!", "?"}},
      {"continuation after a whole-word piece", "unaffable", {"un", "##aff", "##able"}},
      {"ASCII symbols count as punctuation", "a$b+c", {"a", "$", "b", "+", "c"}},
      {"Unicode punctuation",
       "\xC2\xBFhe\xE2\x80\x94"
       "he\xC2\xBB",
       {"¿", "he", "—", "he", "»"}},
      {"continuation pieces", "playing plays", {"play", "##ing", "play", "##s"}},
      {"greedy longest match", "hell", {"he", "##ll"}},
      {"a word with an unknown piece is one unknown", "hello\xE2\x82\xAC", {"[UNK]"}},
      {"white space of every kind",
       "a\tb\nc\xC2\xA0"
       "d\xE3\x80\x80"
       "e",
       {"a", "b", "c", "d", "e"}},
      {"control and format characters dropped", "he\x07ll\xE2\x80\x8Bo", {"hello"}},
      {"replacement character dropped", "he\xEF\xBF\xBDllo", {"hello"}},
      {"invalid UTF-8 is dropped as replacement", "he\xFFllo", {"hello"}},
      {"special token in the text", "note [MASK] note", {"note", "[MASK]", "note"}},
      {"special tokens match only exactly", "[mask]", {"[", "m", "##a", "##s", "##k", "]"}},
      {"empty", "", {}},
      {"only white space", " \t\n ", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = {"[CLS]"};
    expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
    expected.push_back("[SEP]");
    EXPECT_EQ(tokens_of(c.text), expected) << c.name;
  }
}

TEST(Tokenizer, ReplacesOverLongWordsWithTheUnknownToken) {
  const std::string hundred(100, 'a');
  const auto at_limit = tokens_of(hundred);
  EXPECT_EQ(at_limit.size(), 102u);  // "a" and 99 "##a" pieces
  EXPECT_EQ(at_limit[1], "a");
  EXPECT_EQ(tokens_of(hundred + "a"), (std::vector<std::string>{"[CLS]", "[UNK]", "[SEP]"}));
}

TEST(Tokenizer, TruncatesToTheLimitKeepingTheSpecialTokens) {
  std::string words;
  for (int i = 0; i < 600; ++i) words += "note ";
  for (std::size_t limit : {512u, 16u, 3u}) {
    const Encoding e = tiny_tokenizer().encode(words, limit);
    ASSERT_EQ(e.ids.size(), limit);
    EXPECT_EQ(e.tokens.front(), "[CLS]");
    EXPECT_EQ(e.tokens.back(), "[SEP]");
    EXPECT_EQ(e.tokens[limit - 2], limit > 2 ? "note" : "[CLS]");
    EXPECT_EQ(e.attention_mask, std::vector<std::int64_t>(limit, 1));
    EXPECT_EQ(e.type_ids, std::vector<std::int64_t>(limit, 0));
  }
  // 510 words fill the limit exactly; the 511th is the first one cut.
  std::string exact;
  for (int i = 0; i < 510; ++i) exact += "note ";
  EXPECT_EQ(tiny_tokenizer().encode(exact, 512).ids.size(), 512u);
  EXPECT_EQ(tiny_tokenizer().encode(exact + "hello", 512).tokens[510], "note");
}

TEST(Tokenizer, RefusesFilesOfAnotherKind) {
  std::ifstream in(testing::tiny_model_folder() / "tokenizer.json");
  const Json good = Json::parse(in);
  struct Case {
    const char* name;
    Json::json_pointer pointer;
    Json value;
    const char* error_part;
  };
  const std::vector<Case> cases = {
      {"normalizer", Json::json_pointer("/normalizer/type"), "NFC", "BertNormalizer"},
      {"pre-tokenizer", Json::json_pointer("/pre_tokenizer/type"), "Whitespace", "BertPreTokenizer"},
      {"model", Json::json_pointer("/model/type"), "BPE", "WordPiece"},
      {"unknown token", Json::json_pointer("/model/unk_token"), "[NOPE]", "[NOPE]"},
      {"post-processor", Json::json_pointer("/post_processor/type"), "ByteLevel", "TemplateProcessing"},
      {"template token", Json::json_pointer("/post_processor/single/0/SpecialToken/id"), "[BOS]", "[BOS]"},
      {"field of the wrong type", Json::json_pointer("/model/unk_token"), 5, "tokenizer.json: "},
      {"vocabulary entry of the wrong type", Json::json_pointer("/model/vocab/hello"), "7", "hello"},
  };
  for (const Case& c : cases) {
    Json broken = good;
    broken[c.pointer] = c.value;
    auto loaded = Tokenizer::from_json(broken.dump());
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_NE(loaded.error().find(c.error_part), std::string::npos) << c.name << ": " << loaded.error();
  }
  EXPECT_FALSE(Tokenizer::from_json("{not json"));
}

// The same strings through the reference tokenizer (npm, run by Node).
std::vector<std::vector<std::int64_t>> reference_ids(const std::vector<std::string>& strings) {
  TemporaryDirectory dir;
  const auto strings_file = dir.path() / "strings.json";
  std::ofstream(strings_file) << Json(strings).dump();
  const auto finished = velmarin::testing::run_program(
      {"node", (testing::source_dir() / "tests/embed/reference_tokenize.mjs").string(),
       (testing::tiny_model_folder() / "tokenizer.json").string(), strings_file.string()},
      {});
  auto parsed = parse_json(finished.out);
  EXPECT_TRUE(parsed) << finished.out << finished.err;
  return parsed ? parsed->get<std::vector<std::vector<std::int64_t>>>() : std::vector<std::vector<std::int64_t>>{};
}

TEST(Tokenizer, AgreesWithTheReferenceTokenizerOnAwkwardText) {
  const std::vector<std::string> corpus = {
      "search_document: Hello, World!",
      "search_query: naïve café déjà vu",
      "ÀÉÎÕÜ àéîõü ÇçÑñ ÅåØøÆæ",
      "Straße GROSS ß ẞ",
      "İstanbul ıi IJ ĳ",
      "ΣΊΣΥΦΟΣ σοφός ς",
      "中文字符 日本語のテキスト 한국어 텍스트",
      "mixed中文and英文text",
      "emoji 😀👍🏽 family 👨‍👩‍👧",
      "tabs\tand\nnew\r\nlines\u000bvertical\u000cfeed",
      "zero\u200bwidth\u200djoiner\u2060word\ufeffbom",
      "bell\u0007null\u0001escape\u001bdel\u007f",
      "nbsp\u00a0thin\u2009ideographic\u3000space\u2028line",
      "un-believable!!! (really?) [yes] {no} <maybe>",
      "$100.00 + 5% = ~€105; #hash @at ^caret `tick` |pipe|",
      "a_b__c snake_case CamelCase kebab-case",
      "‘single’ “double” «guillemets» „low“ — – … ·",
      "ﬁ ligature ﬀ ½ ² Ⅻ ①",
      "e\u0301 a\u0308 o\u0303 combining marks alone: \u0301\u0308",
      "Arabic العربية Hebrew עברית Thai ภาษาไทย Devanagari हिन्दी",
      "[MASK] [CLS] [SEP] [PAD] [UNK] [mask] [MASK][MASK]x[SEP]",
      "playing plays played unaffable hello hell he",
      std::string(120, 'a') + " " + std::string(100, 'b'),
      "\xef\xbf\xbd replacement \xef\xbf\xbd",
      "   leading and trailing   ",
      "",
      "private \ue000 use \U000F0000 plane",
      "math 𝐀𝐁𝐂 𝔸 fraktur 𝔄",
      "Ǆ ǅ ǆ title case ᾼ",
  };
  const auto expected = reference_ids(corpus);
  ASSERT_EQ(expected.size(), corpus.size());
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    EXPECT_EQ(tiny_tokenizer().encode(corpus[i], kMaxEmbeddingTokens).ids, expected[i]) << "\"" << corpus[i] << "\"";
  }
}

// The tokenizer's pattern library exports POSIX names too; other libraries
// in the process (the GL driver, the test framework) must still reach the
// C library's, which expect the C library's own compiled patterns.
TEST(Tokenizer, LeavesThePosixPatternFunctionsToTheCLibrary) {
  void* oniguruma = dlopen("libonig.so.5", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(oniguruma, nullptr) << "the tokenizer's pattern library is not loaded";
  for (const char* name : {"regcomp", "regexec", "regfree"}) {
    SCOPED_TRACE(name);
    void* its_own = dlsym(oniguruma, name);
    ASSERT_NE(its_own, nullptr);
    EXPECT_NE(dlsym(RTLD_DEFAULT, name), its_own);
  }
  dlclose(oniguruma);
}

}  // namespace
}  // namespace velmarin::ai
