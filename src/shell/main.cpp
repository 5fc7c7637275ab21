// velmarin-desktop: the tray application.

#include <cstdio>
#include <exception>

#include "shell/desktop.h"
#include "shell/embedded_assets.h"

int main(int argc, char** argv) {
  try {
    return velmarin::shell::run_desktop(argc, argv,
                                        velmarin::shell::compressed_assets(velmarin::shell::embedded_web_files()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velmarin-desktop: %s\n", error.what());
    return 101;
  }
}
