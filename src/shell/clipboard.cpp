#include "shell/clipboard.h"

#include <gtk/gtk.h>

namespace velmarin::shell {

void own_clipboard_text(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
}

}  // namespace velmarin::shell
