#pragma once
// The shell's own calls ("shell:<name>" in the desktop, POST /__shell/<name>
// here) as the test server answers them. Window and process calls have
// nothing to act on without a desktop: the server's log records them and
// they answer null. The share calls go to the service for real.

#include <functional>
#include <map>
#include <string>

#include "commands/dispatcher.h"
#include "core/json.h"
#include "core/result.h"

namespace velmarin::ui_server {

using ShellCall = std::function<Result<OrderedJson>(const OrderedJson& args)>;

std::map<std::string, ShellCall, std::less<>> shell_calls(const commands::CommandContext& context);

}  // namespace velmarin::ui_server
