#pragma once
// System notifications through the desktop's notification service, sent as
// "Velmarin" with the application's icon (by its name in the icon theme).
// Main thread only.

#include <string>

namespace velmarin::shell {

class Notifier {
 public:
  Notifier();
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Shows a notification with a title and a body; a failure is only logged.
  void show(const std::string& title, const std::string& body);
};

}  // namespace velmarin::shell
