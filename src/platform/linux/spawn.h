#pragma once
// Starting child programs through argv (no shell). A child keeps only its
// standard input, output and error: every other descriptor of ours (open
// HTTP connections, the store's file, pipes of other children) is closed
// in it, whether or not it was opened close-on-exec.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace velmarin::platform {

// Descriptors that become the child's standard output and error; -1 keeps
// ours.
struct ChildStreams {
  int out = -1;
  int err = -1;
};

// Starts `program` with `arguments` after its name and our environment;
// the child's pid, or the system's error text.
Result<pid_t> spawn_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            ChildStreams streams = {});

}  // namespace velmarin::platform
