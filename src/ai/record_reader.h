#pragma once
// Typed reading of the JSON records that models and providers send back.
//
// One rule for all of them: keys a record does not list are ignored; a
// required field that is absent, or any field of the wrong JSON type, makes
// the record unreadable; an optional field may be absent or null. Some
// records also accept a JSON array of their values in field order in place
// of the object.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace velmarin::ai {

class RecordReader {
 public:
  struct Shape {
    std::string_view name;                 // for error texts, e.g. "TriageResult"
    std::vector<std::string_view> fields;  // in declared order
    std::size_t required_positions = 0;    // positional form: fewest values accepted
    bool positional = false;               // an array of the values is accepted too
  };

  static Result<RecordReader> open(const Json& value, const Shape& shape);

  // The value of field `index` (declared order), or nullptr when absent.
  const Json* field(std::size_t index) const { return values_[index]; }
  std::string_view name(std::size_t index) const { return shape_->fields[index]; }

  Result<std::string> string(std::size_t index) const;
  Result<std::optional<std::string>> optional_string(std::size_t index) const;
  Result<bool> boolean(std::size_t index) const;
  Result<std::optional<bool>> optional_boolean(std::size_t index) const;
  Result<double> number(std::size_t index) const;
  Result<std::vector<std::string>> string_list(std::size_t index) const;
  // Absent gives the empty list; null or a wrong type fails.
  Result<std::vector<std::string>> string_list_or_empty(std::size_t index) const;
  // The field must be present; a JSON array whose elements go to `read`.
  template <class T, class ReadElement>
  Result<std::vector<T>> list(std::size_t index, ReadElement read) const;

  Error missing(std::size_t index) const;
  Error wrong_type(std::size_t index, const Json& value, std::string_view expected) const;

 private:
  const Shape* shape_ = nullptr;
  std::vector<const Json*> values_;
};

template <class T, class ReadElement>
Result<std::vector<T>> RecordReader::list(std::size_t index, ReadElement read) const {
  const Json* value = field(index);
  if (!value) return missing(index);
  if (!value->is_array()) return wrong_type(index, *value, "a sequence");
  std::vector<T> out;
  out.reserve(value->size());
  for (const auto& element : *value) {
    Result<T> item = read(element);
    if (!item) return fail(item.error() + " in `" + std::string(name(index)) + "`");
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace velmarin::ai
