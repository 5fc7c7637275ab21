#include "ai/record_reader.h"

namespace velmarin::ai {

Result<RecordReader> RecordReader::open(const Json& value, const Shape& shape) {
  RecordReader reader;
  reader.shape_ = &shape;
  reader.values_.assign(shape.fields.size(), nullptr);
  if (value.is_object()) {
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
      const auto found = value.find(std::string(shape.fields[i]));
      if (found != value.end()) reader.values_[i] = &*found;
    }
    return reader;
  }
  if (value.is_array() && shape.positional) {
    if (value.size() < shape.required_positions || value.size() > shape.fields.size()) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected " + std::string(shape.name) +
                  " with " + std::to_string(shape.required_positions) + " to " + std::to_string(shape.fields.size()) +
                  " elements");
    }
    for (std::size_t i = 0; i < value.size(); ++i) reader.values_[i] = &value[i];
    return reader;
  }
  return fail("invalid type: " + describe_json_type(value) + ", expected " +
              (shape.positional ? "struct " : "an object ") + std::string(shape.name));
}

Error RecordReader::missing(std::size_t index) const {
  return fail("missing field `" + std::string(name(index)) + "`");
}

Error RecordReader::wrong_type(std::size_t index, const Json& value, std::string_view expected) const {
  return fail("invalid type: " + describe_json_type(value) + ", expected " + std::string(expected) + " for `" +
              std::string(name(index)) + "`");
}

Result<std::string> RecordReader::string(std::size_t index) const {
  const Json* value = field(index);
  if (!value) return missing(index);
  if (!value->is_string()) return wrong_type(index, *value, "a string");
  return value->get<std::string>();
}

Result<std::optional<std::string>> RecordReader::optional_string(std::size_t index) const {
  const Json* value = field(index);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return wrong_type(index, *value, "a string");
  return std::optional<std::string>(value->get<std::string>());
}

Result<bool> RecordReader::boolean(std::size_t index) const {
  const Json* value = field(index);
  if (!value) return missing(index);
  if (!value->is_boolean()) return wrong_type(index, *value, "a boolean");
  return value->get<bool>();
}

Result<std::optional<bool>> RecordReader::optional_boolean(std::size_t index) const {
  const Json* value = field(index);
  if (!value || value->is_null()) return std::optional<bool>();
  if (!value->is_boolean()) return wrong_type(index, *value, "a boolean");
  return std::optional<bool>(value->get<bool>());
}

Result<double> RecordReader::number(std::size_t index) const {
  const Json* value = field(index);
  if (!value) return missing(index);
  if (!value->is_number()) return wrong_type(index, *value, "a number");
  return value->get<double>();
}

namespace {

Result<std::vector<std::string>> strings_of(const RecordReader& reader, std::size_t index, const Json& value) {
  if (!value.is_array()) return reader.wrong_type(index, value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) return reader.wrong_type(index, element, "a string");
    out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace

Result<std::vector<std::string>> RecordReader::string_list(std::size_t index) const {
  const Json* value = field(index);
  if (!value) return missing(index);
  return strings_of(*this, index, *value);
}

Result<std::vector<std::string>> RecordReader::string_list_or_empty(std::size_t index) const {
  const Json* value = field(index);
  if (!value) return std::vector<std::string>();
  return strings_of(*this, index, *value);
}

}  // namespace velmarin::ai
