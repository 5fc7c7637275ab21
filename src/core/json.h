#pragma once
// JSON writing and strict reading shared by every subsystem.
//
// `Json` keeps object keys in ascending order (job payloads, metadata);
// `OrderedJson` keeps them in insertion order (records sent to the UI,
// request bodies). Both write non-finite numbers as null and replace
// invalid UTF-8 with U+FFFD instead of throwing.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velmarin {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

std::string to_compact(const Json& value);
std::string to_compact(const OrderedJson& value);

// Parses `text` as one JSON document. Fails on syntax errors, trailing
// content and on any object that repeats a key (nlohmann silently keeps the
// last one, which would hide a malformed document).
Result<Json> parse_json_strict(std::string_view text);

// Lenient parse: syntax errors fail, repeated keys keep the last value.
Result<Json> parse_json(std::string_view text);

// The name of a JSON value's type as used in error texts ("a string",
// "an integer", "null", ...).
std::string describe_json_type(const Json& value);

}  // namespace velmarin
