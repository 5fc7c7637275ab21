#pragma once
// The fixture ladder: each rung adds one thing to the rung below it.
//
//   SandboxedTest    a private temporary directory, removed after the test
//   EnvironmentTest  environment changes, restored after the test
//   StoreTest        a real store in the sandbox (support/store.h)
//
// The area fixtures (tests/<area>/*_fixture.h) stand on StoreTest. The
// same pieces serve tests without a fixture: TemporaryDirectory,
// ScopedEnvironment, TestStore.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scoped_environment.h"
#include "support/temporary_directory.h"

namespace velmarin::testing {

class SandboxedTest : public ::testing::Test {
 protected:
  const std::filesystem::path& sandbox() const { return sandbox_.path(); }

 private:
  TemporaryDirectory sandbox_;
};

class EnvironmentTest : public SandboxedTest {
 protected:
  // Points the application data folder (meetings, models), which the code
  // finds through XDG_DATA_HOME, into the sandbox.
  void use_sandboxed_data_home() { environment.set("XDG_DATA_HOME", (sandbox() / "data").string()); }

  ScopedEnvironment environment;
};

}  // namespace velmarin::testing
