#pragma once
// The model's tokenizer, read from its tokenizer.json: a BERT normaliser, a
// BERT pre-tokeniser (white space and punctuation), WordPiece and a
// template post-processor that adds the special tokens.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace velmarin::ai {

struct Encoding {
  std::vector<std::int64_t> ids;
  std::vector<std::int64_t> type_ids;
  std::vector<std::int64_t> attention_mask;
  std::vector<std::string> tokens;
};

struct NormalizerSettings {
  bool clean_text = true;
  bool handle_chinese_chars = true;
  std::optional<bool> strip_accents;  // none: follows `lowercase`
  bool lowercase = true;
};

struct WordPieceSettings {
  std::unordered_map<std::string, std::int64_t> vocab;
  std::string unk_token;
  std::int64_t unk_id = 0;
  std::string continuing_subword_prefix;
  std::size_t max_input_chars_per_word = 100;
};

// A token the file adds on top of the vocabulary ("[CLS]", "[MASK]", ...);
// found in the text before normalisation (or after it when `normalized`).
struct AddedToken {
  std::int64_t id = 0;
  std::string content;
  bool single_word = false;
  bool lstrip = false;
  bool rstrip = false;
  bool normalized = false;
};

// One piece of the post-processor's template for a single sequence: either
// a special token (its ids) or the sequence itself.
struct TemplatePiece {
  bool is_sequence = false;
  std::int64_t type_id = 0;
  std::vector<std::int64_t> ids;    // special token only
  std::vector<std::string> tokens;  // special token only
};

class Tokenizer {
 public:
  static Result<Tokenizer> from_file(const std::filesystem::path& file);
  static Result<Tokenizer> from_json(std::string_view json_text);

  // Tokens of `text` with the template's special tokens, at most
  // `max_tokens` in all (the content is cut, the special tokens stay).
  Encoding encode(std::string_view text, std::size_t max_tokens) const;

  // The steps on their own, for tests.
  std::string normalize(std::string_view text) const;
  std::vector<std::string> pre_tokenize(std::string_view normalized) const;
  void word_piece(std::string_view word, std::vector<std::int64_t>& ids, std::vector<std::string>& tokens) const;

 private:
  struct Regex;
  static Result<Tokenizer> from_parsed(const Json& root);
  void tokenize_raw(std::string_view raw, Encoding& out) const;
  void tokenize_normalized(std::string_view normalized, Encoding& out) const;
  void split_on_added_tokens(std::string_view text, bool normalized_tokens, Encoding& out,
                             void (Tokenizer::*rest)(std::string_view, Encoding&) const) const;

  NormalizerSettings normalizer_;
  WordPieceSettings word_piece_;
  std::vector<AddedToken> added_tokens_;
  std::vector<TemplatePiece> template_;
  std::shared_ptr<const Regex> split_regex_;
};

}  // namespace velmarin::ai
