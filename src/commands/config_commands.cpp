// Settings: the five of the configuration form in one piece, any single key
// by name, and a reachability check of the chosen provider.

#include "ai/client.h"
#include "commands/answers.h"
#include "commands/argument_records.h"
#include "commands/command_groups.h"
#include "core/constants.h"
#include "core/stored_text.h"
#include "db/database.h"

namespace velmarin::commands {
namespace {

// An absent key (or one that cannot be read) takes its default; a stored
// value, the empty text included, is taken as it is.
Result<OrderedJson> get_config(db::Database& db, const ArgumentReader&) {
  AppConfig config;
  config.ai_provider = db.get_config("ai_provider").value_or("server");
  config.groq_api_key = db.get_config("groq_api_key").value_or("");
  config.ollama_url = db.get_config("ollama_url").value_or(std::string(kDefaultOllamaUrl));
  config.ollama_model = db.get_config("ollama_model").value_or(std::string(kDefaultOllamaModel));
  config.theme = db.get_config("theme").value_or("light");
  return to_json(config);
}

// Checks all five values before writing any; then writes them one by one,
// and the first failing write ends the call with the keys before it
// written.
Result<OrderedJson> save_config(db::Database& db, const ArgumentReader& arguments) {
  auto config = arguments.record<AppConfig>("config");
  if (!config) return config.take_error();
  const std::pair<std::string_view, const std::string&> settings[] = {{"ai_provider", config->ai_provider},
                                                                      {"groq_api_key", config->groq_api_key},
                                                                      {"ollama_url", config->ollama_url},
                                                                      {"ollama_model", config->ollama_model},
                                                                      {"theme", config->theme}};
  for (const auto& [key, value] : settings) {
    if (auto sized = check_stored_text_size("The value of " + std::string(key), value); !sized) {
      return sized.take_error();
    }
  }
  for (const auto& [key, value] : settings) {
    if (auto written = db.set_config(key, value); !written) return written.take_error();
  }
  return OrderedJson(nullptr);
}

Result<OrderedJson> get_config_value(db::Database& db, const ArgumentReader& arguments) {
  auto key = arguments.text("key");
  if (!key) return key.take_error();
  return to_answer(db.get_config(*key));
}

// Any key may be written; which windows may call this is the shell's
// decision.
Result<OrderedJson> set_config_value(db::Database& db, const ArgumentReader& arguments) {
  auto key = arguments.text("key");
  if (!key) return key.take_error();
  auto value = arguments.text("value");
  if (!value) return value.take_error();
  if (auto sized =
          first_failure({check_stored_text_size("The key", *key), check_stored_text_size("The value", *value)});
      !sized) {
    return sized.take_error();
  }
  return answer(db.set_config(*key, *value));
}

// Never fails: an unreachable provider answers false.
Result<OrderedJson> test_ai_connection(db::Database& db, const ArgumentReader&) {
  return OrderedJson(ai::is_available(ai::make_ai_client(db)));
}

}  // namespace

std::vector<CommandEntry> config_commands() {
  return {
      {"get_config", Lane::quick, with_store(get_config)},
      {"save_config", Lane::quick, with_store(save_config)},
      {"get_config_value", Lane::quick, with_store(get_config_value)},
      {"set_config_value", Lane::quick, with_store(set_config_value)},
      {"test_ai_connection", Lane::slow, with_store(test_ai_connection)},
  };
}

}  // namespace velmarin::commands
