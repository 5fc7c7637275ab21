#include "capture/selection.h"

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "platform/platform.h"
#include "support/x_server.h"

namespace velmarin::capture {
namespace {

using testing::eventually;
using testing::RecordingAppHandle;
using testing::TestStore;

SelectionReader returns(std::optional<std::string> text) {
  return [text] { return text; };
}

TEST(Preview, SixtyBytesWholeLongerCutAtACharacter) {
  const std::string sixty(60, 'a');
  EXPECT_EQ(notification_preview(sixty), sixty);
  EXPECT_EQ(notification_preview(sixty + "b"), std::string(57, 'a') + "...");
  // "é" takes bytes 57 and 58: it is left out whole.
  const std::string accented = std::string(56, 'a') + "\u00E9" + std::string(10, 'b');
  EXPECT_EQ(notification_preview(accented), std::string(56, 'a') + "...");
}

TEST(SaveSelection, Outcomes) {
  struct Case {
    std::string name;
    std::optional<std::string> selection;
    std::string title;
    std::string body;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"nothing selected", std::nullopt, "Velmarin", "No text selected. Select some text and try again.", false},
      {"one word", "hello", "Velmarin", "No text selected. Select some text and try again.", false},
      {"two words kept untrimmed", "  hello world\n", "Saved to Velmarin", "  hello world\n", true},
  };
  for (const Case& c : cases) {
    TestStore store;
    RecordingAppHandle app;
    save_selection(app, &store.db(), returns(c.selection));
    auto notes = app.notifications();
    ASSERT_EQ(notes.size(), 1u) << c.name;
    EXPECT_EQ(notes[0].name, c.title) << c.name;
    EXPECT_EQ(notes[0].payload["body"], c.body) << c.name;
    auto items = store.db().get_all_raw_items(10, std::nullopt);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), c.stored ? 1u : 0u) << c.name;
    if (c.stored) {
      EXPECT_EQ((*items)[0].content, *c.selection);
      EXPECT_EQ((*items)[0].source_type, "selection");
      EXPECT_EQ((*items)[0].metadata, R"({"capture_type":"selection","source":"manual_selection"})");
    }
  }
}

TEST(SaveSelection, StoreFailureAndMissingStore) {
  TestStore store;
  store.sql("CREATE TRIGGER t BEFORE INSERT ON raw_items BEGIN SELECT RAISE(ABORT, 'read-only store'); END");
  RecordingAppHandle app;
  save_selection(app, &store.db(), returns("two words"));
  ASSERT_EQ(app.notifications().size(), 1u);
  EXPECT_EQ(app.notifications()[0].name, "Velmarin");
  EXPECT_EQ(app.notifications()[0].payload["body"], "Failed to save: read-only store");

  RecordingAppHandle silent;
  save_selection(silent, nullptr, returns("two words"));
  EXPECT_TRUE(silent.calls().empty());
}

TEST(SaveSelection, ReadsThePrimarySelectionOfTheDisplay) {
  velmarin::testing::XServer server;
  const velmarin::testing::ScopedEnvironment display(server.environment());
  auto owner = velmarin::testing::start_fixture(
      server, {"--windows", "0", "--own", "PRIMARY", "--text", "selected in a terminal"});
  TestStore store;
  RecordingAppHandle app;
  save_selection(app, &store.db());
  ASSERT_EQ(app.notifications().size(), 1u);
  EXPECT_EQ(app.notifications()[0].name, "Saved to Velmarin");
  auto items = store.db().get_all_raw_items(10, std::nullopt);
  ASSERT_TRUE(items && items->size() == 1);
  EXPECT_EQ((*items)[0].content, "selected in a terminal");
}

TEST(ServiceText, SavedWithoutWordCountAndDroppedWhenUnusable) {
  TestStore store;
  // Before the handle is stored, texts are dropped.
  handle_service_text("early text", store.shared());
  auto app = std::make_shared<RecordingAppHandle>();
  platform::platform_store_app_handle(app);
  platform::platform_store_app_handle(std::make_shared<RecordingAppHandle>());  // the first one stays
  ASSERT_EQ(platform::stored_app_handle(), app);

  handle_service_text(nullptr, store.shared());
  handle_service_text(" \n\t ", store.shared());
  handle_service_text("bad \xFF utf8", store.shared());
  handle_service_text("  word", store.shared());
  ASSERT_TRUE(eventually([&] { return app->notifications().size() == 1; }));
  EXPECT_EQ(app->notifications()[0].name, "Saved to Velmarin");
  EXPECT_EQ(app->notifications()[0].payload["body"], "  word");
  auto items = store.db().get_all_raw_items(10, std::nullopt);
  ASSERT_TRUE(items && items->size() == 1);
  EXPECT_EQ((*items)[0].content, "  word");
  EXPECT_EQ((*items)[0].metadata, R"({"capture_type":"selection","source":"services_menu"})");
}

TEST(CaptureText, StoresAsGivenAndReportsStoreErrors) {
  TestStore store;
  auto id = capture_text(store.db(), "", "chat", std::nullopt);
  ASSERT_TRUE(id) << id.error();
  auto item = store.db().get_raw_item_by_id(*id);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->content, "");
  EXPECT_EQ(item->metadata, std::nullopt);
  EXPECT_EQ(store.db().get_recent_jobs(10, 0)->size(), 1u);

  store.sql("CREATE TRIGGER t BEFORE INSERT ON job_queue BEGIN SELECT RAISE(ABORT, 'no queue'); END");
  auto queued = capture_text(store.db(), "text", "quick_capture", std::string(R"({"project_id":"p1"})"));
  ASSERT_FALSE(queued);
  EXPECT_EQ(queued.error(), "no queue");
  EXPECT_EQ(store.db().get_all_raw_items(10, std::nullopt)->size(), 2u);
}

}  // namespace
}  // namespace velmarin::capture
