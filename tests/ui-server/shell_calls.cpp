#include "shell_calls.h"

#include "core/constants.h"

namespace velmarin::ui_server {

std::map<std::string, ShellCall, std::less<>> shell_calls(const commands::CommandContext&) {
  const ShellCall recorded_only = [](const OrderedJson&) -> Result<OrderedJson> { return OrderedJson(nullptr); };
  std::map<std::string, ShellCall, std::less<>> calls;
  for (const char* name :
       {"close", "start_drag", "relaunch", "open_url", "open_login_page", "copy_text", "page_ready"}) {
    calls.emplace(name, recorded_only);
  }
  calls.emplace("app_version", [](const OrderedJson&) -> Result<OrderedJson> { return OrderedJson(kVersion); });
  // share_create and share_email: the share calls to the service, added
  // with them.
  return calls;
}

}  // namespace velmarin::ui_server
