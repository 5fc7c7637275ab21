#pragma once
// Turning a command body's value into its JSON answer. Every answer is
// built as a JSON value and written by the JSON writer, so stored texts can
// never break the text a page parses.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/json.h"
#include "core/result.h"
#include "db/models.h"

namespace velmarin::commands {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A store value as its JSON form: texts, counts and flags as they are,
// records and lists through their `to_json`, an empty optional as null.
template <class T>
OrderedJson to_answer(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::int64_t> || std::is_same_v<V, bool>) {
    return OrderedJson(std::forward<T>(value));
  } else if constexpr (IsOptional<V>::value) {
    if (!value) return OrderedJson(nullptr);
    return to_answer(*std::forward<T>(value));
  } else {
    using db::to_json;
    return to_json(value);
  }
}

// A store result as its answer; a store error as its text, unchanged.
template <class T>
Result<OrderedJson> answer(Result<T> result) {
  if (!result) return result.take_error();
  return to_answer(std::move(*result));
}

// A command without a value answers null.
inline Result<OrderedJson> answer(Result<void> result) {
  if (!result) return result.take_error();
  return OrderedJson(nullptr);
}

}  // namespace velmarin::commands
