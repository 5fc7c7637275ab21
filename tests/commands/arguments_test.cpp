// How every argument kind is read and refused, through the real dispatcher.

#include <functional>

#include "command_fixture.h"
#include "commands/argument_records.h"

namespace velmarin::commands::testing {
namespace {

struct Refusal {
  std::string command;
  std::string arguments;  // JSON text, parsed the way the bridge parses it
  std::string expected;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.command << " " << refusal.arguments; }

class RefusalTest : public CommandTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, RefusesWithTheReadersText) {
  const auto& refusal = GetParam();
  auto arguments = parse_json(refusal.arguments);
  ASSERT_TRUE(arguments) << arguments.error();
  EXPECT_EQ(error(refusal.command, *arguments), refusal.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusalTest,
    ::testing::Values(
        Refusal{"get_config_value", R"({})",
                "invalid args `key` for command `get_config_value`: command get_config_value missing required key key"},
        Refusal{"get_config_value", R"({"Key": "theme"})",
                "invalid args `key` for command `get_config_value`: command get_config_value missing required key key"},
        Refusal{"get_config_value", R"({"key": null})",
                "invalid args `key` for command `get_config_value`: invalid type: null, expected a string"},
        Refusal{"get_config_value", R"({"key": 5})",
                "invalid args `key` for command `get_config_value`: invalid type: integer `5`, expected a string"},
        Refusal{"get_config_value", R"({"key": -5})",
                "invalid args `key` for command `get_config_value`: invalid type: integer `-5`, expected a string"},
        Refusal{"get_config_value", R"({"key": true})",
                "invalid args `key` for command `get_config_value`: invalid type: boolean `true`, expected a string"},
        Refusal{"get_config_value", R"({"key": ["theme"]})",
                "invalid args `key` for command `get_config_value`: invalid type: sequence, expected a string"},
        Refusal{"get_config_value", R"({"key": {"name": "theme"}})",
                "invalid args `key` for command `get_config_value`: invalid type: map, expected a string"},
        Refusal{"get_config_value", R"([])",
                "invalid args `key` for command `get_config_value`: command get_config_value missing required key key"},
        Refusal{"set_config_value", R"({"key": "theme"})",
                "invalid args `value` for command `set_config_value`: command set_config_value missing required key "
                "value"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Integers, RefusalTest,
    ::testing::Values(
        Refusal{"get_raw_items", R"({"limit": 50.0})",
                "invalid args `limit` for command `get_raw_items`: invalid type: floating point `50.0`, expected i64"},
        Refusal{"get_raw_items", R"({"limit": 5e1})",
                "invalid args `limit` for command `get_raw_items`: invalid type: floating point `50.0`, expected i64"},
        Refusal{"get_raw_items", R"({"limit": 0.5})",
                "invalid args `limit` for command `get_raw_items`: invalid type: floating point `0.5`, expected i64"},
        Refusal{"get_raw_items", R"({"limit": "10"})",
                "invalid args `limit` for command `get_raw_items`: invalid type: string \"10\", expected i64"},
        Refusal{"get_raw_items", R"({"limit": 9223372036854775808})",
                "invalid args `limit` for command `get_raw_items`: invalid value: integer `9223372036854775808`, "
                "expected i64"},
        Refusal{"get_raw_items", R"({"limit": 1e20})",
                "invalid args `limit` for command `get_raw_items`: invalid type: floating point "
                "`100000000000000000000.0`, expected i64"},
        // Integers beyond 64 bits are never wrapped into range.
        Refusal{"get_raw_items", R"({"limit": -9223372036854775809})",
                "invalid args `limit` for command `get_raw_items`: invalid type: floating point "
                "`-9223372036854775808.0`, expected i64"},
        Refusal{"snooze_ambient", R"({"minutes": 18446744073709551616})",
                "invalid args `minutes` for command `snooze_ambient`: invalid type: floating point "
                "`18446744073709551616.0`, expected u64"},
        Refusal{
            "snooze_ambient", R"({"minutes": 5.0})",
            "invalid args `minutes` for command `snooze_ambient`: invalid type: floating point `5.0`, expected u64"},
        Refusal{"snooze_ambient", R"({"minutes": "5"})",
                "invalid args `minutes` for command `snooze_ambient`: invalid type: string \"5\", expected u64"},
        Refusal{
            "get_notifications", R"({"limit": 5.0})",
            "invalid args `limit` for command `get_notifications`: invalid type: floating point `5.0`, expected i64"},
        // Arguments are read in the command's order: `status` before `limit`.
        Refusal{"get_notifications", R"({"limit": 5.0, "status": 3})",
                "invalid args `status` for command `get_notifications`: invalid type: integer `3`, expected a string"},
        Refusal{"get_raw_items", R"({"limit": 1, "statusFilter": false})",
                "invalid args `statusFilter` for command `get_raw_items`: invalid type: boolean `false`, expected a "
                "string"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    QuotedStrings, RefusalTest,
    ::testing::Values(
        Refusal{
            "get_raw_items", R"({"limit": "say \"hi\"\n\tand \\ go"})",
            R"(invalid args `limit` for command `get_raw_items`: invalid type: string "say \"hi\"\n\tand \\ go", expected i64)"},
        Refusal{
            "get_raw_items", R"({"limit": "e\u0301 \u0000 \u200b é"})",
            R"(invalid args `limit` for command `get_raw_items`: invalid type: string "e\u{301} \0 \u{200b} é", expected i64)"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Records, RefusalTest,
    ::testing::Values(
        Refusal{"get_records", R"({})",
                "invalid args `params` for command `get_records`: command get_records missing required key params"},
        Refusal{
            "get_records", R"({"params": null})",
            "invalid args `params` for command `get_records`: invalid type: null, expected struct GetRecordsParams"},
        Refusal{"get_records", R"({"params": "all"})",
                "invalid args `params` for command `get_records`: invalid type: string \"all\", expected struct "
                "GetRecordsParams"},
        Refusal{"get_records", R"({"params": [10]})",
                "invalid args `params` for command `get_records`: invalid length 1, expected struct GetRecordsParams "
                "with 3 elements"},
        Refusal{"get_records", R"({"params": []})",
                "invalid args `params` for command `get_records`: invalid length 0, expected struct GetRecordsParams "
                "with 3 elements"},
        Refusal{"get_records", R"({"params": {"limit": "10"}})",
                "invalid args `params` for command `get_records`: invalid type: string \"10\", expected i64"},
        Refusal{"get_records", R"({"params": {"limit": 10.0}})",
                "invalid args `params` for command `get_records`: invalid type: floating point `10.0`, expected i64"},
        Refusal{"get_records", R"({"params": [null, null, 7]})",
                "invalid args `params` for command `get_records`: invalid type: integer `7`, expected a string"},
        Refusal{"update_project", R"({"params": ["p", "name", null, null, "extra"]})",
                "invalid args `params` for command `update_project`: invalid length 5, expected fewer elements in "
                "array"},
        // The first element that cannot be read ends the reading before the length is looked at.
        Refusal{"update_project", R"({"params": [null, "name", null, null, "extra"]})",
                "invalid args `params` for command `update_project`: invalid type: null, expected a string"},
        Refusal{"save_board", R"({"params": {"board_id": "b", "nodes": "[]"}})",
                "invalid args `params` for command `save_board`: missing field `edges`"},
        Refusal{"save_board", R"({"params": {"nodes": "[]"}})",
                "invalid args `params` for command `save_board`: missing field `board_id`"},
        Refusal{"create_record", R"({"params": {"title": "t", "tags": ["a", "b"]}})",
                "invalid args `params` for command `create_record`: invalid type: sequence, expected a string"},
        // A wrong type is reported before a missing field (`title` is missing too).
        Refusal{"create_record", R"({"params": {"tags": 5}})",
                "invalid args `params` for command `create_record`: invalid type: integer `5`, expected a string"},
        // Entries are checked in the byte order of their keys, not as written.
        Refusal{"create_record", R"({"params": {"title": "t", "summary": 7, "content": 5}})",
                "invalid args `params` for command `create_record`: invalid type: integer `5`, expected a string"},
        Refusal{"create_record", R"({"params": {"Title": "t"}})",
                "invalid args `params` for command `create_record`: missing field `title`"},
        Refusal{"save_config", R"({"config": {"api_url": "http://x", "api_token": "t"}})",
                "invalid args `config` for command `save_config`: missing field `ai_provider`"},
        Refusal{"save_config", R"({"config": ["server", "", "http://127.0.0.1:11434", "m"]})",
                "invalid args `config` for command `save_config`: invalid length 4, expected struct AppConfig with 5 "
                "elements"},
        Refusal{
            "save_config", R"({"config": 1})",
            "invalid args `config` for command `save_config`: invalid type: integer `1`, expected struct AppConfig"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CommandTest, BytesPayloadIsRefusedForEveryArgumentButIgnoredWithoutArguments) {
  auto refused = invoke_command("get_config_value", Arguments{Json(), true}, context_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "invalid args `key` for command `get_config_value`: command get_config_value expected a value for key key "
            "but the IPC call used a bytes payload");
  auto optional = invoke_command("get_raw_items", Arguments{Json(), true}, context_);
  ASSERT_FALSE(optional);
  EXPECT_EQ(optional.error(),
            "invalid args `limit` for command `get_raw_items`: command get_raw_items expected a value for key limit "
            "but the IPC call used a bytes payload");
  EXPECT_TRUE(invoke_command("get_config", Arguments{Json(), true}, context_));
}

TEST_F(CommandTest, RecordsAreReadFromObjectsAndArrays) {
  for (int i = 0; i < 3; ++i) store_record("memory " + std::to_string(i));
  struct Case {
    const char* params;
    std::size_t expected;
  };
  for (const Case& c : {Case{R"({})", 3}, Case{R"([null, null, null])", 3}, Case{R"({"limit": 2})", 2},
                        Case{R"([1, 1, null])", 1}, Case{R"({"limit": null, "offset": 2, "colour": [1]})", 1},
                        Case{R"({"type_filter": "note", "limit": -1})", 3}, Case{R"([0, null, null])", 0}}) {
    auto params = parse_json(c.params);
    ASSERT_TRUE(params);
    EXPECT_EQ(answer("get_records", {{"params", *params}}).size(), c.expected) << c.params;
  }
}

Json as_json(const std::string& text) { return text; }
template <class T>
Json as_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json();
}

// One field of record R: its key, the value sent for it, and the member
// the value must land in.
template <class R>
struct SentField {
  template <class M>
  SentField(const char* key, Json value, M R::*member)
      : key(key), value(std::move(value)), stored([member](const R& record) { return as_json(record.*member); }) {}

  const char* key;
  Json value;
  std::function<Json(const R&)> stored;
};

// Sends `fields` (listed in the record's declared order) once as an array,
// by position, and once as an object, by name; both must fill every member
// with its own value.
template <class R>
void expect_both_forms_fill(const std::vector<SentField<R>>& fields) {
  Json array = Json::array();
  Json object = Json::object();
  for (const auto& field : fields) {
    array.push_back(field.value);
    object[field.key] = field.value;
  }
  for (const Json* value : {&array, &object}) {
    auto read = read_record<R>(*value);
    ASSERT_TRUE(read) << value->dump() << ": " << read.error();
    for (const auto& field : fields) {
      EXPECT_EQ(field.stored(*read), field.value) << field.key << " from " << value->dump();
    }
  }
}

TEST(ArgumentRecords, ArrayElementsFillTheFieldsInDeclaredOrder) {
  using Get = GetRecordsParams;
  expect_both_forms_fill<Get>(
      {{"limit", 7, &Get::limit}, {"offset", -3, &Get::offset}, {"type_filter", "task", &Get::type_filter}});
  using CreateRecord = CreateRecordParams;
  expect_both_forms_fill<CreateRecord>({{"record_type", "decision", &CreateRecord::record_type},
                                        {"title", "t", &CreateRecord::title},
                                        {"summary", "s", &CreateRecord::summary},
                                        {"content", "c", &CreateRecord::content},
                                        {"tags", "[\"a\"]", &CreateRecord::tags},
                                        {"source", "manual", &CreateRecord::source}});
  using UpdateRecord = UpdateRecordParams;
  expect_both_forms_fill<UpdateRecord>({{"id", "id", &UpdateRecord::id},
                                        {"title", "t", &UpdateRecord::title},
                                        {"summary", "s", &UpdateRecord::summary},
                                        {"content", "c", &UpdateRecord::content},
                                        {"tags", "[]", &UpdateRecord::tags}});
  using CreateProject = CreateProjectParams;
  expect_both_forms_fill<CreateProject>({{"name", "n", &CreateProject::name},
                                         {"description", "d", &CreateProject::description},
                                         {"color", "#fff", &CreateProject::color}});
  using UpdateProject = UpdateProjectParams;
  expect_both_forms_fill<UpdateProject>({{"id", "p", &UpdateProject::id},
                                         {"name", "n", &UpdateProject::name},
                                         {"description", "d", &UpdateProject::description},
                                         {"color", "#fff", &UpdateProject::color}});
  expect_both_forms_fill<SaveBoardParams>({{"board_id", "b", &SaveBoardParams::board_id},
                                           {"nodes", "[1]", &SaveBoardParams::nodes},
                                           {"edges", "[2]", &SaveBoardParams::edges}});
  expect_both_forms_fill<AppConfig>({{"ai_provider", "groq", &AppConfig::ai_provider},
                                     {"groq_api_key", "key", &AppConfig::groq_api_key},
                                     {"ollama_url", "url", &AppConfig::ollama_url},
                                     {"ollama_model", "model", &AppConfig::ollama_model},
                                     {"theme", "dark", &AppConfig::theme}});
}

TEST_F(CommandTest, OptionalArgumentsTreatNullAsNotGiven) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(db->insert_raw_item("item", "clipboard", std::nullopt, std::nullopt));
  EXPECT_EQ(answer("get_raw_items").size(), 3u);
  EXPECT_EQ(answer("get_raw_items", {{"limit", nullptr}, {"statusFilter", nullptr}}).size(), 3u);
  EXPECT_EQ(answer("get_raw_items", {{"limit", -1}}).size(), 3u);
  EXPECT_EQ(answer("get_raw_items", {{"limit", 2}, {"statusFilter", "pending"}}).size(), 2u);
  EXPECT_EQ(answer("get_raw_items", {{"statusFilter", "triaged"}}).size(), 0u);
}

TEST_F(CommandTest, ARefusedRecordStoresNothing) {
  EXPECT_FALSE(
      call("save_config",
           {{"config", {{"ai_provider", "groq"}, {"groq_api_key", "k"}, {"ollama_url", "u"}, {"ollama_model", "m"}}}}));
  EXPECT_EQ(db->get_config("ai_provider"), std::nullopt);
  EXPECT_FALSE(call("create_record", {{"params", {{"title", "t"}, {"tags", Json::array({"a"})}}}}));
  EXPECT_EQ(answer("get_records", {{"params", Json::object()}}).size(), 0u);
  EXPECT_EQ(answer("get_job_counts"), OrderedJson::parse("[0,0,0,0]"));
}

}  // namespace
}  // namespace velmarin::commands::testing
