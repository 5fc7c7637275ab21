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

// The pools of the three lanes. Never destroyed, so that leaving the
// program never waits for a call; the shutdown routine closes them.
struct Lanes {
  // Store calls are short but may wait for the store's lock behind the
  // worker; eight threads keep the pages responsive while a few wait.
  TaskPool quick{8};
  // Enough for several streamed answers and screen reads at once; more
  // slow calls queue behind each other, never behind quick ones.
  TaskPool slow{16};
  // Starting and stopping a recording: never behind a streamed answer, so
  // a recording can always be stopped. Two threads: a stop can run while
  // a start waits for the microphone.
  TaskPool meeting{2};
};

Lanes& lanes() {
  static Lanes* instance = new Lanes();
  return *instance;
}

constexpr Lane kLanes[] = {Lane::quick, Lane::slow, Lane::meeting};

TaskPool& pool_of(Lane lane) {
  switch (lane) {
    case Lane::quick: return lanes().quick;
    case Lane::slow: return lanes().slow;
    case Lane::meeting: return lanes().meeting;
  }
  return lanes().quick;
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

struct PendingCall {
  const CommandEntry& entry;
  Arguments arguments;
  CommandContext context;
  CommandReply reply;
};

std::string state_not_managed(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) + "`";
}

}  // namespace

bool dispatch_command(std::string_view name, Arguments arguments, CommandContext context, CommandReply reply) {
  const auto& table = command_table();
  const auto found = table.find(name);
  if (found == table.end()) return false;
  const CommandEntry& entry = found->second;
  auto call =
      std::make_shared<PendingCall>(PendingCall{entry, std::move(arguments), std::move(context), std::move(reply)});
  const bool taken =
      pool_of(entry.lane).post([call] { run_call(call->entry, call->arguments, call->context, call->reply); });
  if (!taken) call->reply(fail(std::string(kShuttingDown)));
  return true;
}

Result<OrderedJson> invoke_command(std::string_view name, Arguments arguments, CommandContext context) {
  auto answer = std::make_shared<std::promise<Result<OrderedJson>>>();
  auto future = answer->get_future();
  const bool handled = dispatch_command(name, std::move(arguments), std::move(context),
                                        [answer](Result<OrderedJson> reply) { answer->set_value(std::move(reply)); });
  if (!handled) return fail(command_not_found(name));
  try {
    return future.get();
  } catch (const std::future_error&) {
    // Dropped from its lane's queue by the shutdown routine.
    return fail(std::string(kShuttingDown));
  }
}

void close_command_lanes() {
  for (Lane lane : kLanes) pool_of(lane).close();
}

bool wait_for_command_lanes(Deadline deadline) {
  bool all_ended = true;
  for (Lane lane : kLanes) all_ended = pool_of(lane).wait_until(deadline) && all_ended;
  return all_ended;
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
