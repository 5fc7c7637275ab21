#pragma once
// The command line of velmarin-ui-server.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace velmarin::ui_server {

struct Options {
  int port = 0;                                               // 0: any free port
  std::optional<std::string> token;                           // none: a random one
  std::vector<std::pair<std::string, std::string>> settings;  // --set key=value, in order
  std::optional<std::string> seed;                            // --seed file: rows written before the start
  bool capture = false;                                       // run the passive capture loop
  bool help = false;
};

Result<Options> parse_options(int argc, char** argv);
std::string usage();

}  // namespace velmarin::ui_server
