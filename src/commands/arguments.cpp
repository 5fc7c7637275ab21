#include "commands/arguments.h"

#include <charconv>
#include <limits>

#include <unicode/uchar.h>

#include "core/unicode.h"

namespace velmarin::commands {
namespace {

std::string hex(std::uint32_t value) {
  char digits[8];
  const auto written = std::to_chars(digits, digits + sizeof digits, value, 16);
  return std::string(digits, written.ptr);
}

// Characters that are shown as an escape instead of themselves: controls,
// format and separator characters other than the plain space, unassigned
// and private-use code points, and combining marks that would otherwise
// attach to the quote before them.
bool shown_escaped(char32_t ch) {
  if (ch == U' ') return false;
  const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(ch)));
  switch (category) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return true;
    default: return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_GRAPHEME_EXTEND);
  }
}

// A text between double quotes with its special characters escaped, the
// way the reader quotes a string it refuses.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char32_t ch : unicode::decode(text)) {
    switch (ch) {
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      default:
        if (shown_escaped(ch)) {
          out += "\\u{" + hex(static_cast<std::uint32_t>(ch)) + "}";
        } else {
          unicode::append(out, ch);
        }
    }
  }
  out += '"';
  return out;
}

// The shortest decimal text that reads back as `number`, never in exponent
// form, with ".0" added to whole numbers: 50.0, 1.5, 0.0000001.
std::string decimal(double number) {
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
  std::string out(buffer, written.ptr);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + decimal(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return "invalid value: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

Result<std::string> read_text(const Json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<std::optional<std::string>> read_optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = read_text(value);
  if (!text) return text.take_error();
  return std::optional<std::string>(std::move(*text));
}

Result<std::optional<std::int64_t>> read_optional_integer(const Json& value) {
  constexpr std::string_view kExpected = "i64";
  switch (value.type()) {
    case Json::value_t::null: return std::optional<std::int64_t>();
    case Json::value_t::number_integer: return std::optional<std::int64_t>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail(invalid_value(value, kExpected));
      }
      return std::optional<std::int64_t>(static_cast<std::int64_t>(number));
    }
    default: return fail(invalid_type(value, kExpected));
  }
}

Result<std::uint64_t> read_unsigned_integer(const Json& value) {
  constexpr std::string_view kExpected = "u64";
  switch (value.type()) {
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>();
    case Json::value_t::number_integer: {
      const auto number = value.get<std::int64_t>();
      if (number < 0) return fail(invalid_value(value, kExpected));
      return static_cast<std::uint64_t>(number);
    }
    default: return fail(invalid_type(value, kExpected));
  }
}

std::string refusal(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

Result<const Json*> ArgumentReader::find(std::string_view key) const {
  if (arguments_.bytes_payload) {
    return fail(refusal(command_, key,
                        "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload"));
  }
  if (!arguments_.object.is_object()) return static_cast<const Json*>(nullptr);
  const auto it = arguments_.object.find(key);
  if (it == arguments_.object.end()) return static_cast<const Json*>(nullptr);
  return &*it;
}

Result<const Json*> ArgumentReader::find_required(std::string_view key) const {
  auto found = find(key);
  if (!found) return found;
  if (*found == nullptr) {
    return fail(
        refusal(command_, key, "command " + std::string(command_) + " missing required key " + std::string(key)));
  }
  return found;
}

template <class T>
Result<std::optional<T>> ArgumentReader::optional(std::string_view key,
                                                  Result<std::optional<T>> (*read)(const Json&)) const {
  auto found = find(key);
  if (!found) return found.take_error();
  if (*found == nullptr) return std::optional<T>();
  auto value = read(**found);
  if (!value) return fail(refusal(command_, key, value.error()));
  return value;
}

Result<std::string> ArgumentReader::text(std::string_view key) const { return required<std::string>(key, read_text); }

Result<std::optional<std::string>> ArgumentReader::optional_text(std::string_view key) const {
  return optional<std::string>(key, read_optional_text);
}

Result<std::optional<std::int64_t>> ArgumentReader::optional_integer(std::string_view key) const {
  return optional<std::int64_t>(key, read_optional_integer);
}

Result<std::uint64_t> ArgumentReader::unsigned_integer(std::string_view key) const {
  return required<std::uint64_t>(key, read_unsigned_integer);
}

}  // namespace velmarin::commands
