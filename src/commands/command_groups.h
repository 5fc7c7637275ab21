#pragma once
// The commands of each group, as the dispatcher's table collects them.

#include <vector>

#include "commands/dispatcher.h"

namespace velmarin::commands {

std::vector<CommandEntry> record_commands();  // memories, entities, links, graph
std::vector<CommandEntry> board_commands();
std::vector<CommandEntry> project_commands();
std::vector<CommandEntry> chat_commands();   // threads, messages, questions
std::vector<CommandEntry> inbox_commands();  // raw items, dashboard, notifications, jobs
std::vector<CommandEntry> config_commands();
std::vector<CommandEntry> capture_commands();  // capture, meetings, permissions, snooze, bulk jobs
std::vector<CommandEntry> account_commands();  // account token, update info and installation

}  // namespace velmarin::commands
