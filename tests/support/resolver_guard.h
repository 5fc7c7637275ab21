#pragma once
// Every test program, and the test server that tests start, links a guard
// in front of the system's name resolver: tests may only look up loopback
// addresses and "localhost". Any other name (a real host, or one under
// ".invalid" that the HTTP client must answer itself) is refused without a
// query leaving the machine, with a line on standard error that begins
// with kResolverGuardMark, and fails the running test of a test program.

#include <string>
#include <vector>

namespace velmarin::testing {

inline constexpr const char* kResolverGuardMark = "[resolver guard]";

// Every name the guard refused so far in this process, in order.
std::vector<std::string> names_refused_by_resolver_guard();

}  // namespace velmarin::testing
