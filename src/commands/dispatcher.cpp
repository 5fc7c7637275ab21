#include "commands/dispatcher.h"

#include <exception>
#include <future>
#include <map>

#include "commands/command_groups.h"
#include "core/log.h"
#include "core/task_pool.h"

namespace velmarin::commands {
namespace {

using CommandTable = std::map<std::string, CommandEntry, std::less<>>;

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable built;
    for (auto group : {record_commands, board_commands, project_commands, chat_commands, inbox_commands,
                       config_commands, capture_commands, account_commands}) {
      for (auto& entry : group()) built.emplace(entry.name, std::move(entry));
    }
    return built;
  }();
  return table;
}

// Store calls are short but may wait for the store's lock behind the
// worker; eight threads keep the pages responsive while a few wait.
TaskPool& quick_pool() {
  static TaskPool pool(8);
  return pool;
}

// Enough for several streamed answers, a meeting start and a screen read
// at once; more slow calls queue behind each other, never behind quick ones.
TaskPool& slow_pool() {
  static TaskPool pool(16);
  return pool;
}

// Runs one call to its end and hands over exactly one reply, whatever the
// body does.
void run_call(const CommandEntry& entry, const Arguments& arguments, const CommandContext& context,
              const CommandReply& reply) {
  Result<OrderedJson> answer = fail("");
  try {
    const CommandCall call(entry.name, arguments, context);
    answer = entry.body(call);
  } catch (const std::exception& e) {
    answer = fail("Command " + entry.name + " failed: " + e.what());
  } catch (...) {
    answer = fail("Command " + entry.name + " failed");
  }
  try {
    reply(std::move(answer));
  } catch (const std::exception& e) {
    log_error("IPC", "reply to " + entry.name + " failed: " + e.what());
  } catch (...) {
    log_error("IPC", "reply to " + entry.name + " failed");
  }
}

std::string state_not_managed(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) + "`";
}

}  // namespace

bool dispatch_command(std::string_view name, Arguments arguments, CommandContext context, CommandReply reply) {
  const auto& table = command_table();
  const auto found = table.find(name);
  if (found == table.end()) return false;
  const CommandEntry& entry = found->second;
  TaskPool& pool = entry.lane == Lane::slow ? slow_pool() : quick_pool();
  pool.post([&entry, arguments = std::move(arguments), context = std::move(context), reply = std::move(reply)] {
    run_call(entry, arguments, context, reply);
  });
  return true;
}

Result<OrderedJson> invoke_command(std::string_view name, Arguments arguments, CommandContext context) {
  auto answer = std::make_shared<std::promise<Result<OrderedJson>>>();
  auto future = answer->get_future();
  const bool handled = dispatch_command(name, std::move(arguments), std::move(context),
                                        [answer](Result<OrderedJson> reply) { answer->set_value(std::move(reply)); });
  if (!handled) return fail(command_not_found(name));
  return future.get();
}

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::vector<std::string> command_names() {
  std::vector<std::string> names;
  for (const auto& [name, entry] : command_table()) names.push_back(name);
  return names;
}

CommandBody with_store(StoreCommandBody body) {
  return [body = std::move(body)](const CommandCall& call) -> Result<OrderedJson> {
    auto db = call.db();
    if (!db) return db.take_error();
    return body(**db, call.arguments());
  };
}

Result<std::shared_ptr<db::Database>> CommandCall::db() const {
  if (!context_.db) return fail(state_not_managed("db", name_));
  return context_.db;
}

Result<std::shared_ptr<capture::MeetingState>> CommandCall::meeting_state() const {
  if (!context_.meeting_state) return fail(state_not_managed("meetingState", name_));
  return context_.meeting_state;
}

Result<std::shared_ptr<AppHandle>> CommandCall::app() const {
  if (!context_.app) return fail(state_not_managed("app", name_));
  return context_.app;
}

}  // namespace velmarin::commands
