#include "ai/embed/tokenizer.h"

#define ONIG_ESCAPE_UCHAR_COLLISION  // ICU names its UTF-16 unit UChar too
#include <oniguruma.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "core/json.h"
#include "core/unicode.h"

namespace velmarin::ai {
namespace {

// ---- normaliser ---------------------------------------------------------

bool is_bert_whitespace(char32_t ch) {
  return ch == U'\t' || ch == U'\n' || ch == U'\r' || unicode::is_white_space(ch);
}

// Control, format, surrogate, private-use and unassigned characters, but
// not the three white-space controls (they become spaces instead).
bool is_bert_control(char32_t ch) {
  if (ch == U'\t' || ch == U'\n' || ch == U'\r') return false;
  switch (u_charType(static_cast<UChar32>(ch))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED: return true;
    default: return false;
  }
}

// CJK Unified Ideographs and their extensions and compatibility blocks: the
// model's vocabulary holds them as single characters.
bool is_cjk_ideograph(char32_t ch) {
  return (ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0x3400 && ch <= 0x4DBF) || (ch >= 0x20000 && ch <= 0x2A6DF) ||
         (ch >= 0x2A700 && ch <= 0x2B73F) || (ch >= 0x2B740 && ch <= 0x2B81F) || (ch >= 0x2B920 && ch <= 0x2CEAF) ||
         (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0x2F800 && ch <= 0x2FA1F);
}

std::u32string to_u32(const icu::UnicodeString& text) {
  std::u32string out;
  out.reserve(static_cast<std::size_t>(text.length()));
  for (int32_t i = 0; i < text.length();) {
    const UChar32 ch = text.char32At(i);
    out.push_back(static_cast<char32_t>(ch));
    i += U16_LENGTH(ch);
  }
  return out;
}

icu::UnicodeString to_icu(std::u32string_view text) {
  icu::UnicodeString out;
  for (char32_t ch : text) out.append(static_cast<UChar32>(ch));
  return out;
}

// Canonical decomposition without the non-spacing marks it splits off.
std::u32string strip_accents(std::u32string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::u32string(text);
  const icu::UnicodeString decomposed = nfd->normalize(to_icu(text), status);
  if (U_FAILURE(status)) return std::u32string(text);
  std::u32string out;
  for (char32_t ch : to_u32(decomposed)) {
    if (u_charType(static_cast<UChar32>(ch)) != U_NON_SPACING_MARK) out.push_back(ch);
  }
  return out;
}

// Full lower-case mapping of each character on its own (no context rules
// such as the final sigma), as the model's tokenizer was trained with.
void append_lowercase(std::u32string& out, char32_t ch) {
  UChar source[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(source, length, static_cast<UChar32>(ch));
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t lowered_length = u_strToLower(lowered, 8, source, length, "", &status);
  if (U_FAILURE(status)) {
    out.push_back(ch);
    return;
  }
  for (int32_t i = 0; i < lowered_length;) {
    UChar32 c;
    U16_NEXT(lowered, i, lowered_length, c);
    out.push_back(static_cast<char32_t>(c));
  }
}

// ---- helpers for the JSON file -----------------------------------------

Result<const Json*> member(const Json& object, const char* key, const char* where) {
  if (!object.is_object() || !object.contains(key)) {
    return fail(std::string("tokenizer.json: ") + where + " has no \"" + key + "\"");
  }
  return &object.at(key);
}

Result<bool> bool_member(const Json& object, const char* key, const char* where, bool fallback) {
  if (!object.contains(key) || object.at(key).is_null()) return fallback;
  if (!object.at(key).is_boolean()) {
    return fail(std::string("tokenizer.json: ") + where + "." + key + " is not true or false");
  }
  return object.at(key).get<bool>();
}

Result<NormalizerSettings> read_normalizer(const Json& root) {
  auto normalizer = member(root, "normalizer", "the file");
  if (!normalizer) return normalizer.take_error();
  const Json& n = **normalizer;
  if (!n.is_object() || n.value("type", "") != "BertNormalizer") {
    return fail("tokenizer.json: unsupported normalizer (only BertNormalizer is supported)");
  }
  NormalizerSettings settings;
  auto clean = bool_member(n, "clean_text", "normalizer", true);
  auto chinese = bool_member(n, "handle_chinese_chars", "normalizer", true);
  auto lowercase = bool_member(n, "lowercase", "normalizer", true);
  if (!clean) return clean.take_error();
  if (!chinese) return chinese.take_error();
  if (!lowercase) return lowercase.take_error();
  settings.clean_text = *clean;
  settings.handle_chinese_chars = *chinese;
  settings.lowercase = *lowercase;
  if (n.contains("strip_accents") && !n.at("strip_accents").is_null()) {
    if (!n.at("strip_accents").is_boolean()) {
      return fail("tokenizer.json: normalizer.strip_accents is not true, false or null");
    }
    settings.strip_accents = n.at("strip_accents").get<bool>();
  }
  return settings;
}

Result<void> check_pre_tokenizer(const Json& root) {
  auto pre = member(root, "pre_tokenizer", "the file");
  if (!pre) return pre.take_error();
  if (!(*pre)->is_object() || (*pre)->value("type", "") != "BertPreTokenizer") {
    return fail("tokenizer.json: unsupported pre_tokenizer (only BertPreTokenizer is supported)");
  }
  return ok();
}

Result<WordPieceSettings> read_word_piece(const Json& root) {
  auto model = member(root, "model", "the file");
  if (!model) return model.take_error();
  const Json& m = **model;
  if (!m.is_object() || m.value("type", "") != "WordPiece") {
    return fail("tokenizer.json: unsupported model (only WordPiece is supported)");
  }
  auto vocab = member(m, "vocab", "model");
  if (!vocab) return vocab.take_error();
  if (!(*vocab)->is_object() || (*vocab)->empty()) return fail("tokenizer.json: model.vocab is empty");
  WordPieceSettings settings;
  settings.vocab.reserve((*vocab)->size());
  for (const auto& [token, id] : (*vocab)->items()) {
    if (!id.is_number_integer()) return fail("tokenizer.json: model.vocab[\"" + token + "\"] is not an id");
    settings.vocab.emplace(token, id.get<std::int64_t>());
  }
  settings.unk_token = m.value("unk_token", "[UNK]");
  settings.continuing_subword_prefix = m.value("continuing_subword_prefix", "##");
  if (m.contains("max_input_chars_per_word")) {
    if (!m.at("max_input_chars_per_word").is_number_unsigned()) {
      return fail("tokenizer.json: model.max_input_chars_per_word is not a count");
    }
    settings.max_input_chars_per_word = m.at("max_input_chars_per_word").get<std::size_t>();
  }
  const auto unk = settings.vocab.find(settings.unk_token);
  if (unk == settings.vocab.end()) {
    return fail("tokenizer.json: the unknown token " + settings.unk_token + " is not in the vocabulary");
  }
  settings.unk_id = unk->second;
  return settings;
}

Result<std::vector<AddedToken>> read_added_tokens(const Json& root) {
  std::vector<AddedToken> tokens;
  if (!root.contains("added_tokens") || root.at("added_tokens").is_null()) return tokens;
  const Json& list = root.at("added_tokens");
  if (!list.is_array()) return fail("tokenizer.json: added_tokens is not a list");
  for (const Json& entry : list) {
    if (!entry.is_object() || !entry.contains("id") || !entry.at("id").is_number_integer() ||
        !entry.contains("content") || !entry.at("content").is_string()) {
      return fail("tokenizer.json: an added token lacks its id or content");
    }
    AddedToken token;
    token.id = entry.at("id").get<std::int64_t>();
    token.content = entry.at("content").get<std::string>();
    token.single_word = entry.value("single_word", false);
    token.lstrip = entry.value("lstrip", false);
    token.rstrip = entry.value("rstrip", false);
    token.normalized = entry.value("normalized", false);
    if (!token.content.empty()) tokens.push_back(std::move(token));
  }
  return tokens;
}

Result<std::vector<TemplatePiece>> read_template(const Json& root) {
  auto post = member(root, "post_processor", "the file");
  if (!post) return post.take_error();
  const Json& p = **post;
  if (!p.is_object() || p.value("type", "") != "TemplateProcessing") {
    return fail("tokenizer.json: unsupported post_processor (only TemplateProcessing is supported)");
  }
  auto single = member(p, "single", "post_processor");
  if (!single) return single.take_error();
  auto special_tokens = member(p, "special_tokens", "post_processor");
  if (!special_tokens) return special_tokens.take_error();
  if (!(*single)->is_array()) return fail("tokenizer.json: post_processor.single is not a list");

  std::vector<TemplatePiece> pieces;
  bool has_sequence = false;
  for (const Json& item : **single) {
    TemplatePiece piece;
    if (item.contains("Sequence")) {
      const Json& sequence = item.at("Sequence");
      if (sequence.value("id", "") != "A") {
        return fail("tokenizer.json: post_processor.single names a sequence other than A");
      }
      piece.is_sequence = true;
      piece.type_id = sequence.value("type_id", 0);
      has_sequence = true;
    } else if (item.contains("SpecialToken")) {
      const Json& special = item.at("SpecialToken");
      const std::string name = special.value("id", "");
      piece.type_id = special.value("type_id", 0);
      if (!(*special_tokens)->contains(name)) {
        return fail("tokenizer.json: the template's special token " + name + " is not defined");
      }
      const Json& definition = (*special_tokens)->at(name);
      if (!definition.contains("ids") || !definition.at("ids").is_array() || !definition.contains("tokens") ||
          !definition.at("tokens").is_array() || definition.at("ids").size() != definition.at("tokens").size()) {
        return fail("tokenizer.json: the special token " + name + " has no matching ids and tokens");
      }
      piece.ids = definition.at("ids").get<std::vector<std::int64_t>>();
      piece.tokens = definition.at("tokens").get<std::vector<std::string>>();
    } else {
      return fail("tokenizer.json: unknown piece in post_processor.single");
    }
    pieces.push_back(std::move(piece));
  }
  if (!has_sequence) return fail("tokenizer.json: post_processor.single has no sequence");
  return pieces;
}

// White space runs (dropped) and single punctuation characters (kept as
// words of their own): every Unicode punctuation character and the ASCII
// symbols, which BERT counts as punctuation too.
constexpr char kSplitPattern[] =
    "(\\p{White_Space}+)|([\\p{P}\\x{21}-\\x{2F}\\x{3A}-\\x{40}\\x{5B}-\\x{60}\\x{7B}-\\x{7E}])";

bool is_word_char(char32_t ch) { return unicode::is_alphanumeric(ch) || ch == U'_'; }

char32_t last_char(std::string_view utf8) {
  const std::u32string chars = unicode::decode(utf8.substr(utf8.size() > 4 ? utf8.size() - 4 : 0));
  return chars.empty() ? 0 : chars.back();
}

char32_t first_char(std::string_view utf8) {
  const std::u32string chars = unicode::decode(unicode::first_chars(utf8, 1));
  return chars.empty() ? 0 : chars.front();
}

bool is_utf8_lead(unsigned char byte) { return (byte & 0xC0) != 0x80; }

}  // namespace

struct Tokenizer::Regex {
  struct Deleter {
    void operator()(OnigRegexType* regex) const { onig_free(regex); }
  };
  std::unique_ptr<OnigRegexType, Deleter> handle;
};

Result<Tokenizer> Tokenizer::from_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("Failed to read " + file.string());
  std::ostringstream contents;
  contents << in.rdbuf();
  if (!in.good() && !in.eof()) return fail("Failed to read " + file.string());
  return from_json(contents.str());
}

Result<Tokenizer> Tokenizer::from_json(std::string_view json_text) {
  auto parsed = parse_json(json_text);
  if (!parsed) return fail("tokenizer.json is not valid JSON: " + parsed.error());
  try {
    return from_parsed(*parsed);
  } catch (const Json::exception& error) {
    // A field of an unexpected type.
    return fail(std::string("tokenizer.json: ") + error.what());
  }
}

Result<Tokenizer> Tokenizer::from_parsed(const Json& root) {
  Tokenizer tokenizer;
  auto normalizer = read_normalizer(root);
  if (!normalizer) return normalizer.take_error();
  if (auto pre = check_pre_tokenizer(root); !pre) return pre.take_error();
  auto word_piece = read_word_piece(root);
  if (!word_piece) return word_piece.take_error();
  auto added = read_added_tokens(root);
  if (!added) return added.take_error();
  auto pieces = read_template(root);
  if (!pieces) return pieces.take_error();
  tokenizer.normalizer_ = *normalizer;
  tokenizer.word_piece_ = std::move(*word_piece);
  tokenizer.added_tokens_ = std::move(*added);
  tokenizer.template_ = std::move(*pieces);

  static std::once_flag onig_ready;
  std::call_once(onig_ready, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
  OnigRegex regex = nullptr;
  OnigErrorInfo error_info;
  const auto* pattern = reinterpret_cast<const OnigUChar*>(kSplitPattern);
  const int status = onig_new(&regex, pattern, pattern + sizeof(kSplitPattern) - 1, ONIG_OPTION_NONE,
                              ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY, &error_info);
  if (status != ONIG_NORMAL) {
    OnigUChar message[ONIG_MAX_ERROR_MESSAGE_LEN];
    onig_error_code_to_str(message, status, &error_info);
    return fail(std::string("Failed to compile the pre-tokenizer pattern: ") + reinterpret_cast<const char*>(message));
  }
  auto compiled = std::make_shared<Regex>();
  compiled->handle.reset(regex);
  tokenizer.split_regex_ = std::move(compiled);
  return tokenizer;
}

std::string Tokenizer::normalize(std::string_view text) const {
  std::u32string chars;
  for (char32_t ch : unicode::decode(text)) {
    if (normalizer_.clean_text) {
      if (ch == 0 || ch == 0xFFFD || is_bert_control(ch)) continue;
      if (is_bert_whitespace(ch)) ch = U' ';
    }
    if (normalizer_.handle_chinese_chars && is_cjk_ideograph(ch)) {
      chars.push_back(U' ');
      chars.push_back(ch);
      chars.push_back(U' ');
    } else {
      chars.push_back(ch);
    }
  }
  if (normalizer_.strip_accents.value_or(normalizer_.lowercase)) chars = strip_accents(chars);
  if (normalizer_.lowercase) {
    std::u32string lowered;
    lowered.reserve(chars.size());
    for (char32_t ch : chars) append_lowercase(lowered, ch);
    chars = std::move(lowered);
  }
  return unicode::encode(chars);
}

std::vector<std::string> Tokenizer::pre_tokenize(std::string_view normalized) const {
  std::vector<std::string> words;
  const auto* begin = reinterpret_cast<const OnigUChar*>(normalized.data());
  const auto* end = begin + normalized.size();
  struct RegionDeleter {
    void operator()(OnigRegion* region) const { onig_region_free(region, 1); }
  };
  std::unique_ptr<OnigRegion, RegionDeleter> region(onig_region_new());
  std::size_t word_start = 0;
  std::size_t position = 0;
  while (position < normalized.size()) {
    const int found =
        onig_search(split_regex_->handle.get(), begin, end, begin + position, end, region.get(), ONIG_OPTION_NONE);
    if (found < 0) break;
    const auto match_start = static_cast<std::size_t>(region->beg[0]);
    const auto match_end = static_cast<std::size_t>(region->end[0]);
    if (match_start > word_start) words.emplace_back(normalized.substr(word_start, match_start - word_start));
    const bool is_punctuation = region->beg[2] >= 0;
    if (is_punctuation) words.emplace_back(normalized.substr(match_start, match_end - match_start));
    word_start = match_end;
    position = match_end > match_start ? match_end : match_end + 1;
  }
  if (word_start < normalized.size()) words.emplace_back(normalized.substr(word_start));
  return words;
}

void Tokenizer::word_piece(std::string_view word, std::vector<std::int64_t>& ids,
                           std::vector<std::string>& tokens) const {
  const auto push_unknown = [&] {
    ids.push_back(word_piece_.unk_id);
    tokens.push_back(word_piece_.unk_token);
  };
  if (unicode::char_count(word) > word_piece_.max_input_chars_per_word) {
    push_unknown();
    return;
  }
  std::vector<std::int64_t> word_ids;
  std::vector<std::string> word_tokens;
  std::size_t start = 0;
  std::string candidate;
  while (start < word.size()) {
    std::size_t end = word.size();
    bool matched = false;
    while (end > start) {
      candidate.clear();
      if (start > 0) candidate = word_piece_.continuing_subword_prefix;
      candidate.append(word.substr(start, end - start));
      if (auto found = word_piece_.vocab.find(candidate); found != word_piece_.vocab.end()) {
        word_ids.push_back(found->second);
        word_tokens.push_back(candidate);
        matched = true;
        break;
      }
      // Step back one whole character.
      do {
        --end;
      } while (end > start && !is_utf8_lead(static_cast<unsigned char>(word[end])));
    }
    if (!matched) {
      push_unknown();
      return;
    }
    start = end;
  }
  ids.insert(ids.end(), word_ids.begin(), word_ids.end());
  tokens.insert(tokens.end(), std::make_move_iterator(word_tokens.begin()), std::make_move_iterator(word_tokens.end()));
}

void Tokenizer::tokenize_normalized(std::string_view normalized, Encoding& out) const {
  for (const std::string& word : pre_tokenize(normalized)) word_piece(word, out.ids, out.tokens);
}

void Tokenizer::tokenize_raw(std::string_view raw, Encoding& out) const {
  split_on_added_tokens(normalize(raw), true, out, &Tokenizer::tokenize_normalized);
}

// Finds the added tokens of one kind (matched on raw or on normalised text)
// leftmost first, the longest where several start at one place; the text
// between them goes on to `rest`.
void Tokenizer::split_on_added_tokens(std::string_view text, bool normalized_tokens, Encoding& out,
                                      void (Tokenizer::*rest)(std::string_view, Encoding&) const) const {
  std::size_t piece_start = 0;
  std::size_t position = 0;
  while (position < text.size()) {
    const AddedToken* best = nullptr;
    for (const AddedToken& token : added_tokens_) {
      if (token.normalized != normalized_tokens) continue;
      if (text.compare(position, token.content.size(), token.content) != 0) continue;
      if (best && best->content.size() >= token.content.size()) continue;
      if (token.single_word) {
        const std::size_t after = position + token.content.size();
        if ((position > 0 && is_word_char(last_char(text.substr(0, position)))) ||
            (after < text.size() && is_word_char(first_char(text.substr(after))))) {
          continue;
        }
      }
      best = &token;
    }
    if (!best) {
      ++position;
      continue;
    }
    std::size_t match_start = position;
    std::size_t match_end = position + best->content.size();
    if (best->lstrip) {
      while (match_start > piece_start && unicode::is_white_space(static_cast<unsigned char>(text[match_start - 1]))) {
        --match_start;
      }
    }
    if (best->rstrip) {
      while (match_end < text.size() && unicode::is_white_space(static_cast<unsigned char>(text[match_end]))) {
        ++match_end;
      }
    }
    if (match_start > piece_start) (this->*rest)(text.substr(piece_start, match_start - piece_start), out);
    out.ids.push_back(best->id);
    out.tokens.push_back(best->content);
    piece_start = position = match_end;
  }
  if (piece_start < text.size()) (this->*rest)(text.substr(piece_start), out);
}

Encoding Tokenizer::encode(std::string_view text, std::size_t max_tokens) const {
  const std::string valid = unicode::from_utf8_lossy(text);
  Encoding content;
  split_on_added_tokens(valid, false, content, &Tokenizer::tokenize_raw);

  std::size_t special_count = 0;
  for (const TemplatePiece& piece : template_) special_count += piece.ids.size();
  const std::size_t room = max_tokens > special_count ? max_tokens - special_count : 0;
  if (content.ids.size() > room) {
    content.ids.resize(room);
    content.tokens.resize(room);
  }

  Encoding out;
  for (const TemplatePiece& piece : template_) {
    if (piece.is_sequence) {
      out.ids.insert(out.ids.end(), content.ids.begin(), content.ids.end());
      out.tokens.insert(out.tokens.end(), content.tokens.begin(), content.tokens.end());
      out.type_ids.insert(out.type_ids.end(), content.ids.size(), piece.type_id);
    } else {
      out.ids.insert(out.ids.end(), piece.ids.begin(), piece.ids.end());
      out.tokens.insert(out.tokens.end(), piece.tokens.begin(), piece.tokens.end());
      out.type_ids.insert(out.type_ids.end(), piece.ids.size(), piece.type_id);
    }
  }
  out.attention_mask.assign(out.ids.size(), 1);
  return out;
}

}  // namespace velmarin::ai
