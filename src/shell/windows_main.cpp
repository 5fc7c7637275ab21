// velmarin-windows: the desktop's windows, started by velmarin-desktop.

#include <cstdio>
#include <exception>

#include "shell/embedded_assets.h"
#include "shell/windows_process.h"

int main() {
  try {
    return velmarin::shell::run_windows_process(
        velmarin::shell::compressed_assets(velmarin::shell::embedded_web_files()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velmarin-windows: %s\n", error.what());
    return 101;
  }
}
