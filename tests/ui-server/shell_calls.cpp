#include "shell_calls.h"

#include "core/constants.h"
#include "share/share_calls.h"

namespace velmarin::ui_server {
namespace {

// A share call as the desktop runs it: for real, to the service the
// settings name (in tests, a fake on loopback).
ShellCall share_call(const commands::CommandContext& context,
                     Result<OrderedJson> (*run)(db::Database& db, const Json& args)) {
  return [db = context.db, run](const OrderedJson& args) { return run(*db, Json(args)); };
}

}  // namespace

std::map<std::string, ShellCall, std::less<>> shell_calls(const commands::CommandContext& context) {
  const ShellCall recorded_only = [](const OrderedJson&) -> Result<OrderedJson> { return OrderedJson(nullptr); };
  std::map<std::string, ShellCall, std::less<>> calls;
  for (const char* name :
       {"close", "start_drag", "relaunch", "open_url", "open_login_page", "copy_text", "page_ready"}) {
    calls.emplace(name, recorded_only);
  }
  calls.emplace("app_version", [](const OrderedJson&) -> Result<OrderedJson> { return OrderedJson(kVersion); });
  calls.emplace("share_create", share_call(context, share::run_share_create));
  calls.emplace("share_email", share_call(context, share::run_share_email));
  return calls;
}

}  // namespace velmarin::ui_server
