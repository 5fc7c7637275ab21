// The text service on a private session bus, against a real store: what a
// sending program hears, and when.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/constants.h"
#include "platform/platform.h"
#include "shell/text_service.h"
#include "support/recording_app_handle.h"
#include "support/store.h"

namespace velmarin::shell {
namespace {

using velmarin::testing::RawSql;
using velmarin::testing::RecordingAppHandle;
using velmarin::testing::TestStore;

// A private session bus with two connections: the service's and a sender's.
class TextServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    service_connection_ = connect();
    sender_ = connect();
    ASSERT_TRUE(service_connection_ && sender_);
    // The service saves only once the application handle is stored; the
    // first one stored stays for the process.
    platform::platform_store_app_handle(std::make_shared<RecordingAppHandle>());
  }
  void TearDown() override {
    if (sender_) g_object_unref(sender_);
    if (service_connection_) g_object_unref(service_connection_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  GDBusConnection* connect() {
    return g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }

  struct Answer {
    bool saved = false;
    std::string error;
    // The store as another connection saw it the moment the answer came.
    std::int64_t items = -1;
    std::int64_t jobs = -1;
  };

  // Sends `text` and runs this thread's main context until the answer.
  Answer save_text(const std::string& text, const std::filesystem::path& store_file) {
    struct Call {
      std::optional<Answer> answer;
      RawSql* store;
    };
    RawSql store(store_file);
    Call call{std::nullopt, &store};
    g_dbus_connection_call(
        sender_, g_dbus_connection_get_unique_name(service_connection_), std::string(kServicesPath).c_str(),
        std::string(kServicesInterface).c_str(), "SaveText", g_variant_new("(s)", text.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 60000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* call = static_cast<Call*>(data);
          Answer answer;
          answer.items = call->store->count("SELECT COUNT(*) FROM raw_items");
          answer.jobs = call->store->count("SELECT COUNT(*) FROM job_queue");
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          answer.saved = reply != nullptr;
          if (reply) g_variant_unref(reply);
          if (error) {
            g_dbus_error_strip_remote_error(error);
            answer.error = error->message;
            g_error_free(error);
          }
          call->answer = answer;
        },
        &call);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!call.answer && std::chrono::steady_clock::now() < limit) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(call.answer) << "no answer";
    return call.answer.value_or(Answer{});
  }

  GTestDBus* bus_ = nullptr;
  GDBusConnection* service_connection_ = nullptr;
  GDBusConnection* sender_ = nullptr;
};

// The answer comes once the text and its triage job are committed. The
// store is made slow to write (a trigger that walks a large cross join) so
// that an answer sent before the write would find the store still empty.
TEST_F(TextServiceTest, AnswersOnlyOnceTheTextAndItsJobAreCommitted) {
  TestStore store;
  RawSql slow(store.file());
  slow.batch(
      "CREATE TABLE pad (n INTEGER);"
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000) "
      "INSERT INTO pad SELECT n FROM c;"
      "CREATE TRIGGER slow AFTER INSERT ON raw_items BEGIN SELECT COUNT(*) FROM pad a, pad b; END;");
  auto service = offer_text_service(service_connection_, store.shared());
  ASSERT_TRUE(service) << service.error();

  const Answer saved = save_text("  kept through the bus", store.file());
  EXPECT_TRUE(saved.saved) << saved.error;
  EXPECT_EQ(saved.items, 1);
  EXPECT_EQ(saved.jobs, 1);
  auto items = store.db().get_all_raw_items(10, std::nullopt);
  ASSERT_TRUE(items && items->size() == 1);
  EXPECT_EQ((*items)[0].content, "  kept through the bus");
}

// What is not saved is answered with the reason, and nothing is stored.
TEST_F(TextServiceTest, RefusalsReachTheSender) {
  TestStore store;
  auto service = offer_text_service(service_connection_, store.shared());
  ASSERT_TRUE(service) << service.error();
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"blank", " \n\t ", "There is no text to save"},
      {"past the bound", std::string(kMaxStoredTextBytes + 1, 'x'),
       "The text is too large to store: 1048577 bytes (at most 1 MiB, 1048576 bytes)"},
  };
  for (const Case& c : cases) {
    const Answer answer = save_text(c.text, store.file());
    EXPECT_FALSE(answer.saved) << c.name;
    EXPECT_EQ(answer.error, c.error) << c.name;
    EXPECT_EQ(answer.items, 0) << c.name;
  }
  store.sql("CREATE TRIGGER t BEFORE INSERT ON job_queue BEGIN SELECT RAISE(ABORT, 'no queue'); END");
  const Answer failed = save_text("two words", store.file());
  EXPECT_FALSE(failed.saved);
  EXPECT_EQ(failed.error, "no queue");
  EXPECT_EQ(failed.items, 0);
}

}  // namespace
}  // namespace velmarin::shell
