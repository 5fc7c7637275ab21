#include "core/json.h"

#include <vector>

namespace velmarin {
namespace {

template <class J>
std::string dump_compact(const J& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// Tracks the keys of every open object while the parser runs, so a repeated
// key can be reported instead of silently overwritten.
template <class J>
Result<J> parse_rejecting_repeated_keys(std::string_view text) {
  std::vector<std::vector<std::string>> open_objects;
  std::string repeated;
  auto callback = [&](int /*depth*/, nlohmann::detail::parse_event_t event, J& parsed) {
    using Event = nlohmann::detail::parse_event_t;
    switch (event) {
      case Event::object_start: open_objects.emplace_back(); break;
      case Event::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Event::key: {
        const auto& key = parsed.template get_ref<const std::string&>();
        auto& keys = open_objects.back();
        for (const auto& seen : keys) {
          if (seen == key && repeated.empty()) repeated = key;
        }
        keys.push_back(key);
        break;
      }
      default: break;
    }
    return true;
  };
  try {
    J parsed = J::parse(text.begin(), text.end(), callback);
    if (!repeated.empty()) return fail("duplicate field `" + repeated + "`");
    return parsed;
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace

std::string to_compact(const Json& value) { return dump_compact(value); }
std::string to_compact(const OrderedJson& value) { return dump_compact(value); }

Result<Json> parse_json_strict(std::string_view text) { return parse_rejecting_repeated_keys<Json>(text); }

Result<Json> parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

std::string describe_json_type(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a floating point number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a value";
  }
}

}  // namespace velmarin
