// The share calls against the fake service on 127.0.0.1, with a real store
// for the settings they read.

#include "share/share_calls.h"

#include <gtest/gtest.h>

#include "commands/command_fixture.h"
#include "core/constants.h"
#include "fakes/fake_provider.h"
#include "support/loopback_listener.h"

namespace velmarin::share {
namespace {

using velmarin::testing::FakeProvider;
using velmarin::testing::LoggedRequest;

// The commands' fixture gives a real store in the sandbox.
class ShareCallsTest : public commands::testing::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ASSERT_TRUE(db->set_config("server_url", service_.url() + "//"));
    ASSERT_TRUE(db->set_config("device_id", "device-1"));
    ASSERT_TRUE(db->set_config("auth_token", "vlm_secret"));
  }

  LoggedRequest only_request() {
    const auto requests = service_.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? LoggedRequest{} : requests.front();
  }

  FakeProvider service_;
};

TEST_F(ShareCallsTest, CreateSendsTheNoteFieldsAndAnswersTheServiceJson) {
  const Json args = {{"payload",
                      {{"title", "Weekly sync"},
                       {"summary", "We agreed <b>x</b>"},
                       {"record_type", "transcript"},
                       {"tags", {"team"}},
                       {"meta", {{"action_items", {"Ship it"}}, {"decisions", Json::array()}}},
                       {"entities", {{{"kind", "person"}, {"name", "Ana"}}}},
                       {"content", nullptr},
                       {"extra", "never sent"}}}};
  auto answer = run_share_create(*db, args);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["shareUrl"], service_.url() + "/s/fake");

  const LoggedRequest request = only_request();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/api/tray/proxy/share") << "trailing slashes of the base are dropped";
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("X-Device-Id"), "device-1");
  EXPECT_EQ(request.header("Authorization"), "Bearer vlm_secret");
  auto body = parse_json(request.body);
  ASSERT_TRUE(body) << request.body;
  Json expected = args["payload"];
  expected.erase("content");
  expected.erase("extra");
  EXPECT_EQ(*body, expected);
}

TEST_F(ShareCallsTest, EmailSendsItsFieldsWithoutAnEmptySummaryAndAnswersNull) {
  ASSERT_TRUE(db->set_config("auth_token", ""));
  const Json args = {
      {"payload", {{"to", "a@b.invalid"}, {"title", "Sync"}, {"summary", ""}, {"shareUrl", "http://127.0.0.1/s/1"}}}};
  auto answer = run_share_email(*db, args);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());

  const LoggedRequest request = only_request();
  EXPECT_EQ(request.path, "/api/tray/proxy/share/email");
  EXPECT_FALSE(request.header("Authorization")) << "no token, no Authorization header";
  EXPECT_EQ(request.header("X-Device-Id"), "device-1");
  EXPECT_EQ(parse_json(request.body).value_or(Json()),
            (Json{{"to", "a@b.invalid"}, {"title", "Sync"}, {"shareUrl", "http://127.0.0.1/s/1"}}));
}

TEST_F(ShareCallsTest, ErrorAnswersBecomeThePagesTexts) {
  struct Case {
    const char* name;
    Json response;
    const char* create_error;
    const char* email_error;
  };
  const Case cases[] = {
      {"named error", {{"status", 403}, {"json", {{"error", "Quota reached"}}}}, "Quota reached", "Quota reached"},
      {"not JSON", {{"status", 502}, {"body", "<html>Bad gateway</html>"}}, "Share failed", "Email send failed"},
      {"JSON without error",
       {{"status", 500}, {"json", {{"message", "x"}}}},
       "Failed to create share link",
       "Failed to send email"},
      {"error that is no text",
       {{"status", 400}, {"json", {{"error", 5}}}},
       "Failed to create share link",
       "Failed to send email"},
      {"empty error",
       {{"status", 400}, {"json", {{"error", ""}}}},
       "Failed to create share link",
       "Failed to send email"},
      {"JSON that is no object",
       {{"status", 400}, {"json", {1, 2}}},
       "Failed to create share link",
       "Failed to send email"},
  };
  const Json payload = {{"payload", {{"title", "t"}, {"to", "a@b.invalid"}, {"shareUrl", "u"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.set_script({{"routes", {{{"path", "/api/tray/proxy/share*"}, {"response", c.response}}}}});
    auto created = run_share_create(*db, payload);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), c.create_error);
    auto emailed = run_share_email(*db, payload);
    ASSERT_FALSE(emailed);
    EXPECT_EQ(emailed.error(), c.email_error);
  }
}

TEST_F(ShareCallsTest, ASuccessThatIsNoJsonGivesNoLink) {
  service_.set_script({{"routes", {{{"path", "/api/tray/proxy/share"}, {"response", {{"body", "ok"}}}}}}});
  auto created = run_share_create(*db, {{"payload", {{"title", "t"}}}});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "Share failed");
}

TEST_F(ShareCallsTest, UnreachableServiceAndMissingPayloadFail) {
  ASSERT_TRUE(
      db->set_config("server_url", "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port())));
  auto created = run_share_create(*db, {{"payload", {{"title", "t"}}}});
  ASSERT_FALSE(created);
  EXPECT_NE(created.error().find("Connection refused"), std::string::npos) << created.error();

  for (const Json& args : {Json::object(), Json{{"payload", "text"}}}) {
    auto refused = run_share_email(*db, args);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Missing object argument payload");
  }
}

TEST_F(ShareCallsTest, AnEmptyServerUrlMeansTheDefaultService) {
  ASSERT_TRUE(db->set_config("server_url", ""));
  const ServiceAccess access = read_service_access(*db);
  EXPECT_EQ(access.base_url, kDefaultServerUrl);
  EXPECT_EQ(access.device_id, "device-1");
  EXPECT_EQ(access.auth_token, "vlm_secret");
}

}  // namespace
}  // namespace velmarin::share
