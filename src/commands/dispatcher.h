#pragma once
// The one road from the pages into the back end: named commands with one
// JSON object of arguments, each answered once with a JSON value or an
// error text.
//
// `dispatch_command` only looks the name up (exactly, byte for byte) and
// starts the command as a task; it never reads an argument or runs a body
// on the caller's thread. Commands run on three pools of their own: quick
// ones (store reads and writes, the meeting status, settings), slow ones
// (language-model calls that may stream for two minutes, screen reading,
// the account check) and the meeting lane (start and stop of a recording).
// A slow call can therefore wait only behind other slow calls: neither the
// one-second meeting-status poll of the pages nor the stop of a recording
// is ever held up by streamed answers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arguments.h"
#include "core/app_handle.h"
#include "core/json.h"
#include "core/result.h"
#include "core/task_pool.h"

namespace velmarin::db {
class Database;
}
namespace velmarin::capture {
struct MeetingState;
}

namespace velmarin::commands {

// What the application hands every call besides its arguments. The store
// and the meeting state are the application's shared state (null until
// registered); `app` is the calling page's handle.
struct CommandContext {
  std::shared_ptr<db::Database> db;
  std::shared_ptr<capture::MeetingState> meeting_state;
  std::shared_ptr<AppHandle> app;
};

// Receives a call's answer or error text, once, on a pool thread (on the
// caller's thread when the lanes are already closed).
using CommandReply = std::function<void(Result<OrderedJson>)>;

// Starts the command `name` as a task and returns true at once; returns
// false, without replying, when no command has that name.
bool dispatch_command(std::string_view name, Arguments arguments, CommandContext context, CommandReply reply);

// Dispatches and waits for the answer; a name that no command has gives
// the text of `command_not_found`.
Result<OrderedJson> invoke_command(std::string_view name, Arguments arguments, CommandContext context);

// "Command <name> not found": how the bridge refuses a name no command has.
std::string command_not_found(std::string_view name);

// The answer of a call that came too late: the lanes are closed.
inline constexpr std::string_view kShuttingDown = "The application is shutting down";

// For quitting (see shutdown.h): the lanes take no more calls (a later call
// is answered with kShuttingDown) and the queued calls are dropped
// unanswered. Then the running calls get until `deadline`; true when none
// runs any more.
void close_command_lanes();
bool wait_for_command_lanes(Deadline deadline);

// The names of every registered command, sorted.
std::vector<std::string> command_names();

// One call as a command body sees it: its injected values and arguments.
class CommandCall {
 public:
  CommandCall(std::string_view name, const Arguments& arguments, const CommandContext& context)
      : name_(name), arguments_(name, arguments), context_(context) {}

  std::string_view name() const { return name_; }
  const ArgumentReader& arguments() const { return arguments_; }

  // The injected values; an error names the key and the command when the
  // application has not registered it.
  Result<std::shared_ptr<db::Database>> db() const;
  Result<std::shared_ptr<capture::MeetingState>> meeting_state() const;
  Result<std::shared_ptr<AppHandle>> app() const;

 private:
  std::string_view name_;
  ArgumentReader arguments_;
  const CommandContext& context_;
};

using CommandBody = std::function<Result<OrderedJson>(const CommandCall&)>;

// Most commands take only the store: such a body gets it already read, and
// the call fails with the state error when the store is not registered.
using StoreCommandBody = std::function<Result<OrderedJson>(db::Database&, const ArgumentReader&)>;
CommandBody with_store(StoreCommandBody body);

// Where a command runs: `slow` for calls that wait on the network or a
// child process for seconds to minutes; `meeting` for the start and stop
// of a recording.
enum class Lane { quick, slow, meeting };

struct CommandEntry {
  std::string name;
  Lane lane = Lane::quick;
  CommandBody body;
};

}  // namespace velmarin::commands
