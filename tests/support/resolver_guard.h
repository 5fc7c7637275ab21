#pragma once
// Every test program links a guard in front of the system's name resolver:
// tests may only look up loopback addresses and "localhost". Any other name
// (a real host, or one under ".invalid" that the HTTP client must answer
// itself) fails the running test and is refused without a query leaving
// the machine.

#include <string>
#include <vector>

namespace velmarin::testing {

// Every name the guard refused so far in this process, in order.
std::vector<std::string> names_refused_by_resolver_guard();

}  // namespace velmarin::testing
