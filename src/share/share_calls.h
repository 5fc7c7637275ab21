#pragma once
// Share links of a note and sharing one by e-mail, through the service.
//
// The pages ask for these as shell calls ("shell:share_create" and
// "shell:share_email" in the desktop, POST /__shell/share_create and
// /__shell/share_email in velmarin-ui-server) instead of sending the requests
// themselves: the service's address is a setting the user may change, and the
// pages' content policy allows no connection outside the app.
//
// Both calls block on the network (up to the HTTP client's time limit), so
// callers run them off any thread that must stay responsive. Error texts are
// the ones the pages show.

#include <string>

#include "core/json.h"
#include "core/result.h"

namespace velmarin::db {
class Database;
}

namespace velmarin::share {

// Where the service is and who asks, read from the settings at each call.
struct ServiceAccess {
  std::string base_url;    // "server_url"; empty or missing: the service's default
  std::string device_id;   // "device_id"; missing: empty
  std::string auth_token;  // "auth_token"; missing: empty, and no Authorization header is sent
};

ServiceAccess read_service_access(db::Database& db);

// POST <base>/api/tray/proxy/share with the note's fields of `payload`
// (title, summary, content, record_type, tags, meta, entities; absent ones
// left out). Answers the service's JSON answer, whose `shareUrl` the page
// reads.
Result<OrderedJson> create_share_link(const ServiceAccess& access, const Json& payload);

// POST <base>/api/tray/proxy/share/email with to, title, summary (left out
// when empty) and shareUrl of `payload`.
Result<void> send_share_email(const ServiceAccess& access, const Json& payload);

// The shell calls as both hosts run them: `args` is the call's arguments,
// {"payload": {...}}. share_email answers null.
Result<OrderedJson> run_share_create(db::Database& db, const Json& args);
Result<OrderedJson> run_share_email(db::Database& db, const Json& args);

}  // namespace velmarin::share
