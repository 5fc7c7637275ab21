// Stands in for velmarin-desktop in the relaunch tests. With "relaunch" it
// does what the desktop does after its orderly exit; without arguments (as
// a relaunch starts it) it appends "probe" to the file $RELAUNCH_MARKER.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "update/installation.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "relaunch") {
    const velmarin::Error error = velmarin::update::exec_relaunch_target();
    std::fprintf(stderr, "%s\n", error.message.c_str());
    return 1;
  }
  const char* marker = std::getenv("RELAUNCH_MARKER");
  if (!marker) return 2;
  std::ofstream(marker, std::ios::app) << "probe\n";
  return 0;
}
