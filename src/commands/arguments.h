#pragma once
// Reading one command call's arguments from what a page sends: one JSON
// object whose top-level keys name the arguments. Every refusal is a text
// the page sees as the failure of its call:
//   invalid args `key` for command `cmd`: <reason>
// where the reason is either ours ("command cmd missing required key key")
// or the JSON reader's description of the mismatch ("invalid type: integer
// `5`, expected a string").

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace velmarin::commands {

// The arguments of one call as the bridge delivers them.
struct Arguments {
  // Usually a JSON object; any other value holds no keys.
  Json object = Json::object();
  // The page sent raw bytes instead of a JSON object; no argument can be
  // read from them.
  bool bytes_payload = false;
};

// The JSON reader's descriptions of a value that does not fit.
//   describe_unexpected: `integer `5``, `string "a"`, `null`, `sequence`, ...
std::string describe_unexpected(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value(const Json& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);

// Reading one JSON value as an argument kind; the error is the reason.
// Optional kinds read JSON null as not given.
Result<std::string> read_text(const Json& value);
Result<std::optional<std::string>> read_optional_text(const Json& value);
Result<std::optional<std::int64_t>> read_optional_integer(const Json& value);
Result<std::uint64_t> read_unsigned_integer(const Json& value);

// Reads an argument record (argument_records.h) from its JSON value; the
// error is the reason. Defined for each record type.
template <class R>
Result<R> read_record(const Json& value);

// "invalid args `key` for command `command`: reason"
std::string refusal(std::string_view command, std::string_view key, std::string_view reason);

// Reads the arguments of one call of `command`, in the order its body asks
// for them. Each read either gives the value or the whole refusal text.
class ArgumentReader {
 public:
  ArgumentReader(std::string_view command, const Arguments& arguments) : command_(command), arguments_(arguments) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<std::optional<std::int64_t>> optional_integer(std::string_view key) const;
  Result<std::uint64_t> unsigned_integer(std::string_view key) const;

  // An argument record (see argument_records.h): `read_record(value)` must
  // exist for R.
  template <class R>
  Result<R> record(std::string_view key) const;

 private:
  // The value under `key`, nullptr when the key is absent; an error when
  // the call carries bytes.
  Result<const Json*> find(std::string_view key) const;
  Result<const Json*> find_required(std::string_view key) const;
  template <class T>
  Result<T> required(std::string_view key, Result<T> (*read)(const Json&)) const;
  template <class T>
  Result<std::optional<T>> optional(std::string_view key, Result<std::optional<T>> (*read)(const Json&)) const;

  std::string_view command_;
  const Arguments& arguments_;
};

template <class T>
Result<T> ArgumentReader::required(std::string_view key, Result<T> (*read)(const Json&)) const {
  auto found = find_required(key);
  if (!found) return found.take_error();
  auto value = read(**found);
  if (!value) return fail(refusal(command_, key, value.error()));
  return value;
}

template <class R>
Result<R> ArgumentReader::record(std::string_view key) const {
  return required<R>(key, read_record<R>);
}

}  // namespace velmarin::commands
