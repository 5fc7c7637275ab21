#include "shell/display.h"

#include <gtk/gtk.h>

#include <string>

#include "core/constants.h"

namespace velmarin::shell {

// GDK would set up OpenGL as it opens the display, only to choose its
// visuals, loading the GL driver (with Mesa's software one, LLVM: over
// 40 MB) into a process that mostly sits in the tray. Nothing here draws
// with GDK's GL: the web process renders the pages and WebKit loads what
// its views need with the first one. So GL is turned off for the opening
// alone, and the programs we start inherit nothing. The environment is no
// place to write once threads read it, hence the call before any runs.
bool open_display_without_gl() {
  // GDK names every window's WM_CLASS after these, and docks, task switchers and the desktop entry's
  // StartupWMClass find the application by it.
  const std::string id(kAppIdentifier);
  g_set_prgname(id.c_str());
  g_set_application_name("Velmarin");
  gdk_set_allowed_backends("x11");
  const bool own_choice = g_getenv("GDK_GL") != nullptr;
  if (!own_choice) g_setenv("GDK_GL", "disable", TRUE);
  const bool opened = gtk_init_check(nullptr, nullptr);
  if (!own_choice) g_unsetenv("GDK_GL");
  // GTK's start-up sets the class from the program name, capitalised.
  gdk_set_program_class(id.c_str());
  return opened;
}

}  // namespace velmarin::shell
