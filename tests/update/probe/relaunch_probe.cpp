// Stands in for velmarin-desktop in the relaunch tests. With "relaunch" it
// does what the desktop does after its orderly exit; otherwise (as a
// relaunch starts it) it appends "probe" and its arguments as one line to
// the file $RELAUNCH_MARKER.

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
  std::ofstream noted(marker, std::ios::app);
  noted << "probe";
  for (int i = 1; i < argc; ++i) noted << ' ' << argv[i];
  noted << '\n';
  return 0;
}
