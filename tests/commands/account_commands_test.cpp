// Linking an account by token, and the pending update.

#include <httplib.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "command_fixture.h"
#include "core/update_info.h"
#include "fakes/fake_provider.h"
#include "support/eventually.h"
#include "support/loopback_http_server.h"
#include "support/loopback_listener.h"

namespace velmarin::commands::testing {
namespace {

using velmarin::testing::FakeProvider;

// The service's usage endpoint on 127.0.0.1, answering as told and
// remembering the headers of every request.
class UsageEndpoint {
 public:
  UsageEndpoint() {
    server_.http.Get("/api/tray/proxy/usage", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      requests_.push_back({request.get_header_value("Authorization"), request.get_header_value("X-Device-Id")});
      response.status = status_;
      response.set_content(body_, "application/json");
    });
    server_.start();
  }
  ~UsageEndpoint() { server_.stop(); }

  struct Seen {
    std::string authorization;
    std::string device_id;
  };

  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  std::vector<Seen> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string url() const { return server_.url(); }

 private:
  velmarin::testing::LoopbackHttpServer server_;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_ = R"({"plan":"pro","used":3})";
  std::vector<Seen> requests_;
};

class ConnectTokenTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ASSERT_TRUE(db->set_config("server_url", service_.url()));
    ASSERT_TRUE(db->set_config("device_id", "device-1"));
    ASSERT_TRUE(db->set_config("auth_token", "vlm_old"));
  }
  UsageEndpoint service_;
};

// Against the shared fake of the service, with its own usage answer.
TEST_F(ConnectTokenTest, AcceptedTokenIsStoredTrimmed) {
  FakeProvider fake;
  // Trailing slashes of the base URL are dropped before the path is joined.
  ASSERT_TRUE(db->set_config("server_url", fake.url() + "//"));
  auto answered = answer("connect_token", {{"token", " \n\tvlm_abc123\u3000\n"}});
  EXPECT_EQ(to_compact(answered), R"({"limit":1000,"used":0})");
  EXPECT_EQ(db->get_config("auth_token"), "vlm_abc123");
  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/api/tray/proxy/usage");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer vlm_abc123");
  EXPECT_EQ(requests[0].header("X-Device-Id"), "device-1");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(db->get_config("ai_provider"), std::nullopt);
}

TEST_F(CommandTest, BarePrefixIsSentAndAMissingDeviceIdSendsAnEmptyHeader) {
  // The head as it crossed the wire: HTTP servers drop empty header values.
  velmarin::testing::LoopbackListener endpoint;
  std::string head;
  std::thread serving([&] {
    head = endpoint.serve_one(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  });
  ASSERT_TRUE(db->set_config("server_url", endpoint.url()));
  EXPECT_EQ(to_compact(answer("connect_token", {{"token", "vlm_"}})), "{}");
  serving.join();
  EXPECT_TRUE(head.starts_with("GET /api/tray/proxy/usage HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nX-Device-Id:\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nAuthorization: Bearer vlm_\r\n"), std::string::npos) << head;
  EXPECT_EQ(db->get_config("auth_token"), "vlm_");
}

TEST_F(ConnectTokenTest, RefusalsLeaveTheStoredTokenAlone) {
  struct Case {
    std::string token;
    int status;
    std::string body;
    std::string expected_start;
    std::size_t requests;
  };
  const std::string format = "Invalid token format. Token should start with vlm_";
  const std::string rejected = "Token is invalid or expired. Please generate a new one.";
  for (const Case& c : {
           Case{"abc_123", 200, "{}", format, 0},
           Case{"vlm", 200, "{}", format, 0},
           Case{"VLM_123", 200, "{}", format, 0},
           Case{"   ", 200, "{}", format, 0},
           Case{"x vlm_123", 200, "{}", format, 0},
           Case{"vlm_401", 401, R"({"error":"unauthorized"})", rejected, 1},
           Case{"vlm_429", 429, "{}", rejected, 1},
           Case{"vlm_500", 500, "", rejected, 1},
           Case{"vlm_text", 200, "not json", "Invalid response: ", 1},
           Case{"vlm_empty", 204, "", "Invalid response: ", 1},
           Case{"vlm_a\x01z", 200, "{}", "Could not reach server: ", 0},
       }) {
    UsageEndpoint endpoint;
    endpoint.answer(c.status, c.body);
    ASSERT_TRUE(db->set_config("server_url", endpoint.url()));
    const auto refused = error("connect_token", {{"token", c.token}});
    EXPECT_TRUE(refused.starts_with(c.expected_start)) << c.token << ": " << refused;
    if (c.expected_start == format || c.expected_start == rejected) {
      EXPECT_EQ(refused, c.expected_start);
    }
    EXPECT_EQ(endpoint.requests().size(), c.requests) << c.token;
    EXPECT_EQ(db->get_config("auth_token"), "vlm_old") << c.token;
  }
}

TEST_F(ConnectTokenTest, UnreachableService) {
  // Nothing listens on a port that was just freed.
  std::string closed_url;
  {
    UsageEndpoint gone;
    closed_url = gone.url();
  }
  ASSERT_TRUE(db->set_config("server_url", closed_url));
  const auto unreachable = error("connect_token", {{"token", "vlm_abc"}});
  EXPECT_TRUE(unreachable.starts_with("Could not reach server: ")) << unreachable;
  EXPECT_NE(unreachable.find("Connection refused"), std::string::npos) << unreachable;

  EXPECT_EQ(db->get_config("auth_token"), "vlm_old");
}

// The check gives up after ten seconds: a service that never sends its
// status counts as unreachable, one that stalls in its body as an invalid
// answer. Both would succeed if the limit were missing, since the fake ends
// its answers after fifteen seconds.
TEST_F(ConnectTokenTest, StalledServiceIsGivenUpOn) {
  const nlohmann::json stalled_head = {{"delay_ms", 15000}, {"json", nlohmann::json::object()}};
  const nlohmann::json stalled_body = {{"stream", {"{", {{"delay_ms", 15000}}, "}"}},
                                       {"content_type", "application/json"}};
  const nlohmann::json usage_route = {{"path", "/api/tray/proxy/usage"}, {"responses", {stalled_head, stalled_body}}};
  FakeProvider fake(nlohmann::json{{"routes", nlohmann::json::array({usage_route})}});
  ASSERT_TRUE(db->set_config("server_url", fake.url()));

  std::vector<std::future<Result<OrderedJson>>> calls;
  for (int i = 0; i < 2; ++i) {
    auto promise = std::make_shared<std::promise<Result<OrderedJson>>>();
    calls.push_back(promise->get_future());
    ASSERT_TRUE(dispatch_command("connect_token", Arguments{{{"token", "vlm_slow"}}, false}, context_,
                                 [promise](Result<OrderedJson> r) { promise->set_value(std::move(r)); }));
  }
  std::vector<std::string> errors;
  for (auto& call : calls) {
    auto result = call.get();
    ASSERT_FALSE(result) << to_compact(*result);
    errors.push_back(result.error());
  }
  std::sort(errors.begin(), errors.end());
  EXPECT_TRUE(errors[0].starts_with("Could not reach server: ")) << errors[0];
  EXPECT_TRUE(errors[1].starts_with("Invalid response: ")) << errors[1];
  EXPECT_EQ(db->get_config("auth_token"), "vlm_old");
}

// A token would cross the network in the clear: the call is refused before
// anything is sent. A local proxy stands in for the network, so a request
// that went out at all would reach it.
TEST_F(ConnectTokenTest, PlainHttpElsewhereSendsNothing) {
  velmarin::testing::LoopbackListener proxy;
  const ScopedEnvironment via_proxy(
      {{"http_proxy", proxy.url()}, {"no_proxy", std::nullopt}, {"NO_PROXY", std::nullopt}});
  std::string reached_proxy;
  std::thread watching([&] { reached_proxy = proxy.serve_one(); });

  for (const std::string url : {"http://velmarin-service.invalid", "http://127.0.0.1.velmarin.invalid:8080/",
                                "http://127.0.0.1@velmarin.invalid", "HTTP://velmarin.invalid/base"}) {
    ASSERT_TRUE(db->set_config("server_url", url));
    EXPECT_EQ(error("connect_token", {{"token", "vlm_abc"}}),
              "Could not reach server: the token is only sent over https")
        << url;
  }
  proxy.shut_down();
  watching.join();
  EXPECT_EQ(reached_proxy, "");
  EXPECT_EQ(db->get_config("auth_token"), "vlm_old");
}

TEST_F(ConnectTokenTest, StoreRefusingTheTokenFailsTheCall) {
  raw->batch(
      "CREATE TRIGGER read_only BEFORE INSERT ON app_config WHEN NEW.key = 'auth_token' "
      "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;");
  EXPECT_EQ(error("connect_token", {{"token", "vlm_new"}}), "attempt to write a readonly database");
  EXPECT_EQ(service_.requests().size(), 1u);
  EXPECT_EQ(db->get_config("auth_token"), "vlm_old");
}

TEST_F(CommandTest, UpdateInfoIsEmptyUntilTheCheckFindsOne) {
  EXPECT_EQ(to_compact(answer("get_update_info")), R"({"available":false,"version":null,"notes":null})");
  set_pending_update({"0.2.0", ""});
  EXPECT_EQ(to_compact(answer("get_update_info")), R"({"available":true,"version":"0.2.0","notes":""})");
  set_pending_update({"0.2.1", "Fixes \"quotes\""});
  EXPECT_EQ(to_compact(answer("get_update_info")),
            R"({"available":true,"version":"0.2.1","notes":"Fixes \"quotes\""})");
}

}  // namespace
}  // namespace velmarin::commands::testing
