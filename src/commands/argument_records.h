#pragma once
// The argument records a command reads from one argument key (`params`,
// `config`). Each is accepted as a JSON object (fields by name) or as a
// JSON array (fields by position, in the order declared here).
//
// Object form: the entries are walked in the byte order of their keys;
// unknown keys are skipped with their values; the first value of a wrong
// kind is refused at once, so a wrong type is reported before a missing
// field ("missing field `title`", the first missing one in declared order).
// Array form: one element per field; too few elements are refused with the
// record's "struct X with N elements", too many with "fewer elements in
// array". Texts are taken unchanged.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/arguments.h"

namespace velmarin::commands {

struct GetRecordsParams {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<std::string> type_filter;
};

struct CreateRecordParams {
  std::optional<std::string> record_type;
  std::string title;
  std::optional<std::string> summary;
  std::optional<std::string> content;
  std::optional<std::string> tags;  // the text of a JSON array of strings, passed on unchanged
  std::optional<std::string> source;
};

struct UpdateRecordParams {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> summary;
  std::optional<std::string> content;
  std::optional<std::string> tags;
};

struct CreateProjectParams {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
};

struct UpdateProjectParams {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
};

struct SaveBoardParams {
  std::string board_id;
  std::string nodes;  // the text of a JSON array of board nodes
  std::string edges;  // the text of a JSON array of board edges
};

// The five settings exchanged by get_config and save_config.
struct AppConfig {
  std::string ai_provider;
  std::string groq_api_key;
  std::string ollama_url;
  std::string ollama_model;
  std::string theme;
};

template <>
Result<GetRecordsParams> read_record<GetRecordsParams>(const Json& value);
template <>
Result<CreateRecordParams> read_record<CreateRecordParams>(const Json& value);
template <>
Result<UpdateRecordParams> read_record<UpdateRecordParams>(const Json& value);
template <>
Result<CreateProjectParams> read_record<CreateProjectParams>(const Json& value);
template <>
Result<UpdateProjectParams> read_record<UpdateProjectParams>(const Json& value);
template <>
Result<SaveBoardParams> read_record<SaveBoardParams>(const Json& value);
template <>
Result<AppConfig> read_record<AppConfig>(const Json& value);

OrderedJson to_json(const AppConfig& config);

}  // namespace velmarin::commands
