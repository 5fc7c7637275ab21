// Captures, meetings, permissions, the ambient snooze and the bulk job
// commands.

#include "commands/command_groups.h"

namespace velmarin::commands {

std::vector<CommandSpec> capture_commands() { return {}; }

}  // namespace velmarin::commands
