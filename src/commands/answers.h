#pragma once
// Turning a command body's value into its JSON answer. Every answer is
// built as a JSON value and written by the JSON writer, so stored texts can
// never break the text a page parses.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "core/json.h"
#include "core/result.h"
#include "db/models.h"

namespace velmarin::commands {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A store value as its JSON form (records, lists, ids, counts); a store
// error as its text, unchanged.
template <class T>
Result<OrderedJson> answer(Result<T> result) {
  if (!result) return result.take_error();
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::int64_t> ||
                std::is_same_v<T, bool>) {
    return OrderedJson(std::move(*result));
  } else if constexpr (IsOptional<T>::value) {
    if (!result->has_value()) return OrderedJson(nullptr);
    using db::to_json;
    return to_json(**result);
  } else {
    using db::to_json;
    return to_json(*result);
  }
}

// A command without a value answers null.
inline Result<OrderedJson> answer(Result<void> result) {
  if (!result) return result.take_error();
  return OrderedJson(nullptr);
}

}  // namespace velmarin::commands
