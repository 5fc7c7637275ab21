#include "capture/selection.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "capture_fixture.h"
#include "core/constants.h"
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

// The outcomes a service text's sender hears, in order of arrival.
class Outcomes {
 public:
  ServiceTextDone collect() {
    return [this](Result<void> outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(outcome ? "saved" : outcome.error());
    };
  }
  std::vector<std::string> get() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> outcomes_;
};

TEST(ServiceText, SavedWithoutWordCountAndRefusedWhenUnusable) {
  TestStore store;
  Outcomes outcomes;
  // Before the handle is stored, texts are refused.
  handle_service_text("early text", store.shared(), outcomes.collect());
  auto app = std::make_shared<RecordingAppHandle>();
  platform::platform_store_app_handle(app);
  platform::platform_store_app_handle(std::make_shared<RecordingAppHandle>());  // the first one stays
  ASSERT_EQ(platform::stored_app_handle(), app);

  handle_service_text(nullptr, store.shared(), outcomes.collect());
  handle_service_text(" \n\t ", store.shared(), outcomes.collect());
  handle_service_text("bad \xFF utf8", store.shared(), outcomes.collect());
  EXPECT_EQ(outcomes.get(),
            (std::vector<std::string>{"Velmarin is still starting; try again in a moment", "There is no text to save",
                                      "There is no text to save", "The text is not valid UTF-8"}));
  EXPECT_TRUE(app->calls().empty());

  // The sender hears of the text only once the item and its job are
  // committed.
  struct Counts {
    std::size_t items = 0;
    std::int64_t jobs = 0;
  };
  std::promise<Counts> when_saved;
  auto counts = when_saved.get_future();
  handle_service_text("  word", store.shared(), [&](Result<void> outcome) {
    ASSERT_TRUE(outcome) << outcome.error();
    when_saved.set_value({.items = store.db().get_all_raw_items(10, std::nullopt)->size(),
                          .jobs = store.db().get_job_counts()->all});
  });
  ASSERT_TRUE(eventually([&] { return app->notifications().size() == 1; }));
  ASSERT_EQ(counts.wait_for(velmarin::testing::kSafetyNet), std::future_status::ready);
  const Counts saved = counts.get();
  EXPECT_EQ(saved.items, 1u);
  EXPECT_EQ(saved.jobs, 1);
  EXPECT_EQ(app->notifications()[0].name, "Saved to Velmarin");
  EXPECT_EQ(app->notifications()[0].payload["body"], "  word");
  auto items = store.db().get_all_raw_items(10, std::nullopt);
  ASSERT_TRUE(items && items->size() == 1);
  EXPECT_EQ((*items)[0].content, "  word");
  EXPECT_EQ((*items)[0].metadata, R"({"capture_type":"selection","source":"services_menu"})");

  // A store failure reaches the sender and the user.
  store.sql("CREATE TRIGGER t BEFORE INSERT ON job_queue BEGIN SELECT RAISE(ABORT, 'no queue'); END");
  Outcomes failed;
  handle_service_text("another text", store.shared(), failed.collect());
  ASSERT_TRUE(eventually([&] { return failed.get().size() == 1; }));
  EXPECT_EQ(failed.get()[0], "no queue");
  EXPECT_EQ(app->notifications().back().payload["body"], "Failed to save: no queue");
  EXPECT_EQ(store.db().get_all_raw_items(10, std::nullopt)->size(), 1u);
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

  // A job that cannot be queued takes its item with it.
  store.sql("CREATE TRIGGER t BEFORE INSERT ON job_queue BEGIN SELECT RAISE(ABORT, 'no queue'); END");
  auto queued = capture_text(store.db(), "text", "quick_capture", std::string(R"({"project_id":"p1"})"));
  ASSERT_FALSE(queued);
  EXPECT_EQ(queued.error(), "no queue");
  EXPECT_EQ(store.db().get_all_raw_items(10, std::nullopt)->size(), 1u);
}

// Text the user hands over is stored whole up to the store's bound and
// refused, with the reason, one byte past it: by the command, a saved
// selection and the text service alike.
TEST(HandedOverText, RefusedOneBytePastTheBound) {
  const std::string at_bound(kMaxStoredTextBytes, 'a');
  const std::string past = at_bound + "b";
  const std::string too_large = " is too large to store: 1048577 bytes (at most 1 MiB, 1048576 bytes)";
  std::shared_ptr<AppHandle> stored_handle = platform::stored_app_handle();
  if (!stored_handle) {
    platform::platform_store_app_handle(std::make_shared<RecordingAppHandle>());
    stored_handle = platform::stored_app_handle();
  }
  auto& service_app = dynamic_cast<RecordingAppHandle&>(*stored_handle);

  struct Entry {
    std::string name;
    // Hands `text` over; the error the user or caller sees, empty when it
    // was stored.
    std::function<std::string(TestStore&, const std::string&)> hand_over;
    std::string refusal;
  };
  const std::vector<Entry> entries = {
      {"capture_text",
       [](TestStore& store, const std::string& text) {
         auto id = capture_text(store.db(), text, "diru-zuridu", std::nullopt);
         return id ? std::string() : id.error();
       },
       "The text" + too_large},
      {"capture_text metadata",
       [](TestStore& store, const std::string& text) {
         auto id = capture_text(store.db(), "note", "diru-zuridu", text);
         return id ? std::string() : id.error();
       },
       "The metadata" + too_large},
      {"selection",
       [](TestStore& store, const std::string& text) {
         RecordingAppHandle app;
         // Two words, the same length.
         save_selection(app, &store.db(), returns("two words " + text.substr(10)));
         const auto notes = app.notifications();
         return notes.at(0).name == "Velmarin" ? notes[0].payload["body"].get<std::string>() : std::string();
       },
       "Failed to save: The text" + too_large},
      {"text service",
       [&service_app](TestStore& store, const std::string& text) {
         const std::size_t shown = service_app.notifications().size();
         std::promise<std::string> outcome;
         handle_service_text(text.c_str(), store.shared(),
                             [&](Result<void> done) { outcome.set_value(done ? std::string() : done.error()); });
         const std::string error = outcome.get_future().get();
         EXPECT_EQ(service_app.notifications().size(), shown + 1);
         if (!error.empty()) {
           EXPECT_EQ(service_app.notifications().back().payload["body"], "Failed to save: " + error);
         }
         return error;
       },
       "The text" + too_large},
  };
  for (const Entry& entry : entries) {
    TestStore store;
    EXPECT_EQ(entry.hand_over(store, at_bound), "") << entry.name;
    EXPECT_EQ(entry.hand_over(store, past), entry.refusal) << entry.name;
    EXPECT_EQ(store.db().get_raw_items_count()->total, 1) << entry.name;
    EXPECT_EQ(store.db().get_job_counts()->all, 1) << entry.name;
  }
}

}  // namespace
}  // namespace velmarin::capture
