#pragma once
// The text the user copies in a window, owned by the desktop. An X
// selection lives only as long as the client that owns it, and the
// windows' process ends a while after its last window closes; the desktop
// lives all session, so what was copied stays there to paste on a session
// without a clipboard manager.
//
// Main thread only.

#include <string>

namespace velmarin::shell {

// Takes the CLIPBOARD selection, offering `text`.
void own_clipboard_text(const std::string& text);

}  // namespace velmarin::shell
