// The settings every start makes sure of, on a real store.

#include "shell/config_defaults.h"

#include <gtest/gtest.h>

#include "core/constants.h"
#include "support/log_capture.h"
#include "support/store.h"

namespace velmarin::shell {
namespace {

using Settings = std::map<std::string, std::string>;

class ConfigDefaultsTest : public ::testing::Test {
 protected:
  // The three settings after a start of a new store that held `stored`.
  static Settings settings_after_start(const Settings& stored) {
    velmarin::testing::TestStore store;
    for (const auto& [key, value] : stored) store.set_config(key, value);
    apply_config_defaults(store.db());
    Settings after;
    for (const char* key : {"device_id", "server_url", "ai_provider"}) {
      if (auto value = store.db().get_config(key)) after[key] = *value;
    }
    return after;
  }
  velmarin::testing::LogCapture log_;
};

TEST_F(ConfigDefaultsTest, AFirstStartKeepsWhatWasSetBeforeIt) {
  const std::string fallback(kDefaultServerUrl);
  const std::string legacy(kLegacyServerUrl);
  const struct {
    const char* name;
    Settings stored;
    std::string server_url, ai_provider;
  } cases[] = {
      {"an empty store", {}, fallback, "server"},
      {"the company's service", {{"server_url", "https://velm.corp.example"}}, "https://velm.corp.example", "server"},
      {"a local provider", {{"ai_provider", "ollama"}}, fallback, "ollama"},
      {"the legacy address", {{"server_url", legacy}}, fallback, "server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Settings after = settings_after_start(c.stored);
    ASSERT_EQ(after.count("device_id"), 1u);
    EXPECT_EQ(after.at("device_id").size(), 36u);
    EXPECT_EQ(after.at("server_url"), c.server_url);
    EXPECT_EQ(after.at("ai_provider"), c.ai_provider);
    EXPECT_TRUE(log_.contains("[Init] Generated device_id: " + after.at("device_id")));
  }
}

TEST_F(ConfigDefaultsTest, LaterStartsOnlyMoveOffTheLegacyAddress) {
  const std::string legacy(kLegacyServerUrl);
  const struct {
    std::string stored, after;
  } cases[] = {
      {legacy, std::string(kDefaultServerUrl)},
      {legacy + "/", legacy + "/"},
      {"HTTPS://VELM.INVALID", "HTTPS://VELM.INVALID"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
  };
  for (const auto& c : cases) {
    const Settings after = settings_after_start({{"device_id", "kept-id"}, {"server_url", c.stored}});
    EXPECT_EQ(after, (Settings{{"device_id", "kept-id"}, {"server_url", c.after}})) << c.stored;
  }
  EXPECT_EQ(log_.count_starting("[Init] Generated device_id"), 0u);
  EXPECT_EQ(log_.count_starting("[Init] Migrated server_url to api.velm.invalid"), 1u);
}

}  // namespace
}  // namespace velmarin::shell
