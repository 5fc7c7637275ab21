#include <sys/stat.h>

#include <gmock/gmock.h>

#include "db/schema.h"
#include "store_fixture.h"

namespace velmarin::db::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

mode_t permission_bits(const std::filesystem::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  return status.st_mode & 0777;
}

std::vector<std::string> schema_names(RawSql& raw, std::string_view type) {
  std::vector<std::string> names;
  auto rows = query_rows<std::string>(
      raw.get(), "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%' ORDER BY name",
      UnreadableRow::fail_call, [](const Statement& row) { return row.text(0); }, type);
  EXPECT_TRUE(rows);
  return rows ? *rows : names;
}

std::vector<std::int64_t> migration_versions(RawSql& raw) {
  auto rows = query_rows<std::int64_t>(raw.get(), "SELECT version FROM _migrations ORDER BY version",
                                       UnreadableRow::fail_call, [](const Statement& row) { return row.integer(0); });
  EXPECT_TRUE(rows);
  return rows ? *rows : std::vector<std::int64_t>{};
}

// Database::open finds the store through HOME: these tests point HOME at
// their sandbox for their length.
class DatabaseOpen : public velmarin::testing::EnvironmentTest {
 protected:
  void SetUp() override { environment.set("HOME", sandbox().string()); }
  std::filesystem::path store_file() const { return sandbox() / ".velmarin" / "velmarin.db"; }
};

TEST_F(DatabaseOpen, FreshHomeGetsPrivateDirectoryFileAndTheWholeSchema) {
  auto db = Database::open();
  ASSERT_TRUE(db) << db.error();
  ASSERT_TRUE((*db)->set_config("theme", "dark"));

  EXPECT_EQ(permission_bits(sandbox() / ".velmarin"), 0700);
  for (const char* name : {"velmarin.db", "velmarin.db-wal", "velmarin.db-shm"}) {
    EXPECT_EQ(permission_bits(sandbox() / ".velmarin" / name), 0600) << name;
  }

  RawSql raw(store_file());
  EXPECT_THAT(migration_versions(raw), ElementsAre(1, 2, 3));
  EXPECT_THAT(schema_names(raw, "table"), UnorderedElementsAreArray<std::string>({"_migrations",
                                                                                  "app_config",
                                                                                  "raw_items",
                                                                                  "records",
                                                                                  "entities",
                                                                                  "record_entities",
                                                                                  "record_links",
                                                                                  "embeddings",
                                                                                  "boards",
                                                                                  "board_nodes",
                                                                                  "board_edges",
                                                                                  "chat_threads",
                                                                                  "chat_messages",
                                                                                  "job_queue",
                                                                                  "projects",
                                                                                  "project_records",
                                                                                  "notifications",
                                                                                  "records_search",
                                                                                  "records_search_data",
                                                                                  "records_search_idx",
                                                                                  "records_search_config"}));
  EXPECT_THAT(schema_names(raw, "trigger"),
              UnorderedElementsAreArray<std::string>(
                  {"records_search_insert", "records_search_delete", "records_search_update"}));
  EXPECT_THAT(
      schema_names(raw, "index"),
      UnorderedElementsAreArray<std::string>(
          {"idx_raw_items_status", "idx_records_type", "idx_records_created", "idx_entities_normalized",
           "idx_re_record", "idx_re_entity", "idx_rl_from", "idx_rl_to", "idx_bn_board", "idx_be_board",
           "idx_cm_thread", "idx_jq_status", "idx_jq_type", "idx_pr_project", "idx_pr_record", "idx_notif_status"}));
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
}

TEST_F(DatabaseOpen, NarrowsModesOfAnExistingDirectoryAndFile) {
  std::filesystem::create_directories(sandbox() / ".velmarin");
  ::chmod((sandbox() / ".velmarin").c_str(), 0755);
  { RawSql create(store_file()); }
  ::chmod(store_file().c_str(), 0644);

  auto db = Database::open();
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(permission_bits(sandbox() / ".velmarin"), 0700);
  EXPECT_EQ(permission_bits(store_file()), 0600);
}

TEST_F(DatabaseOpen, VersionOneFileGainsTheLaterVersionsWithItsDataIntact) {
  std::filesystem::create_directories(sandbox() / ".velmarin");
  {
    RawSql old(store_file());
    old.exec(schema::kCreateMigrations);
    ASSERT_TRUE(execute_batch(old.get(), schema::kVersion1));
    old.exec("INSERT INTO _migrations (version, applied_at) VALUES (1, '2024-01-01 00:00:00')");
    old.exec(
        "INSERT INTO records (id, type, title, created_at, updated_at) "
        "VALUES ('r1', 'note', 'Kept', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')");
    old.exec("INSERT INTO app_config (key, value) VALUES ('device_id', 'abc')");
  }

  auto db = Database::open();
  ASSERT_TRUE(db) << db.error();
  // The keyword index, version 3, is built in the background.
  ASSERT_TRUE((*db)->wait_for_search_index());
  RawSql raw(store_file());
  EXPECT_THAT(migration_versions(raw), ElementsAre(1, 2, 3));
  EXPECT_EQ(raw.text("SELECT applied_at FROM _migrations WHERE version = 1"), "2024-01-01 00:00:00");
  auto record = (*db)->get_record("r1");
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->title, "Kept");
  EXPECT_EQ((*db)->get_config("device_id"), "abc");
  auto project = (*db)->create_project("Work", std::nullopt, "#6366f1");
  EXPECT_TRUE(project) << project.error();
}

TEST_F(DatabaseOpen, ReopeningChangesNothing) {
  {
    auto first = Database::open();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE((*first)->set_config("theme", "dark"));
  }
  RawSql raw(store_file());
  raw.exec("UPDATE _migrations SET applied_at = '2000-01-01 00:00:00'");
  const std::int64_t schema_version = raw.count("PRAGMA schema_version");

  auto second = Database::open();
  ASSERT_TRUE(second) << second.error();
  EXPECT_THAT(migration_versions(raw), ElementsAre(1, 2, 3));
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM _migrations WHERE applied_at = '2000-01-01 00:00:00'"), 3);
  EXPECT_EQ(raw.count("PRAGMA schema_version"), schema_version);
  EXPECT_EQ((*second)->get_config("theme"), "dark");
}

TEST_F(DatabaseOpen, FailsClearlyWhenTheStoreDirectoryCannotBeMade) {
  // A plain file where the directory belongs.
  { RawSql blocker(sandbox() / ".velmarin"); }
  auto db = Database::open();
  ASSERT_FALSE(db);
  EXPECT_THAT(db.error(), ::testing::HasSubstr(".velmarin"));
}

TEST_F(StoreTest, ConfigKeepsOneValuePerKeyAndTellsAbsentFromUnreadable) {
  EXPECT_EQ(db->get_config("theme"), std::nullopt);
  ASSERT_TRUE(db->set_config("theme", "light"));
  ASSERT_TRUE(db->set_config("theme", "dark"));
  EXPECT_EQ(db->get_config("theme"), "dark");
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM app_config WHERE key = 'theme'"), 1);

  ASSERT_TRUE(db->set_config("user_name", ""));
  EXPECT_EQ(db->get_config("user_name"), std::optional<std::string>(""));

  auto absent = db->read_config("missing");
  ASSERT_TRUE(absent) << absent.error();
  EXPECT_EQ(*absent, std::nullopt);

  raw->exec("INSERT INTO app_config (key, value) VALUES ('device_id', X'FF00')");
  EXPECT_EQ(db->get_config("device_id"), std::nullopt);
  auto unreadable = db->read_config("device_id");
  EXPECT_FALSE(unreadable);
}

TEST_F(StoreTest, RowsNamingAMissingRecordAreRefusedByForeignKeys) {
  auto entity = db->upsert_entity("person", "Alice");
  ASSERT_TRUE(entity);
  auto project = db->create_project("P", std::nullopt, "#6366f1");
  ASSERT_TRUE(project);
  const std::string missing = "no-such-record";

  const std::vector<std::pair<const char*, Result<void>>> attempts = {
      {"entity link", db->link_record_entity(missing, *entity)},
      {"record link",
       [&]() -> Result<void> {
         auto id = db->insert_record_link(missing, missing, "same_topic", 0.5, std::nullopt);
         if (!id) return id.take_error();
         return ok();
       }()},
      {"embedding", db->insert_embedding(missing, "[1]", "nomic-embed-text")},
      {"membership", db->add_record_to_project(*project, missing, "user")},
  };
  for (const auto& [what, outcome] : attempts) {
    ASSERT_FALSE(outcome) << what;
    EXPECT_EQ(outcome.error(), "FOREIGN KEY constraint failed") << what;
  }
}

}  // namespace
}  // namespace velmarin::db::testing
