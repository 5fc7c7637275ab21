#include "support/resolver_guard.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <cstdio>
#include <mutex>
#include <string_view>

namespace velmarin::testing {
namespace {

std::mutex refused_mutex;
std::vector<std::string>& refused_names() {
  static std::vector<std::string> names;
  return names;
}

bool is_loopback_literal(const char* node) {
  in_addr v4{};
  if (::inet_pton(AF_INET, node, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, node, &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

bool may_resolve(const char* node) {
  if (node == nullptr) return true;  // a listening socket's own addresses
  const std::string_view name(node);
  return name == "localhost" || name == "localhost." || is_loopback_literal(node);
}

void refuse(const char* node) {
  {
    std::lock_guard lock(refused_mutex);
    refused_names().emplace_back(node);
  }
  std::fprintf(stderr, "%s refused to look up \"%s\": tests reach only loopback addresses\n", kResolverGuardMark, node);
  // A program without tests of its own (the test server that tests start)
  // has no test to fail: its line on standard error is the report.
  if (::testing::UnitTest::GetInstance()->total_test_count() > 0) {
    ADD_FAILURE() << "the name \"" << node << "\" was sent to the system's resolver";
  }
}

}  // namespace

std::vector<std::string> names_refused_by_resolver_guard() {
  std::lock_guard lock(refused_mutex);
  return refused_names();
}

}  // namespace velmarin::testing

// Found before the C library's own by every library of the test program
// (libcurl, cpp-httplib), since the program's symbols come first.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
  using Resolve = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto system_resolve = reinterpret_cast<Resolve>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  if (!velmarin::testing::may_resolve(node)) {
    velmarin::testing::refuse(node);
    return EAI_NONAME;
  }
  return system_resolve(node, service, hints, result);
}
