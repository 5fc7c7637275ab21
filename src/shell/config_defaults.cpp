#include "shell/config_defaults.h"

#include <string>
#include <string_view>

#include "core/constants.h"
#include "core/log.h"
#include "core/uuid.h"
#include "shell/links.h"

namespace velmarin::shell {
namespace {

// Writes `value` unless the key holds one; a failed read writes nothing,
// since it may hide a stored value.
void store_unless_set(db::Database& db, const char* key, std::string_view value) {
  if (auto stored = db.read_config(key); stored && !*stored) (void)db.set_config(key, value);
}

std::string host_of(std::string_view url) {
  const auto parts = split_url(url);
  return parts ? parts->host : std::string(url);
}

}  // namespace

void apply_config_defaults(db::Database& db) {
  // A failed read is no first start: it would replace the identity.
  if (auto device_id = db.read_config("device_id"); device_id && !*device_id) {
    const std::string id = new_uuid_v4();
    (void)db.set_config("device_id", id);
    store_unless_set(db, "server_url", kDefaultServerUrl);
    store_unless_set(db, "ai_provider", "server");
    log_info("Init", "Generated device_id: " + id);
  }
  if (db.get_config("server_url") == std::string(kLegacyServerUrl)) {
    (void)db.set_config("server_url", kDefaultServerUrl);
    log_info("Init", "Migrated server_url to " + host_of(kDefaultServerUrl));
  }
}

}  // namespace velmarin::shell
