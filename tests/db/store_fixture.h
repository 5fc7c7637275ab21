#pragma once
// The store tests' fixtures: the ladder's store (support/store.h) with
// records of chosen creation times, and the same on a manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.h"
#include "support/manual_clock.h"
#include "support/store.h"

namespace velmarin::db::testing {

using velmarin::testing::ManualClock;
using velmarin::testing::RawSql;
using velmarin::testing::TestStore;

class StoreTest : public velmarin::testing::StoreTest {
 protected:
  // Adds a record with a chosen type and creation time.
  std::string add_record(std::string_view type, std::string_view title, std::string_view created_at,
                         std::optional<std::string> tags = std::nullopt) {
    auto id = db->insert_record({.record_type = std::string(type), .title = std::string(title), .tags = tags});
    EXPECT_TRUE(id) << id.error();
    raw->exec("UPDATE records SET created_at = ?1, updated_at = ?1 WHERE id = ?2", created_at, *id);
    return *id;
  }
};

// A store whose own timestamps come from a manual clock standing at
// 2026-03-10T10:00:00Z.
class ClockedStoreTest : public StoreTest {
 protected:
  static SystemTime ten_o_clock() {
    using namespace std::chrono;
    return sys_days{year{2026} / 3 / 10} + hours(10);
  }
  Clock& store_clock() override { return clock; }

  ManualClock clock{ten_o_clock()};
};

}  // namespace velmarin::db::testing
