#pragma once
// The settings every start makes sure of: the first start's identity and
// service defaults, and the move off the legacy service address.

#include "db/database.h"

namespace velmarin::shell {

// A first start (no `device_id` stored) stores a new `device_id`, and the
// default `server_url` and `ai_provider` "server" where no value is stored
// yet: one set before the very first start (by whoever set the machine up)
// is kept. Then a `server_url` equal to the legacy address becomes the
// default one. Failed writes are ignored; the log lines follow all the same.
void apply_config_defaults(db::Database& db);

}  // namespace velmarin::shell
