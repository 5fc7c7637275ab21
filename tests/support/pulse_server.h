#pragma once
// A private pulseaudio daemon for tests: its own runtime folder, home and
// socket, a null sink, and the sources a test asks for. PULSE_SERVER points
// the client library at it while the object lives.

#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/scoped_environment.h"
#include "support/temporary_directory.h"

namespace velmarin::testing {

class PulseServer {
 public:
  // `lines`: extra configuration lines (load-module ..., set-default-source ...).
  explicit PulseServer(const std::vector<std::string>& lines);

  bool ready() const { return ready_; }
  // A paused server accepts connections and never answers them, like a
  // sound server that hangs.
  void pause() { daemon_->signal(SIGSTOP); }
  void resume() { daemon_->signal(SIGCONT); }
  std::string log() const;

 private:
  TemporaryDirectory root_;
  std::optional<Child> daemon_;
  ScopedEnvironment environment_;
  bool ready_ = false;
};

// Configuration lines for the usual cases.
std::vector<std::string> sine_microphone(int rate = 48000);
std::vector<std::string> silent_microphone();
std::vector<std::string> only_a_monitor();

}  // namespace velmarin::testing
