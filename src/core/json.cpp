#include "core/json.h"

#include <set>
#include <vector>

namespace velmarin {
namespace {

template <class J>
std::string dump_compact(const J& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

struct NestedTooDeep {};
struct RefusedKey {
  std::string key;
};

// One open array or object while the parser runs.
struct OpenValue {
  bool array = false;
  std::size_t elements = 0;    // array: elements started so far
  std::string key;             // object: the member being read
  std::set<std::string> keys;  // object: every key seen
};

JsonPath path_of(const std::vector<OpenValue>& open) {
  JsonPath path;
  for (std::size_t i = 0; i + 1 < open.size(); ++i) {
    if (open[i].array) {
      path.push_back({std::to_string(open[i].elements - 1), true});
    } else {
      path.push_back({open[i].key, false});
    }
  }
  return path;
}

// Parses with a callback that watches the depth and every object's keys;
// both refusals leave the parser by an exception, before anything deeper is
// built.
template <class J>
Result<J> parse_checked(std::string_view text, const RepeatedKeyRule& refuses) {
  using Event = nlohmann::detail::parse_event_t;
  std::vector<OpenValue> open;
  auto callback = [&](int /*depth*/, Event event, J& parsed) {
    const bool starts_element = event == Event::object_start || event == Event::array_start || event == Event::value;
    if (starts_element && !open.empty() && open.back().array) ++open.back().elements;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        if (open.size() >= kMaxJsonDepth) throw NestedTooDeep{};
        open.push_back({.array = event == Event::array_start});
        break;
      case Event::object_end:
      case Event::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case Event::key: {
        OpenValue& object = open.back();
        object.key = parsed.template get_ref<const std::string&>();
        if (!object.keys.insert(object.key).second && refuses(path_of(open), object.key)) {
          throw RefusedKey{object.key};
        }
        break;
      }
      default: break;
    }
    return true;
  };
  try {
    return J::parse(text.begin(), text.end(), callback);
  } catch (const NestedTooDeep&) {
    return fail(std::string(kJsonTooDeepText));
  } catch (const RefusedKey& refused) {
    return fail("duplicate field `" + refused.key + "`");
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

bool every_key(const JsonPath&, std::string_view) { return true; }
bool no_key(const JsonPath&, std::string_view) { return false; }

}  // namespace

std::string to_compact(const Json& value) { return dump_compact(value); }
std::string to_compact(const OrderedJson& value) { return dump_compact(value); }

Result<Json> parse_json_refusing(std::string_view text, const RepeatedKeyRule& refuses) {
  return parse_checked<Json>(text, refuses);
}

Result<Json> parse_json_strict(std::string_view text) { return parse_checked<Json>(text, every_key); }

Result<Json> parse_json(std::string_view text) { return parse_checked<Json>(text, no_key); }

Result<OrderedJson> parse_ordered_json(std::string_view text) { return parse_checked<OrderedJson>(text, no_key); }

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
