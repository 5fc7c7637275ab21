#pragma once
// JSON writing and strict reading shared by every subsystem.
//
// `Json` keeps object keys in ascending order (job payloads, metadata);
// `OrderedJson` keeps them in insertion order (records sent to the UI,
// request bodies). Both write non-finite numbers as null and replace
// invalid UTF-8 with U+FFFD instead of throwing.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velmarin {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

std::string to_compact(const Json& value);
std::string to_compact(const OrderedJson& value);

// Every reader below refuses a document nested deeper than this many
// levels of arrays and objects: copying, comparing and writing a JSON value
// recurse once per level, and outside input must never decide how deep.
inline constexpr std::size_t kMaxJsonDepth = 512;
inline constexpr std::string_view kJsonTooDeepText = "JSON nested deeper than 512 levels";

// One step from a value to a value inside it: a member's key, or a
// position in an array.
struct JsonStep {
  std::string key;  // empty for an array position
  bool array_position = false;
};
// The steps from the top of a document to one of its objects.
using JsonPath = std::vector<JsonStep>;

// Whether `key`, occurring more than once in the object at `path`, makes
// the document unreadable; otherwise its last value counts.
using RepeatedKeyRule = std::function<bool(const JsonPath& path, std::string_view key)>;

// Parses `text` as one JSON document. Fails on syntax errors, trailing
// content, nesting deeper than kMaxJsonDepth and on a repeated key that
// `refuses` names ("duplicate field `key`").
Result<Json> parse_json_refusing(std::string_view text, const RepeatedKeyRule& refuses);

// Refuses every repeated key (nlohmann silently keeps the last one, which
// would hide a malformed document).
Result<Json> parse_json_strict(std::string_view text);

// Lenient parse: syntax errors and too deep nesting fail, repeated keys
// keep the last value.
Result<Json> parse_json(std::string_view text);
Result<OrderedJson> parse_ordered_json(std::string_view text);

// The name of a JSON value's type as used in error texts ("a string",
// "an integer", "null", ...).
std::string describe_json_type(const Json& value);

}  // namespace velmarin
