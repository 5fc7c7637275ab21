#pragma once
// Running velmarin-capture itself, as the desktop does.

#include <string>
#include <vector>

#include "support/processes.h"
#include "support/x_server.h"

namespace velmarin::testing {

// Runs velmarin-capture with `arguments` against the server, with extra
// environment changes on top.
Finished run_helper(const XServer& server, const std::vector<std::string>& arguments,
                    const EnvironmentChanges& extra = {});

// The same without any X server reachable.
Finished run_helper_without_display(const std::vector<std::string>& arguments);

}  // namespace velmarin::testing
