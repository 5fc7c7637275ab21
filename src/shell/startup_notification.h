#pragma once
// A launcher's startup notification: the id a launch brings, which the
// window it opens takes, and the end of its sequence, which stops the
// launcher's busy feedback ("Starting Velmarin"). Every launch's sequence
// ends once its request is handled, whether or not it opened a window, and
// no later request gets its id.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmarin::shell {

struct LaunchIds {
  // DESKTOP_STARTUP_ID, or else the Wayland activation token, which serves
  // as the startup id under XWayland; empty when the start was no launch.
  std::string startup_id;
  // XDG_ACTIVATION_TOKEN as given.
  std::string activation_token;
};

// Takes the launch's ids out of the environment. GTK would keep the startup
// id for whatever window comes first, and the programs this one starts
// must not inherit either. Call it before GTK opens the display and before
// any thread runs: it writes the environment.
LaunchIds take_launch_ids();

// The launch time a startup id carries ("..._TIME<time>"); none without one.
std::optional<std::uint32_t> launch_time(std::string_view startup_id);

// Ends the launch's sequence, for one that opened no window (a window GTK
// maps with the id ends it itself). Main thread; nothing off X11.
void end_startup_sequence(const std::string& startup_id);

}  // namespace velmarin::shell
