#include "shell/display.h"

#include <gtk/gtk.h>

namespace velmarin::shell {

// GDK would set up OpenGL as it opens the display, only to choose its
// visuals, loading the GL driver (with Mesa's software one, LLVM: over
// 40 MB) into a process that mostly sits in the tray. Nothing here draws
// with GDK's GL: the web process renders the pages and WebKit loads what
// its views need with the first one. So GL is turned off for the opening
// alone, and the programs we start inherit nothing. The environment is no
// place to write once threads read it, hence the call before any runs.
bool open_display_without_gl() {
  gdk_set_allowed_backends("x11");
  if (g_getenv("GDK_GL")) return gtk_init_check(nullptr, nullptr);
  g_setenv("GDK_GL", "disable", TRUE);
  const bool opened = gtk_init_check(nullptr, nullptr);
  g_unsetenv("GDK_GL");
  return opened;
}

}  // namespace velmarin::shell
