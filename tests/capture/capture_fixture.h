#pragma once
// The capture tests' fixture pieces: a store whose test also gets the
// application data folder (where meetings are recorded) in its own
// directory, on top of the test-support library's store, log capture,
// polling, clock and app handle.

#include <filesystem>
#include <memory>
#include <string_view>

#include "db/database.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/recording_app_handle.h"
#include "support/scoped_environment.h"
#include "support/store.h"

namespace velmarin::capture::testing {

using velmarin::testing::eventually;
using velmarin::testing::LogCapture;
using velmarin::testing::ManualClock;
using velmarin::testing::RecordingAppHandle;
using velmarin::testing::TestStore;

// A store of its own, and XDG_DATA_HOME pointing into the same temporary
// directory while the object lives.
class StoreWithDataHome {
 public:
  db::Database& db() { return store_.db(); }
  const std::shared_ptr<db::Database>& shared() const { return store_.shared(); }
  void sql(std::string_view statement) { store_.sql(statement); }

 private:
  TestStore store_;
  velmarin::testing::ScopedEnvironment data_home_{{"XDG_DATA_HOME", (store_.directory() / "data").string()}};
};

}  // namespace velmarin::capture::testing
