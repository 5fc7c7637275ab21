#include "support/x_server.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/eventually.h"
#include "x11/windows.h"

namespace velmarin::testing {

namespace {

using namespace std::chrono_literals;

std::vector<std::string> xvfb_command(const ScreenSize& size, const std::vector<std::string>& options) {
  std::string screen =
      std::to_string(size.width) + "x" + std::to_string(size.height) + "x" + std::to_string(size.depth);
  // -displayfd picks a free display number and writes it to our pipe.
  std::vector<std::string> command = {"Xvfb", "-displayfd", "1",   "-screen", "0",
                                      screen, "-nolisten",  "tcp", "-noreset"};
  command.insert(command.end(), options.begin(), options.end());
  return command;
}

}  // namespace

XServer::XServer(ScreenSize size, const std::vector<std::string>& options)
    : xvfb_(xvfb_command(size, options), {.pipe_stdout = true}) {
  auto number = xvfb_.read_line(15s);
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + *number;
  connection_ = x11::open_display(name_.c_str());
  if (!connection_) throw std::runtime_error("cannot connect to Xvfb on " + name_);
}

EnvironmentChanges XServer::environment() const {
  return {{"DISPLAY", name_}, {"WAYLAND_DISPLAY", std::nullopt}, {"XAUTHORITY", std::nullopt}};
}

Child start_window_manager(const XServer& server) {
  Child openbox({"openbox", "--sm-disable"}, {.environment = server.environment()});
  Display* display = server.display();
  if (!eventually([&] { return x11::has_window_manager(display); })) {
    throw std::runtime_error("openbox did not start");
  }
  // openbox announces itself before it handles map requests, and a window
  // mapped in between stays unmanaged. Map a probe window until it is
  // managed: from then on openbox handles every new window.
  x11::OwnedWindow probe(display, XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0));
  Atom client_list = x11::intern_atom(display, "_NET_CLIENT_LIST");
  auto probe_managed = [&] {
    auto clients = x11::read_window_list(display, DefaultRootWindow(display), client_list);
    return std::find(clients.begin(), clients.end(), probe.get()) != clients.end();
  };
  bool managed = false;
  for (int attempt = 0; attempt < 20 && !managed; ++attempt) {
    XUnmapWindow(display, probe.get());
    XMapWindow(display, probe.get());
    XFlush(display);
    for (int wait = 0; wait < 25 && !managed; ++wait) {
      std::this_thread::sleep_for(20ms);
      managed = probe_managed();
    }
  }
  if (!managed) throw std::runtime_error("openbox does not manage windows");
  return openbox;
}

Child start_compositing_manager(const XServer& server) {
  Child xcompmgr({"xcompmgr"}, {.environment = server.environment()});
  const Atom selection = x11::intern_atom(server.display(), "_NET_WM_CM_S0");
  if (!eventually([&] { return XGetSelectionOwner(server.display(), selection) != None; }))
    throw std::runtime_error("xcompmgr did not start");
  return xcompmgr;
}

FixtureWindows start_fixture(const XServer& server, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{X11_FIXTURE_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  FixtureWindows fixture{Child(argv, {.environment = server.environment(), .pipe_stdout = true}), {}};
  auto line = fixture.process.read_line(15s);
  if (!line || !line->starts_with("ready")) throw std::runtime_error("x11-fixture did not start");
  std::istringstream words(line->substr(5));
  for (Window window; words >> window;) fixture.windows.push_back(window);
  return fixture;
}

}  // namespace velmarin::testing
