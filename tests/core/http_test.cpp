#include <gtest/gtest.h>

#include <httplib.h>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/http.h"
#include "support/loopback_http_server.h"
#include "support/eventually.h"
#include "support/loopback_listener.h"
#include "support/resolver_guard.h"
#include "support/scoped_environment.h"

namespace velmarin::http {
namespace {

using velmarin::testing::LoopbackListener;
using velmarin::testing::ScopedEnvironment;

class LocalServer {
 public:
  explicit LocalServer(const std::string& host = "127.0.0.1") {
    server_.http.Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
      response.set_header("X-Seen-Auth", request.get_header_value("Authorization"));
      response.set_content("hi there", "text/plain");
    });
    server_.http.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("no such thing", "text/plain");
    });
    server_.http.Get("/moved",
                     [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/hello"); });
    server_.http.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      if (request.is_multipart_form_data()) {
        const auto file = request.get_file_value("audio");
        response.set_content(file.filename + "|" + file.content_type + "|" + file.content, "text/plain");
      } else {
        response.set_content(request.body, "application/json");
      }
    });
    server_.http.Get("/cut-short", [](const httplib::Request&, httplib::Response& response) {
      // Promises a body, then closes the connection before its first byte.
      response.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
    });
    server_.http.Get("/stream", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        sink.write("one,", 4);
        sink.write("two,", 4);
        sink.write("three", 5);
        sink.done();
        return true;
      });
    });
    server_.start(host);
  }
  std::string url(const std::string& path) const { return server_.url() + path; }
  int port() const { return server_.port(); }

 private:
  velmarin::testing::LoopbackHttpServer server_;
};

TEST(Http, RefusedConnectionSaysSo) {
  Request request;
  request.url = "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port()) + "/api";
  auto result = send(request);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("Connection refused"), std::string::npos) << result.error();
}

TEST(Http, NamesUnderInvalidAreAnsweredWithoutAskingTheResolver) {
  const auto refused_before = velmarin::testing::names_refused_by_resolver_guard();
  struct Case {
    std::string url;
    std::string host;
  } cases[] = {
      {"https://api.velm.invalid", "api.velm.invalid"},
      {"https://api.velm.invalid/api/health?device=1", "api.velm.invalid"},
      {"http://Service.INVALID:8080/x", "service.invalid"},
      {"http://invalid./", "invalid."},
      {"https://user@a.b.invalid./path", "a.b.invalid."},
  };
  for (const Case& c : cases) {
    Request request;
    request.url = c.url;
    auto reply = send(request);
    ASSERT_FALSE(reply) << c.url;
    EXPECT_EQ(reply.error(), "error sending request for url (" + c.url.substr(0, c.url.find('?')) +
                                 "): Could not resolve host: " + c.host);
  }
  EXPECT_EQ(velmarin::testing::names_refused_by_resolver_guard(), refused_before);
}

TEST(Http, SilentServerTimesOutWithTheWordTimeout) {
  LoopbackListener server;  // accepts and never answers
  Request request;
  request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api";
  request.timeout = std::chrono::milliseconds(300);
  auto result = send(request);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("timeout"), std::string::npos) << result.error();
}

TEST(Http, AStopAbandonsARequestThatWouldWaitForever) {
  LoopbackListener server;  // accepts and never answers
  Request request;
  request.url = server.url() + "/model.onnx";
  request.timeout = std::chrono::milliseconds(0);
  std::stop_source stop;
  request.stop = stop.get_token();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  auto result = send(request);
  stopper.join();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "the request was stopped");
}

TEST(Http, ControlCharactersInHeadersRefuseTheRequest) {
  for (const std::string& bad :
       std::vector<std::string>{"a\r\nInjected: 1", "tab\tis fine\n", std::string("nul\0", 4), "del\x7F"}) {
    Request request;
    request.url = "http://127.0.0.1:1/never";
    request.headers.push_back({"X-Device-Id", bad});
    auto result = send(request);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("invalid value for header X-Device-Id"), std::string::npos);
  }
}

TEST(Http, EmptyHeaderValuesAreSent) {
  LoopbackListener server;  // accepts and never answers
  std::thread client([&] {
    Request request;
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    request.headers = {{"X-Device-Id", ""}, {"X-Other", "v"}};
    request.timeout = 2s;
    (void)send(request);
  });
  const std::string head = server.serve_one();
  client.join();
  EXPECT_NE(head.find("\r\nX-Device-Id:"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Other: v\r\n"), std::string::npos) << head;
}

TEST(Http, BodiesStatusesAndHeaders) {
  LocalServer server;
  Request request;
  request.url = server.url("/hello");
  request.headers.push_back({"Authorization", "Bearer secret"});
  auto hello = send(request);
  ASSERT_TRUE(hello.ok()) << hello.error();
  EXPECT_EQ(hello->status, 200);
  EXPECT_EQ(hello->body, "hi there");
  EXPECT_EQ(hello->header("x-seen-auth"), "Bearer secret");  // loopback gets credentials

  request.url = server.url("/missing");
  auto missing = send(request);
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(status_text(missing->status), "404 Not Found");
  EXPECT_EQ(missing->body, "no such thing");

  request.url = server.url("/moved");
  auto moved = send(request);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved->status, 302);  // never followed
}

TEST(Http, PostsJsonAndMultipart) {
  LocalServer server;
  Request json;
  json.method = "POST";
  json.url = server.url("/echo");
  json.body = R"({"a":1})";
  json.headers.push_back({"Content-Type", "application/json"});
  auto echoed = send(json);
  ASSERT_TRUE(echoed.ok());
  EXPECT_EQ(echoed->body, R"({"a":1})");

  Request form;
  form.method = "POST";
  form.url = server.url("/echo");
  form.multipart.push_back({"audio", std::string("RIFF\0\x01", 6), "recording.wav", "audio/wav"});
  auto uploaded = send(form);
  ASSERT_TRUE(uploaded.ok());
  EXPECT_EQ(uploaded->body, std::string("recording.wav|audio/wav|RIFF\0\x01", 30));
}

TEST(Http, StreamsPiecesOfSuccessfulBodies) {
  LocalServer server;
  Request request;
  request.url = server.url("/stream");
  std::string joined;
  long head_status = 0;
  auto result = send_streamed(
      request,
      [&](std::string_view piece) {
        joined += piece;
        return true;
      },
      [&](const Response& head) {
        head_status = head.status;
        return true;
      });
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(joined, "one,two,three");
  EXPECT_EQ(head_status, 200);
  EXPECT_TRUE(result->body.empty());

  request.url = server.url("/missing");
  joined.clear();
  auto missing = send_streamed(request, [&](std::string_view piece) {
    joined += piece;
    return true;
  });
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(joined.empty());
  EXPECT_EQ(missing->body, "no such thing");
}

TEST(Http, HeadArrivesEvenWhenTheBodyBreaksOffBeforeItsFirstByte) {
  LocalServer server;
  Request request;
  request.url = server.url("/cut-short");
  long head_status = 0;
  std::string joined;
  auto result = send_streamed(
      request,
      [&](std::string_view piece) {
        joined += piece;
        return true;
      },
      [&](const Response& head) {
        head_status = head.status;
        return true;
      });
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(head_status, 200);
  EXPECT_TRUE(joined.empty());
}

TEST(Http, CredentialsOnlyOverHttpsOrLoopback) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://api.example.invalid/x", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.5.4.3/x", true},
      {"http://localhost:1/x", true},
      {"http://[::1]:9/x", true},
      {"http://example.invalid/x", false},
      {"http://127.0.0.1.evil.invalid/x", false},
      {"http://user@10.0.0.1/x", false},
      {"ftp://127.0.0.1/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_https_or_loopback(c.url), c.allowed) << c.url;
}

// A proxy from the environment, on a loopback address of its own: it
// answers every request itself and keeps the heads it was sent.
class ListeningProxy {
 public:
  ListeningProxy() : thread_([this] { serve(); }) {}
  ~ListeningProxy() {
    listener_.shut_down();
    thread_.join();
  }
  std::string url() const { return listener_.url(); }
  std::vector<std::string> heads() {
    std::lock_guard lock(mutex_);
    return heads_;
  }

 private:
  void serve() {
    while (true) {
      std::string head =
          listener_.serve_one("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nfrom proxy");
      if (head.empty()) return;
      std::lock_guard lock(mutex_);
      heads_.push_back(std::move(head));
    }
  }

  LoopbackListener listener_{"127.0.0.2"};
  std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

TEST(Http, LoopbackNeverGoesThroughAProxy) {
  ListeningProxy proxy;
  const LocalServer first, third("127.0.0.3"), six("::1");
  const std::string urls[] = {first.url("/hello"), "http://localhost:" + std::to_string(first.port()) + "/hello",
                              third.url("/hello"), six.url("/hello")};
  for (const auto& users_list : {std::optional<std::string>(), std::optional<std::string>(""),
                                 std::optional<std::string>("corp.example, .internal.example")}) {
    ScopedEnvironment environment{{"http_proxy", proxy.url()}, {"no_proxy", users_list}, {"NO_PROXY", std::nullopt}};
    for (const auto& url : urls) {
      Request request;
      request.url = url;
      request.headers = {{"Authorization", "Bearer vlm_secret"}};
      auto response = send(request);
      ASSERT_TRUE(response) << url << ": " << response.error();
      EXPECT_EQ(response->body, "hi there") << url << " with no_proxy " << users_list.value_or("unset");
    }
  }
  EXPECT_TRUE(proxy.heads().empty()) << proxy.heads().front();

  // Other hosts follow the environment: the proxy is asked for them, and
  // the name is never looked up here.
  ScopedEnvironment environment{{"http_proxy", proxy.url()}, {"no_proxy", "corp.example"}};
  Request request;
  request.url = "http://service.test/api/x";
  auto response = send(request);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, "from proxy");
  ASSERT_TRUE(velmarin::testing::eventually([&] { return proxy.heads().size() == 1; }));
  EXPECT_TRUE(proxy.heads()[0].starts_with("GET http://service.test/api/x HTTP/1.1\r\n")) << proxy.heads()[0];
}

TEST(Http, TheUsersProxyExceptionsFollowTheLoopbackOnes) {
  const struct {
    const char* users_list;
    const char* exceptions;
  } cases[] = {
      {"", "localhost,127.0.0.0/8,::1"},
      {"corp.example,10.0.0.0/8", "localhost,127.0.0.0/8,::1,corp.example,10.0.0.0/8"},
      {"*", "*"},
      {"*,corp.example", "localhost,127.0.0.0/8,::1,*,corp.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy_exceptions(c.users_list), c.exceptions) << c.users_list;
}

TEST(Http, PercentEncoding) {
  EXPECT_EQ(percent_encode(R"({"a":"b c/é"})"), "%7B%22a%22%3A%22b%20c%2F%C3%A9%22%7D");
  EXPECT_EQ(percent_encode("A-z_0.9~"), "A-z_0.9~");
}

TEST(Http, JoinedUrlsDropTheBasesTrailingSlashes) {
  EXPECT_EQ(join_url("https://a.invalid", "/api/x"), "https://a.invalid/api/x");
  EXPECT_EQ(join_url("https://a.invalid/", "/api/x"), "https://a.invalid/api/x");
  EXPECT_EQ(join_url("https://a.invalid/base///", "/api/x"), "https://a.invalid/base/api/x");
  EXPECT_EQ(join_url("", "/api/x"), "/api/x");
}

}  // namespace
}  // namespace velmarin::http
