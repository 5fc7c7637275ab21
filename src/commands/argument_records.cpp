#include "commands/argument_records.h"

#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace velmarin::commands {
namespace {

// One field of record R: its key and the member it fills. The member's type
// is the field's kind: a required text, an optional text or an optional
// integer.
template <class R>
struct Field {
  std::string_view name;
  std::variant<std::string R::*, std::optional<std::string> R::*, std::optional<std::int64_t> R::*> member;
};

template <class R>
struct RecordShape {
  std::string_view name;  // "GetRecordsParams"
  std::vector<Field<R>> fields;
};

// Reads one field's value into `record`; the error is the reason.
template <class R>
Result<void> read_field(const Field<R>& field, const Json& value, R& record) {
  return std::visit(
      [&](auto member) -> Result<void> {
        using Member = std::remove_reference_t<decltype(record.*member)>;
        Result<Member> read = [&] {
          if constexpr (std::is_same_v<Member, std::string>)
            return read_text(value);
          else if constexpr (std::is_same_v<Member, std::optional<std::string>>)
            return read_optional_text(value);
          else
            return read_optional_integer(value);
        }();
        if (!read) return read.take_error();
        record.*member = std::move(*read);
        return ok();
      },
      field.member);
}

template <class R>
bool is_required(const Field<R>& field) {
  return std::holds_alternative<std::string R::*>(field.member);
}

template <class R>
Result<R> read_object(const RecordShape<R>& shape, const Json& object) {
  R record{};
  std::vector<bool> given(shape.fields.size(), false);
  // Json keeps its keys sorted bytewise, which is the order the entries are
  // checked in.
  for (const auto& [key, value] : object.items()) {
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
      if (shape.fields[i].name != key) continue;
      auto read = read_field(shape.fields[i], value, record);
      if (!read) return read.take_error();
      given[i] = true;
    }
  }
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (is_required(shape.fields[i]) && !given[i]) {
      return fail("missing field `" + std::string(shape.fields[i].name) + "`");
    }
  }
  return record;
}

template <class R>
Result<R> read_array(const RecordShape<R>& shape, const Json& array) {
  R record{};
  const std::size_t count = shape.fields.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= array.size()) {
      return fail(
          invalid_length(i, "struct " + std::string(shape.name) + " with " + std::to_string(count) + " elements"));
    }
    auto read = read_field(shape.fields[i], array[i], record);
    if (!read) return read.take_error();
  }
  if (array.size() > count) return fail(invalid_length(array.size(), "fewer elements in array"));
  return record;
}

template <class R>
Result<R> read_shaped(const RecordShape<R>& shape, const Json& value) {
  if (value.is_object()) return read_object(shape, value);
  if (value.is_array()) return read_array(shape, value);
  return fail(invalid_type(value, "struct " + std::string(shape.name)));
}

}  // namespace

template <>
Result<GetRecordsParams> read_record<GetRecordsParams>(const Json& value) {
  using R = GetRecordsParams;
  static const RecordShape<R> shape{"GetRecordsParams",
                                    {{"limit", &R::limit}, {"offset", &R::offset}, {"type_filter", &R::type_filter}}};
  return read_shaped(shape, value);
}

template <>
Result<CreateRecordParams> read_record<CreateRecordParams>(const Json& value) {
  using R = CreateRecordParams;
  static const RecordShape<R> shape{"CreateRecordParams",
                                    {{"record_type", &R::record_type},
                                     {"title", &R::title},
                                     {"summary", &R::summary},
                                     {"content", &R::content},
                                     {"tags", &R::tags},
                                     {"source", &R::source}}};
  return read_shaped(shape, value);
}

template <>
Result<UpdateRecordParams> read_record<UpdateRecordParams>(const Json& value) {
  using R = UpdateRecordParams;
  static const RecordShape<R> shape{
      "UpdateRecordParams",
      {{"id", &R::id}, {"title", &R::title}, {"summary", &R::summary}, {"content", &R::content}, {"tags", &R::tags}}};
  return read_shaped(shape, value);
}

template <>
Result<CreateProjectParams> read_record<CreateProjectParams>(const Json& value) {
  using R = CreateProjectParams;
  static const RecordShape<R> shape{"CreateProjectParams",
                                    {{"name", &R::name}, {"description", &R::description}, {"color", &R::color}}};
  return read_shaped(shape, value);
}

template <>
Result<UpdateProjectParams> read_record<UpdateProjectParams>(const Json& value) {
  using R = UpdateProjectParams;
  static const RecordShape<R> shape{
      "UpdateProjectParams",
      {{"id", &R::id}, {"name", &R::name}, {"description", &R::description}, {"color", &R::color}}};
  return read_shaped(shape, value);
}

template <>
Result<SaveBoardParams> read_record<SaveBoardParams>(const Json& value) {
  using R = SaveBoardParams;
  static const RecordShape<R> shape{"SaveBoardParams",
                                    {{"board_id", &R::board_id}, {"nodes", &R::nodes}, {"edges", &R::edges}}};
  return read_shaped(shape, value);
}

template <>
Result<AppConfig> read_record<AppConfig>(const Json& value) {
  using R = AppConfig;
  static const RecordShape<R> shape{"AppConfig",
                                    {{"ai_provider", &R::ai_provider},
                                     {"groq_api_key", &R::groq_api_key},
                                     {"ollama_url", &R::ollama_url},
                                     {"ollama_model", &R::ollama_model},
                                     {"theme", &R::theme}}};
  return read_shaped(shape, value);
}

OrderedJson to_json(const AppConfig& config) {
  OrderedJson json = OrderedJson::object();
  json["ai_provider"] = config.ai_provider;
  json["groq_api_key"] = config.groq_api_key;
  json["ollama_url"] = config.ollama_url;
  json["ollama_model"] = config.ollama_model;
  json["theme"] = config.theme;
  return json;
}

}  // namespace velmarin::commands
