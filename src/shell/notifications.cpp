#include "shell/notifications.h"

#include <libnotify/notify.h>

#include "core/constants.h"
#include "core/log.h"
#include "shell/gobject.h"

namespace velmarin::shell {

Notifier::Notifier() { notify_init("Velmarin"); }

Notifier::~Notifier() { notify_uninit(); }

void Notifier::show(const std::string& title, const std::string& body) {
  const std::string icon(kAppIdentifier);
  auto notification = adopt(notify_notification_new(title.c_str(), body.c_str(), icon.c_str()));
  // The entry lets the notification server show the app's name and icon
  // and group its notifications.
  notify_notification_set_hint(notification.get(), "desktop-entry", g_variant_new_string(icon.c_str()));
  GError* raw_error = nullptr;
  if (!notify_notification_show(notification.get(), &raw_error)) {
    GErrorPtr error(raw_error);
    log_error("Shell", std::string("Could not show a notification: ") + (error ? error->message : ""));
  }
}

}  // namespace velmarin::shell
