// Deep links against a real store and a fake service on loopback: shared
// notes, the guards of the share import, and login callbacks.

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "core/log.h"
#include "db/database.h"
#include "shell/deep_links.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/loopback_listener.h"
#include "support/recording_app_handle.h"
#include "support/store.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;
using velmarin::testing::LogCapture;
using velmarin::testing::LoopbackListener;
using velmarin::testing::RecordingAppHandle;

// The service's share route, answering from a table of tokens.
class FakeShareService {
 public:
  FakeShareService() {
    server_.http.Get(R"(/api/tray/proxy/share/(.*))",
                     [this](const httplib::Request& request, httplib::Response& response) {
                       std::lock_guard lock(mutex_);
                       paths_.push_back(request.path);
                       const auto found = answers_.find(request.matches[1]);
                       if (found == answers_.end()) {
                         response.status = 404;
                         return;
                       }
                       response.status = found->second.first;
                       response.set_content(found->second.second, "application/json");
                     });
    server_.start();
  }
  ~FakeShareService() { server_.stop(); }
  void answer(const std::string& token, int status, std::string body) {
    std::lock_guard lock(mutex_);
    answers_[token] = {status, std::move(body)};
  }
  std::vector<std::string> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  std::string url() const { return server_.url(); }

 private:
  velmarin::testing::LoopbackHttpServer server_;
  std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> answers_;
  std::vector<std::string> paths_;
};

class DeepLinkTest : public velmarin::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    context_ = {.db = db,
                .app = app_,
                .sign_in = sign_in_,
                .now = [this] { return now_; },
                .start_import = [](std::function<void()> import) { import(); }};
  }

  void open_links(std::vector<std::string> urls) {
    OrderedJson payload = OrderedJson::array();
    for (auto& url : urls) payload.push_back(url);
    handle_deep_link(context_, payload);
  }
  std::vector<std::string> log() const { return log_.labelled(); }
  std::vector<db::Record> records() { return db->get_records(100, 0, std::nullopt).value_or({}); }

  std::shared_ptr<RecordingAppHandle> app_ = std::make_shared<RecordingAppHandle>();
  std::shared_ptr<SignInGuard> sign_in_ = std::make_shared<SignInGuard>();
  SteadyTime now_{};
  DeepLinkContext context_;
  LogCapture log_;
};

TEST_F(DeepLinkTest, SharedNotesBecomeRecordsAsTheReplySays) {
  FakeShareService service;
  ASSERT_TRUE(db->set_config("server_url", service.url() + "//"));
  struct Case {
    std::string token;
    std::string reply;
    std::string title, type;
    std::optional<std::string> summary, content, tags, meta;
  };
  const Case cases[] = {
      {"full",
       R"({"title":"T","summary":"S","content":"C","record_type":"decision","tags":["a",1,"b",null],"meta":{"k":[1]}})",
       "T", "decision", "S", "C", R"(["a","b"])", R"({"k":[1]})"},
      {"kinds", R"({"title":5,"summary":null,"record_type":"odd-type","tags":"a,b","meta":[1]})", "Shared Note",
       "odd-type", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"list", R"([1,2])", "Shared Note", "note", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"notags", R"({"tags":[1,{}]})", "Shared Note", "note", std::nullopt, std::nullopt, "[]", std::nullopt},
  };
  for (const auto& c : cases) {
    service.answer(c.token, 200, c.reply);
    open_links({"velmarin://share/" + c.token});
    const auto stored = records();
    ASSERT_FALSE(stored.empty()) << c.token;
    const auto& record = stored.front();
    EXPECT_EQ(record.title, c.title) << c.token;
    EXPECT_EQ(record.type, c.type) << c.token;
    EXPECT_EQ(record.summary, c.summary) << c.token;
    EXPECT_EQ(record.content, c.content) << c.token;
    EXPECT_EQ(record.tags, c.tags) << c.token;
    EXPECT_EQ(record.meta, c.meta) << c.token;
    EXPECT_EQ(record.source, "shared") << c.token;
    const auto navigate = app_->events("navigate");
    ASSERT_FALSE(navigate.empty());
    EXPECT_EQ(navigate.back().payload, OrderedJson({{"path", "/memories/" + record.id}}));
  }
  EXPECT_EQ(service.paths().front(), "/api/tray/proxy/share/full") << "trailing slashes of the base are dropped";
  const auto jobs = db->get_recent_jobs(100, 0).value_or({});
  EXPECT_EQ(jobs.size(), 4u);
  for (const auto& job : jobs) EXPECT_EQ(job.job_type, "embed");
  EXPECT_NE(std::find(log().begin(), log().end(),
                      "out [Share Import] Created record " + records().back().id + " from token full"),
            log().end());
}

TEST_F(DeepLinkTest, FailedImportsStoreNothing) {
  FakeShareService service;
  ASSERT_TRUE(db->set_config("server_url", service.url()));
  service.answer("gone", 404, "");
  service.answer("bad", 200, "{not json");
  service.answer("big", 200, "\"" + std::string(kShareBodyLimit, 'x') + "\"");
  open_links({"velmarin://share/gone", "velmarin://share/bad", "velmarin://share/big", "velmarin://share/",
              "velmarin://share/..", "velmarin://share/%2E%2E/admin", "velmarin://share/a/../../x"});
  EXPECT_TRUE(records().empty());
  const auto lines = log();
  ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "err [Share Import] Server returned 404 Not Found");
  EXPECT_TRUE(lines[1].starts_with("err [Share Import] Parse failed: ")) << lines[1];
  EXPECT_EQ(lines[2], "err [Share Import] Fetch failed: the reply is larger than 5 MiB");
  for (int i = 3; i < 6; ++i) EXPECT_EQ(lines[i], "err [Share Import] Invalid share token");
  EXPECT_EQ(service.paths().size(), 3u) << "refused tokens never reach the service";
}

TEST_F(DeepLinkTest, AStalledServiceEndsAtTheTimeLimit) {
  LoopbackListener never_answers;
  import_shared_note(never_answers.url(), "abc", *db, *app_, 1s);
  EXPECT_TRUE(records().empty());
  ASSERT_EQ(log().size(), 1u);
  EXPECT_TRUE(log()[0].starts_with("err [Share Import] Fetch failed: ")) << log()[0];
  EXPECT_NE(log()[0].find("timeout"), std::string::npos) << log()[0];
}

TEST_F(DeepLinkTest, LoginCallbackWithoutASignInWritesNothing) {
  open_links({"velmarin://auth/callback?token=stranger&email=x%40y.z&name=X"});
  EXPECT_FALSE(db->get_config("auth_token"));
  EXPECT_TRUE(app_->events("auth-complete").empty());
  EXPECT_EQ(log(), std::vector<std::string>{"out [Auth] Ignored login callback: no sign-in started from this app"});
  const auto shown = app_->notifications();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].name, "Sign-in ignored");
  EXPECT_EQ(shown[0].payload["body"], "Start the sign-in from Velmarin's settings.");
}

TEST_F(DeepLinkTest, LoginCallbacksOfAPendingSignIn) {
  const std::string state = sign_in_->begin(now_);
  open_links({"velmarin://auth/callback?token=t1&state=wrong", "velmarin://auth/callback?token=&state=" + state,
              "velmarin://AUTH/callback?token=t1&state=" + state, "velmarin://auth/callback/?token=t1&state=" + state});
  EXPECT_FALSE(db->get_config("auth_token")) << "wrong state, empty token, capital host and trailing slash";

  open_links({"velmarin://auth/callback?name=Ada+Lovelace&token=t2&email=ada%40x.y&state=" + state});
  EXPECT_EQ(db->get_config("auth_token"), "t2");
  EXPECT_EQ(db->get_config("user_name"), "Ada Lovelace");
  EXPECT_EQ(db->get_config("user_email"), "ada@x.y");
  EXPECT_EQ(db->get_config("ai_provider"), "server");
  ASSERT_EQ(app_->events("auth-complete").size(), 1u);
  EXPECT_EQ(app_->events("auth-complete")[0].payload, OrderedJson({{"email", "ada@x.y"}, {"name", "Ada Lovelace"}}));

  open_links({"velmarin://auth/callback?token=t3&state=" + state});
  EXPECT_EQ(db->get_config("auth_token"), "t2") << "a used state is not accepted again";

  sign_in_->begin(now_);
  ASSERT_TRUE(db->set_config("user_name", "kept"));
  open_links({"velmarin://auth/callback?token=t4"});
  EXPECT_EQ(db->get_config("auth_token"), "t4") << "no state while a sign-in is pending";
  EXPECT_EQ(db->get_config("user_name"), "kept");
  EXPECT_EQ(app_->events("auth-complete").back().payload, OrderedJson({{"email", ""}, {"name", ""}}));
  const auto lines = log();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "out [Auth] Desktop login complete: ada@x.y"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "out [Auth] Desktop login complete: "), 1);
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "out [Auth] Ignored login callback: no sign-in started from this app"), 2)
      << "the wrong state and the reused one";

  sign_in_->begin(now_);
  now_ += kSignInWindow;
  open_links({"velmarin://auth/callback?token=late"});
  EXPECT_EQ(db->get_config("auth_token"), "t4") << "an expired sign-in";
}

TEST_F(DeepLinkTest, PayloadsThatAreNotListsOfUrls) {
  for (const auto& payload :
       {OrderedJson("velmarin://share/x"), OrderedJson::object(), OrderedJson::array({1, nullptr}),
        OrderedJson::array({"not a url", "velmarin://other/x"})}) {
    handle_deep_link(context_, payload);
  }
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(app_->calls().empty());
}

TEST(LoginPage, CarriesTheState) { EXPECT_EQ(login_page_url("00ff"), "https://velm.invalid/login/desktop?state=00ff"); }

}  // namespace
}  // namespace velmarin::shell
