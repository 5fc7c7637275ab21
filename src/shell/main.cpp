// velmarin-desktop: the tray application.

#include <cstdio>
#include <exception>

#include "shell/desktop.h"

int main(int argc, char** argv) {
  try {
    return velmarin::shell::run_desktop(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velmarin-desktop: %s\n", error.what());
    return 101;
  }
}
