#pragma once
// The X11 layer shared by velmarin-desktop and velmarin-capture:
//
//   display.h     owning handles (Display, windows), error traps, property reads
//   text.h        turning X11 strings (Latin-1 or UTF-8) into UTF-8
//   active_app.h  the frontmost application's name ("Unknown" without one)
//   selection.h   CLIPBOARD and PRIMARY as UTF-8 text
//   windows.h     the windows of a process and bringing them to the front
//
// Threading: Xlib connections are not shared between threads here. Open one
// Display per thread (open_display) and pass it to the functions below; they
// read only the events of windows they create themselves.

#include "x11/active_app.h"
#include "x11/display.h"
#include "x11/selection.h"
#include "x11/text.h"
#include "x11/windows.h"
