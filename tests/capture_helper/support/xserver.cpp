#include "support/xserver.h"

#include <sstream>
#include <stdexcept>
#include <thread>

#include "x11/windows.h"

namespace velmarin::testing {

namespace {

using namespace std::chrono_literals;

std::vector<std::string> xvfb_command(const ScreenSize& size) {
  std::string screen = std::to_string(size.width) + "x" + std::to_string(size.height) + "x" +
                       std::to_string(size.depth);
  // -displayfd picks a free display number and writes it to our pipe.
  return {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
}

}  // namespace

XServer::XServer(ScreenSize size) : xvfb_(xvfb_command(size), {}, true) {
  auto number = xvfb_.read_line(15s);
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + *number;
  connection_ = x11::open_display(name_.c_str());
  if (!connection_) throw std::runtime_error("cannot connect to Xvfb on " + name_);
}

EnvironmentChanges XServer::environment() const {
  return {{"DISPLAY", name_}, {"WAYLAND_DISPLAY", std::nullopt}, {"XAUTHORITY", std::nullopt}};
}

bool eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

Child start_window_manager(const XServer& server) {
  Child openbox({"openbox", "--sm-disable"}, server.environment(), false);
  if (!eventually([&] { return x11::has_window_manager(server.display()); })) {
    throw std::runtime_error("openbox did not start");
  }
  return openbox;
}

FixtureWindows start_fixture(const XServer& server, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{X11_FIXTURE_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  FixtureWindows fixture{Child(argv, server.environment(), true), {}};
  auto line = fixture.process.read_line(15s);
  if (!line || !line->starts_with("ready")) throw std::runtime_error("x11-fixture did not start");
  std::istringstream words(line->substr(5));
  for (Window window; words >> window;) fixture.windows.push_back(window);
  return fixture;
}

}  // namespace velmarin::testing
