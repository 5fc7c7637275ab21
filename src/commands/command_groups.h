#pragma once
// The commands of each group, as the dispatcher's table collects them.

#include <vector>

#include "commands/dispatcher.h"

namespace velmarin::commands {

std::vector<CommandSpec> record_commands();        // memories, entities, links, graph
std::vector<CommandSpec> board_commands();
std::vector<CommandSpec> project_commands();
std::vector<CommandSpec> chat_commands();          // threads, messages, questions
std::vector<CommandSpec> inbox_commands();         // raw items, dashboard, notifications, jobs
std::vector<CommandSpec> config_commands();
std::vector<CommandSpec> capture_commands();       // capture, meetings, permissions, snooze, bulk jobs
std::vector<CommandSpec> account_commands();       // account token, update info

}  // namespace velmarin::commands
