#pragma once
// Opening the X display the way the desktop wants it.

namespace velmarin::shell {

// Opens the default display through GDK (X11 only; global shortcuts,
// window placement and the screen reader need X11) without setting up
// OpenGL, unless the user chose with GDK_GL. The program is named after
// the application id first, so its windows' WM_CLASS is that id. Call it before any thread
// runs: it writes the environment. True when the display is open.
bool open_display_without_gl();

}  // namespace velmarin::shell
