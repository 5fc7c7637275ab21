// Deep links against a real store and fake services on loopback: shared
// notes, the guards of the share import, and login callbacks with the
// service naming each token's account.

#include <glib.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "core/constants.h"
#include "core/log.h"
#include "db/database.h"
#include "fakes/fake_provider.h"
#include "shell/deep_links.h"
#include "shell/desktop_handle.h"
#include "shell/sign_in_account.h"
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
                .start_import =
                    [](ShareImport import) {
                      import(std::stop_token());
                      return true;
                    },
                .confirm_sign_in =
                    [this](const std::string& email, std::function<void(bool)> answer) {
                      questions_.push_back({email, std::move(answer)});
                    },
                .run_in_background =
                    [](std::function<void()> work) {
                      work();
                      return true;
                    }};
  }

  // The service, naming the account of each token in `accounts`
  // ({token: {"email", "name"}}); other tokens get an answer naming none.
  void serve_accounts(const nlohmann::json& accounts, nlohmann::json routes = nlohmann::json::array()) {
    service_.emplace(nlohmann::json{{"accounts", accounts}, {"routes", std::move(routes)}});
    ASSERT_TRUE(db->set_config("server_url", service_->url()));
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
  // The questions the user was asked, each with the way to answer it.
  struct Question {
    std::string email;
    std::function<void(bool)> answer;
  };
  std::vector<Question> questions_;
  std::optional<velmarin::testing::FakeProvider> service_;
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

// A shared note brings at most the store's limit of text into any one
// field: a field one byte longer refuses the whole note.
TEST_F(DeepLinkTest, SharedNotesAreStoredUpToTheSizeLimit) {
  FakeShareService service;
  ASSERT_TRUE(db->set_config("server_url", service.url()));
  const std::string at_limit(kMaxStoredTextBytes, 'c');
  struct Case {
    std::string token;
    nlohmann::json note;
    std::string refusal;  // empty: stored
  };
  const std::vector<Case> cases = {
      {"type-at-limit", {{"title", "T"}, {"record_type", std::string(kMaxLabelBytes, 'n')}}, ""},
      {"type-past",
       {{"title", "T"}, {"record_type", std::string(kMaxLabelBytes + 1, 'n')}},
       "The type is too large to store: 1025 bytes (at most 1 KiB, 1024 bytes)"},
      {"content-at-limit", {{"title", "T"}, {"content", at_limit}}, ""},
      {"content-past",
       {{"title", "T"}, {"content", at_limit + "c"}},
       "The content is too large to store: 1048577 bytes (at most 1 MiB, 1048576 bytes)"},
      {"title-past",
       {{"title", at_limit + "t"}},
       "The title is too large to store: 1048577 bytes (at most 1 MiB, 1048576 bytes)"},
  };
  for (const Case& c : cases) {
    service.answer(c.token, 200, c.note.dump());
    const std::size_t before = records().size();
    open_links({"velmarin://share/" + c.token});
    EXPECT_EQ(records().size(), before + (c.refusal.empty() ? 1 : 0)) << c.token;
    if (!c.refusal.empty()) {
      EXPECT_EQ(log().back(), "err [Share Import] Refused: " + c.refusal) << c.token;
    }
  }
  EXPECT_EQ(records().front().content, at_limit);
}

TEST_F(DeepLinkTest, AStalledServiceEndsAtTheTimeLimit) {
  LoopbackListener never_answers;
  import_shared_note(never_answers.url(), "abc", *db, *app_, std::stop_token(), 1s);
  EXPECT_TRUE(records().empty());
  ASSERT_EQ(log().size(), 1u);
  EXPECT_TRUE(log()[0].starts_with("err [Share Import] Fetch failed: ")) << log()[0];
  EXPECT_NE(log()[0].find("timeout"), std::string::npos) << log()[0];
}

TEST_F(DeepLinkTest, LoginCallbackWithoutASignInWritesNothing) {
  open_links({"velmarin://auth/callback?token=stranger&email=x%40y.z&name=X",
              "velmarin://auth/callback?token=stranger&state=00ff"});
  EXPECT_FALSE(db->get_config("auth_token"));
  EXPECT_TRUE(app_->events("auth-complete").empty());
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(log(), std::vector<std::string>(2, "out [Auth] Ignored login callback: no sign-in started from this app"));
  const auto shown = app_->notifications();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].name, "Sign-in ignored");
  EXPECT_EQ(shown[0].payload["body"], "Start the sign-in from Velmarin's settings.");
}

TEST_F(DeepLinkTest, LoginCallbacksOfAPendingSignIn) {
  const std::string state = sign_in_->begin(now_);
  open_links({"velmarin://auth/callback?token=t1&state=wrong", "velmarin://auth/callback?token=&state=" + state,
              "velmarin://AUTH/callback?token=t1&state=" + state, "velmarin://auth/callback/?token=t1&state=" + state});
  EXPECT_FALSE(db->get_config("auth_token")) << "wrong state, empty token, capital host and trailing slash";
  EXPECT_EQ(log(), std::vector<std::string>{"out [Auth] Ignored login callback: wrong state"});
  ASSERT_EQ(app_->notifications().size(), 1u);
  EXPECT_EQ(app_->notifications()[0].payload["body"], "The link did not belong to the sign-in started from Velmarin.");

  open_links({"velmarin://auth/callback?name=Ada+Lovelace&token=t2&email=ada%40x.y&state=" + state});
  EXPECT_EQ(db->get_config("auth_token"), "t2");
  EXPECT_EQ(db->get_config("user_name"), "Ada Lovelace");
  EXPECT_EQ(db->get_config("user_email"), "ada@x.y");
  EXPECT_EQ(db->get_config("ai_provider"), "server");
  EXPECT_TRUE(questions_.empty()) << "the right state links at once";
  ASSERT_EQ(app_->events("auth-complete").size(), 1u);
  EXPECT_EQ(app_->events("auth-complete")[0].payload, OrderedJson({{"email", "ada@x.y"}, {"name", "Ada Lovelace"}}));
  EXPECT_EQ(log().back(), "out [Auth] Desktop login complete: ada@x.y");

  open_links({"velmarin://auth/callback?token=t3&state=" + state});
  EXPECT_EQ(db->get_config("auth_token"), "t2") << "a used state is not accepted again";
  EXPECT_EQ(log().back(), "out [Auth] Ignored login callback: no sign-in started from this app");

  const std::string late = sign_in_->begin(now_);
  now_ += kSignInWindow;
  open_links(
      {"velmarin://auth/callback?token=late&state=" + late, "velmarin://auth/callback?token=late&email=a%40b.c"});
  EXPECT_EQ(db->get_config("auth_token"), "t2") << "an expired sign-in";
  EXPECT_TRUE(questions_.empty());
}

TEST_F(DeepLinkTest, ACallbackWithoutAStateWaitsForTheUsersAnswer) {
  serve_accounts({{"t4", {{"email", "ada@x.y"}}}, {"t5", {{"email", "eve@x.y"}}}});
  const std::string state = sign_in_->begin(now_);
  ASSERT_TRUE(db->set_config("user_name", "kept"));
  open_links({"velmarin://auth/callback?token=t4&email=ada%40x.y", "velmarin://auth/callback?token=t5&email=eve%40x.y",
              "velmarin://auth/callback?token=t6"});
  EXPECT_FALSE(db->get_config("auth_token")) << "nothing is linked before the user answers";
  ASSERT_EQ(questions_.size(), 1u) << "one question at a time";
  EXPECT_EQ(questions_[0].email, "ada@x.y");
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "out [Auth] Login callback without a state: asking the user to confirm the account",
                       "out [Auth] Ignored login callback: another one is waiting for the user's answer",
                       "out [Auth] Ignored login callback: another one is waiting for the user's answer"}));

  questions_[0].answer(true);
  EXPECT_EQ(db->get_config("auth_token"), "t4");
  EXPECT_EQ(db->get_config("user_email"), "ada@x.y");
  EXPECT_EQ(db->get_config("user_name"), "kept") << "the callback had no name";
  EXPECT_EQ(app_->events("auth-complete").back().payload, OrderedJson({{"email", "ada@x.y"}, {"name", ""}}));
  EXPECT_EQ(log().back(), "out [Auth] Desktop login complete: ada@x.y");
  open_links({"velmarin://auth/callback?token=t7&state=" + state});
  EXPECT_EQ(db->get_config("auth_token"), "t4") << "the confirmed callback used the sign-in up";
}

TEST_F(DeepLinkTest, CancellingTheQuestionKeepsTheSignInForItsOwnCallback) {
  serve_accounts({{"forged", {{"email", "eve@x.y"}}}, {"slow", {{"email", "ada@x.y"}}}});
  const std::string state = sign_in_->begin(now_);
  open_links({"velmarin://auth/callback?token=forged&email=eve%40x.y"});
  ASSERT_EQ(questions_.size(), 1u);
  questions_[0].answer(false);
  EXPECT_FALSE(db->get_config("auth_token"));
  EXPECT_TRUE(app_->events("auth-complete").empty());
  EXPECT_EQ(log().back(), "out [Auth] Ignored login callback: the user cancelled it");

  open_links({"velmarin://auth/callback?token=mine&email=ada%40x.y&state=" + state});
  EXPECT_EQ(db->get_config("auth_token"), "mine");

  // A question answered only after the sign-in ended links nothing.
  sign_in_->begin(now_);
  open_links({"velmarin://auth/callback?token=slow&email=ada%40x.y"});
  ASSERT_EQ(questions_.size(), 2u);
  now_ += kSignInWindow;
  questions_[1].answer(true);
  EXPECT_EQ(db->get_config("auth_token"), "mine");
  EXPECT_EQ(log().back(), "out [Auth] Ignored login callback: the sign-in ended before it was confirmed");

  // Without an e-mail address there is nothing for the user to judge.
  sign_in_->begin(now_);
  open_links({"velmarin://auth/callback?token=blank&email=", "velmarin://auth/callback?token=none&name=Eve"});
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_EQ(db->get_config("auth_token"), "mine");
  EXPECT_EQ(log().back(), "out [Auth] Ignored login callback: no state, and no e-mail address to confirm");
}

// A page may open a callback with a stranger's token and the owner's own
// address while the owner's sign-in is pending: the service names the
// token's account, and a callback naming another is refused unasked.
TEST_F(DeepLinkTest, TheServiceNamesTheAccountTheUserIsAskedAbout) {
  serve_accounts({{"stranger-token", {{"email", "eve@x.y"}, {"name", "Eve"}}},
                  {"owner-token", {{"email", "ada@x.y"}, {"name", "Ada Lovelace"}}}});
  ASSERT_TRUE(db->set_config("device_id", "device-1"));
  sign_in_->begin(now_);
  open_links({"velmarin://auth/callback?token=stranger-token&email=ada%40x.y&name=Ada"});
  EXPECT_TRUE(questions_.empty()) << "the user is not asked about a forged account";
  EXPECT_FALSE(db->get_config("auth_token"));
  EXPECT_EQ(log().back(), "out [Auth] Ignored login callback: the token opens another account than the link names");
  ASSERT_EQ(app_->notifications().size(), 1u);
  EXPECT_EQ(app_->notifications()[0].payload["body"], "The link did not belong to the sign-in started from Velmarin.");
  const auto asked = service_->requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].path, "/api/tray/proxy/usage");
  EXPECT_EQ(asked[0].header("Authorization"), "Bearer stranger-token");
  EXPECT_EQ(asked[0].header("X-Device-Id"), "device-1");

  // The owner's own callback still links, with the service's name for the
  // account rather than the link's.
  open_links({"velmarin://auth/callback?token=owner-token&email=ada%40x.y&name=Someone"});
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].email, "ada@x.y");
  questions_[0].answer(true);
  EXPECT_EQ(db->get_config("auth_token"), "owner-token");
  EXPECT_EQ(db->get_config("user_email"), "ada@x.y");
  EXPECT_EQ(db->get_config("user_name"), "Ada Lovelace");
  EXPECT_EQ(app_->events("auth-complete").back().payload,
            OrderedJson({{"email", "ada@x.y"}, {"name", "Ada Lovelace"}}));
}

TEST_F(DeepLinkTest, ACallbackWhoseAccountTheServiceCannotNameIsRefused) {
  // The service's answers in turn, each with the reason logged.
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {{{"status", 401}, {"json", {{"error", "unknown token"}}}}, "the service answered 401 Unauthorized"},
      {{{"json", {{"email", 5}}}}, "the service's answer names no account"},
      {{{"body", "not json"}, {"content_type", "application/json"}}, "the service's answer is not JSON"},
      {{{"json", {{"email", "ada@x.y"}, {"padding", std::string(kAccountAnswerLimit, 'x')}}}},
       "the service's answer is larger than 64 KiB"},
      {{{"json", {{"used", 0}, {"limit", 1000}}}}, "the service's answer names no account"},
  };
  nlohmann::json answers = nlohmann::json::array();
  for (const auto& [answer, reason] : cases) answers.push_back(answer);
  serve_accounts({{"named", {{"email", "ada@x.y"}}}},
                 nlohmann::json::array({{{"path", "/api/tray/proxy/usage"}, {"responses", answers}}}));
  const std::string why =
      "out [Auth] Ignored login callback: the service could not say whose account the token opens: ";
  sign_in_->begin(now_);
  for (const auto& [answer, reason] : cases) {
    log_.clear();
    open_links({"velmarin://auth/callback?token=named&email=ada%40x.y"});
    ASSERT_EQ(log().size(), 1u) << reason;
    EXPECT_TRUE(log()[0].starts_with(why + reason)) << log()[0];
  }
  ASSERT_TRUE(
      db->set_config("server_url", "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port())));
  log_.clear();
  open_links({"velmarin://auth/callback?token=named&email=ada%40x.y"});
  ASSERT_EQ(log().size(), 1u);
  EXPECT_TRUE(log()[0].starts_with(why + "the service could not be asked: ")) << log()[0];
  EXPECT_TRUE(questions_.empty());
  EXPECT_FALSE(db->get_config("auth_token"));
  EXPECT_TRUE(app_->events("auth-complete").empty());
}

TEST_F(DeepLinkTest, LinksLongerThanTheLimitAreRefusedUnread) {
  const std::string state = sign_in_->begin(now_);
  const std::string prefix = "velmarin://auth/callback?state=" + state + "&token=";
  const std::string token(kDeepLinkLimit - prefix.size(), 't');
  open_links({prefix + token + "u", prefix + token});
  EXPECT_EQ(db->get_config("auth_token"), token) << "the link at the limit is read";
  const auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "err [Deep Link] Refused a link of 8193 bytes (the limit is 8192)");
  EXPECT_EQ(lines[1], "out [Auth] Desktop login complete: ");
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

TEST(DesktopHandle, LinksReachTheBackEndButNoPage) {
  std::vector<std::string> posted;
  const auto handle = std::make_shared<DesktopHandle>(
      MainThreadSide{.send_to_pages = [&](const std::string& event, const OrderedJson&) { posted.push_back(event); },
                     .open_window = [](const WindowRequest&) {},
                     .close_window = [](const std::string&) {},
                     .notify = [](const std::string&, const std::string&) {}});
  std::vector<OrderedJson> heard;
  handle->listen(std::string(kDeepLinkEvent), [&](const OrderedJson& payload) { heard.push_back(payload); });
  const OrderedJson links = OrderedJson::array({"velmarin://auth/callback?token=vlm_secret"});
  handle->emit(std::string(kDeepLinkEvent), links);
  handle->emit("navigate", OrderedJson{{"path", "/memories/x"}});
  while (g_main_context_iteration(nullptr, FALSE)) {}
  EXPECT_EQ(heard, std::vector<OrderedJson>{links});
  EXPECT_EQ(posted, std::vector<std::string>{"navigate"});
}

TEST(LoginPage, CarriesTheState) { EXPECT_EQ(login_page_url("00ff"), "https://velm.invalid/login/desktop?state=00ff"); }

}  // namespace
}  // namespace velmarin::shell
