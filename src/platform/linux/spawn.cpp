#include "platform/linux/spawn.h"

#include <spawn.h>
#include <unistd.h>

#include <system_error>

extern char** environ;

namespace velmarin::platform {
namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

}  // namespace

Result<pid_t> spawn_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            ChildStreams streams) {
  FileActions file_actions;
  posix_spawn_file_actions_t* actions = &file_actions.actions;
  int prepared = 0;
  if (streams.out >= 0) prepared = posix_spawn_file_actions_adddup2(actions, streams.out, STDOUT_FILENO);
  if (prepared == 0 && streams.err >= 0) {
    prepared = posix_spawn_file_actions_adddup2(actions, streams.err, STDERR_FILENO);
  }
  // After the dup2s, so the streams' own descriptors go as well.
  if (prepared == 0) prepared = posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
  if (prepared != 0) return fail(std::generic_category().message(prepared));

  std::vector<std::string> owned{program.string()};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, owned.front().c_str(), actions, nullptr, argv.data(), environ);
  if (spawned != 0) return fail(std::generic_category().message(spawned));
  return pid;
}

}  // namespace velmarin::platform
