// velmarin-ui-server as a program: started, called over HTTP, stopped.

#include <gmock/gmock.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <thread>

#include "command_fixture.h"
#include "core/web_assets.h"
#include "fakes/fake_provider.h"
#include "support/eventually.h"
#include "support/fixtures.h"
#include "support/loopback_listener.h"
#include "support/processes.h"
#include "support/resolver_guard.h"
#include "support/x_server.h"

namespace velmarin::commands::testing {
namespace {

using namespace std::chrono_literals;

// The server as a child process with its own HOME and nothing else of this
// process's environment but `extra`; stdout is read for the "listening"
// line, stderr goes to a file in HOME.
velmarin::testing::Child start_ui_server(const std::filesystem::path& home, std::vector<std::string> arguments,
                                         const velmarin::testing::EnvironmentChanges& extra) {
  arguments.insert(arguments.begin(), VELMARIN_UI_SERVER);
  velmarin::testing::EnvironmentChanges environment = {
      {"HOME", home.string()},
      {"XDG_DATA_HOME", (home / ".local/share").string()},
      // Nothing may leave the machine: the model hub is a closed local port.
      {"VELMARIN_MODEL_HUB_URL", "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port())},
      {"PATH", "/usr/bin:/bin"}};
  for (const auto& [name, value] : extra) environment.insert_or_assign(name, value);
  return velmarin::testing::Child(arguments, {.environment = environment,
                                              .inherit_environment = false,
                                              .pipe_stdout = true,
                                              .stderr_file = home / "server.log"});
}

class UiServerTest : public velmarin::testing::SandboxedTest {
 protected:
  // The model service is a closed local port unless a test gives its own:
  // no call leaves the machine.
  void start(std::vector<std::string> arguments, std::optional<std::string> service_url = std::nullopt,
             const velmarin::testing::EnvironmentChanges& extra_environment = {}) {
    arguments.push_back("--set");
    arguments.push_back(
        "server_url=" +
        service_url.value_or("http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port())));
    server_.emplace(start_ui_server(sandbox(), std::move(arguments), extra_environment));
    const std::string line = server_->read_line(std::chrono::minutes(2)).value_or("");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/\?token=(\S+))")))
        << line;
    port_ = std::stoi(match[1]);
    token_ = match[2];
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(30, 0);
  }

  // Writes `seed` to a file in HOME and answers the --seed arguments.
  std::vector<std::string> seed_arguments(std::string_view seed) {
    const auto file = sandbox() / "seed.json";
    std::ofstream(file) << seed;
    return {"--seed", file.string()};
  }

  std::string server_log() const {
    std::ifstream in(sandbox() / "server.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The server refuses to look up any name but loopback ones and says so on
  // standard error; a test that made it try fails.
  void TearDown() override {
    EXPECT_EQ(server_log().find(velmarin::testing::kResolverGuardMark), std::string::npos) << server_log();
  }

  httplib::Result post(const std::string& path, const std::string& body, const std::string& window = "") {
    httplib::Headers headers{{"X-Velmarin-Token", token_}};
    if (!window.empty()) headers.emplace("X-Velmarin-Window", window);
    return client_->Post(path.c_str(), headers, body, "application/json");
  }

  httplib::Result invoke(const std::string& command, const std::string& body, const std::string& token) {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("X-Velmarin-Token", token);
    return client_->Post(("/__ipc/" + command).c_str(), headers, body, "application/json");
  }

  std::optional<velmarin::testing::Child> server_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
  std::string token_;
};

TEST_F(UiServerTest, EveryRequestNeedsTheToken) {
  start({"--token", "secret-token"});
  EXPECT_EQ(token_, "secret-token");

  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
  };
  for (const Case& c :
       {Case{"/__ipc/get_update_info", {}, 401}, Case{"/__ipc/get_update_info", {{"X-Velmarin-Token", "wrong"}}, 401},
        Case{"/__ipc/get_update_info?token=secret-tokeN", {}, 401},
        Case{"/__ipc/get_update_info", {{"X-Velmarin-Token", "secret-token"}}, 200},
        Case{"/__ipc/get_update_info?token=secret-token", {}, 200},
        Case{"/__ipc/get_update_info", {{"Cookie", "velmarin_token=secret-token"}}, 200},
        Case{"/__ipc/get_update_info", {{"Cookie", "velmarin_token=other"}}, 401}}) {
    auto response = client_->Post(c.path.c_str(), c.headers, "{}", "application/json");
    ASSERT_TRUE(response) << c.path;
    EXPECT_EQ(response->status, c.status) << c.path;
    if (c.status == 401) {
      EXPECT_EQ(response->body, R"({"error":"Unauthorized"})");
    }
  }
  auto events = client_->Get("/__events");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 401);
  EXPECT_EQ(server_->terminate(), std::optional<int>(0));
}

TEST_F(UiServerTest, CommandsAnswerOverHttp) {
  start({"--set", "theme=dark", "--set", "user_name=Ada=Lovelace"});
  EXPECT_EQ(token_.size(), 32u);

  struct Case {
    std::string command;
    std::string body;
    int status;
    std::string answer;
  };
  for (
      const Case& c : {
          Case{"get_config_value", R"({"key":"theme"})", 200, R"("dark")"},
          Case{"get_config_value", R"({"key":"user_name"})", 200, R"("Ada=Lovelace")"},
          Case{"get_config_value", R"({"key":"never_set"})", 200, "null"},
          Case{"get_update_info", "", 200, R"({"available":false,"version":null,"notes":null})"},
          Case{
              "get_config_value", R"({})", 400,
              R"({"error":"invalid args `key` for command `get_config_value`: command get_config_value missing required key key"})"},
          Case{"get_record", R"({"id":"no-such"})", 400, R"({"error":"Query returned no rows"})"},
          Case{"Get_record", R"({"id":"x"})", 404, R"({"error":"Command Get_record not found"})"},
          // The built-in feed's name never resolves, and this copy is no installed one.
          Case{
              "install_update", "{}", 400,
              R"({"error":"Check error: error sending request for url (https://api.velm.invalid/api/updater/linux/x86_64/0.1.8): Could not resolve host: api.velm.invalid"})"},
          Case{"get_config_value", R"({"key":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}", 400,
               R"({"error":"Invalid JSON arguments: JSON nested deeper than 512 levels"})"},
      }) {
    auto response = invoke(c.command, c.body, token_);
    ASSERT_TRUE(response) << c.command;
    EXPECT_EQ(response->status, c.status) << c.command;
    EXPECT_EQ(response->body, c.answer) << c.command;
  }

  auto created = invoke("create_record", R"({"params":{"title":"From the browser"}})", token_);
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200) << created->body;
  auto listed = invoke("get_records", R"({"params":{}})", token_);
  ASSERT_TRUE(listed);
  auto records = parse_json(listed->body);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ((*records)[0]["title"], "From the browser");

  auto bytes =
      client_->Post("/__ipc/get_config_value", {{"X-Velmarin-Token", token_}}, "raw", "application/octet-stream");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->status, 400);
  EXPECT_NE(bytes->body.find("used a bytes payload"), std::string::npos) << bytes->body;
  auto malformed = invoke("get_config_value", "{not json", token_);
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->status, 400);

  EXPECT_EQ(server_->terminate(), std::optional<int>(0));
}

// No VELMARIN_CAPTURE_DIR: the server finds velmarin-capture in its own
// build tree and reads the screen of a private X server with it.
TEST_F(UiServerTest, ScreenReadingFindsTheHelperOfItsOwnBuildTree) {
  velmarin::testing::XServer display;
  start({"--capture"}, std::nullopt, display.environment());
  auto read = invoke("run_ocr_capture", "", token_);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200) << read->body;
  auto answer = parse_json(read->body);
  ASSERT_TRUE(answer) << read->body;
  EXPECT_TRUE(answer->contains("text")) << read->body;
  EXPECT_TRUE(answer->contains("appName")) << read->body;
  EXPECT_EQ(server_->terminate(), std::optional<int>(0));
}

TEST_F(UiServerTest, EventsOfACommandReachTheEventStream) {
  start({});
  std::mutex mutex;
  std::condition_variable changed;
  std::string stream;
  const std::string done_event = "event: ai_stream_chunk\ndata: ";
  auto received = [&](auto predicate) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return predicate(stream); });
  };

  httplib::Client listener("127.0.0.1", port_);
  listener.set_read_timeout(60, 0);
  std::thread reader([&] {
    listener.Get("/__events", {{"X-Velmarin-Token", token_}}, [&](const char* data, std::size_t size) {
      std::lock_guard lock(mutex);
      stream.append(data, size);
      changed.notify_all();
      return stream.find("\n\n", stream.find(done_event)) == std::string::npos;
    });
  });
  ASSERT_TRUE(received([](const std::string& s) { return s.starts_with(": connected\n\n"); })) << stream;

  auto asked = invoke("ask_ai_stream", R"({"question":"Anyone there?"})", token_);
  ASSERT_TRUE(asked);
  ASSERT_EQ(asked->status, 200) << asked->body;
  const auto thread_id = (*parse_json(asked->body))["thread_id"].get<std::string>();
  const bool complete = received([&](const std::string& s) {
    const auto at = s.find(done_event);
    return at != std::string::npos && s.find("\n\n", at) != std::string::npos;
  });
  // Stopping the server ends a stream that never brought the event.
  if (!complete) server_->terminate();
  reader.join();
  ASSERT_TRUE(complete) << stream;
  EXPECT_NE(
      stream.find(done_event + R"({"thread_id":")" + thread_id +
                  R"(","content":"I'm unable to connect to the AI provider right now. Please check your settings.",)"
                  R"("done":true,"sources":[]})" +
                  "\n\n"),
      std::string::npos)
      << stream;
  EXPECT_EQ(server_->terminate(), std::optional<int>(0));
}

// The feed offers an update, but the test server is no installed copy.
TEST_F(UiServerTest, InstallUpdateNeedsAnInstalledCopy) {
  const nlohmann::json release = {{"version", "0.2.0"}, {"url", "http://127.0.0.1:9/p.tar.gz"}, {"signature", "c2ln"}};
  const nlohmann::json script = {{"routes", nlohmann::json::array({{{"path", "/api/updater/linux/x86_64/0.1.8"},
                                                                    {"response", {{"json", release}}}}})}};
  velmarin::testing::FakeProvider feed(script);
  start({}, std::nullopt, {{"VELMARIN_UPDATE_URL", feed.url()}});
  auto answer = invoke("install_update", "{}", token_);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(answer->body, R"({"error":"Install error: not an installed copy"})");
  EXPECT_EQ(server_->terminate(), std::optional<int>(0));
}

// A stop signal during a streamed answer from a provider that never
// finishes: the program leaves after its shutdown limit instead of waiting
// for the answer.
TEST_F(UiServerTest, StopSignalDoesNotWaitForAStreamedAnswer) {
  const nlohmann::json hanging = {
      {"stream", {"data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n\n", {{"delay_ms", 600000}}}}};
  const nlohmann::json script = {
      {"routes", nlohmann::json::array({{{"path", "/api/tray/proxy/chat-stream"}, {"response", hanging}}})}};
  velmarin::testing::FakeProvider fake(script);
  start({}, fake.url());

  std::thread asker([&] {
    httplib::Client asking("127.0.0.1", port_);
    asking.set_read_timeout(600, 0);
    asking.Post("/__ipc/ask_ai_stream", {{"X-Velmarin-Token", token_}}, R"({"question":"Still there?"})",
                "application/json");
  });
  const auto stream_open = [&] {
    for (const auto& request : fake.requests()) {
      if (request.path == "/api/tray/proxy/chat-stream") return true;
    }
    return false;
  };
  const bool asked = velmarin::testing::eventually(stream_open);
  EXPECT_TRUE(asked);
  EXPECT_EQ(server_->terminate(), std::optional<int>(0));
  asker.join();
}

// Every request thread of the server held by a call that waits (a planned
// delay of ten minutes) and more requests queued behind them: a stop signal
// still ends the server, after its shutdown limit, without them.
TEST_F(UiServerTest, StopSignalDoesNotWaitForHeldOrQueuedRequests) {
  start({});
  ASSERT_EQ(post("/__test/delay", R"({"command":"get_config","ms":600000,"times":1000})")->status, 200);
  const auto send = [this] {
    httplib::Client asking("127.0.0.1", port_);
    asking.set_read_timeout(600, 0);
    asking.Post("/__ipc/get_config", {{"X-Velmarin-Token", token_}}, "{}", "application/json");
  };
  const auto held_calls = [this]() -> std::ptrdiff_t {
    auto log = client_->Get("/__test/log", {{"X-Velmarin-Token", token_}});
    if (!log) return 0;
    auto entries = parse_ordered_json(log->body);
    if (!entries) return 0;
    return std::count_if(entries->begin(), entries->end(),
                         [](const OrderedJson& entry) { return entry["name"] == "get_config"; });
  };
  // The server answers on 32 threads: 31 calls hold all but the one that
  // reads the log, then more fill that one and the queue.
  std::vector<std::thread> clients;
  for (int i = 0; i < 31; ++i) clients.emplace_back(send);
  EXPECT_TRUE(velmarin::testing::eventually([&] { return held_calls() == 31; }));
  for (int i = 0; i < 20; ++i) clients.emplace_back(send);

  const auto status = server_->terminate();
  EXPECT_EQ(status, std::optional<int>(0)) << server_log();
  if (!status) server_->signal(SIGKILL);  // lets the clients go
  EXPECT_NE(server_log().find("[UI Server] Page requests still open at the stop; leaving without them"),
            std::string::npos)
      << server_log();
  for (auto& client : clients) client.join();
}

TEST_F(UiServerTest, SeedRowsKeepTheirIdsAuthorsAndTimes) {
  start(seed_arguments(R"({
    "records": [{"id": "r1", "type": "decision", "title": "Use SQLite", "summary": "Local first",
                 "confidence": 0.9, "tags": ["storage", "db"], "meta": {"origin": "seed"},
                 "created_by": "user", "created_at": "2026-01-02T03:04:05+00:00",
                 "updated_at": "2026-01-03T03:04:05+00:00"}],
    "entities": [{"id": "e1", "kind": "person", "name": "Ada", "normalized": "ada"}],
    "record_entities": [{"record_id": "r1", "entity_id": "e1"}],
    "projects": [{"id": "p1", "name": "Storage"}],
    "project_records": [{"project_id": "p1", "record_id": "r1"}],
    "chat_threads": [{"id": "t1", "title": "Old talk", "updated_at": "2099-01-01T00:00:00+00:00"}],
    "chat_messages": [{"id": "m1", "thread_id": "t1", "role": "user", "content": "Hi"}],
    "settings": {"theme": "dark"}
  })"));

  const struct {
    std::string command;
    std::string body;
    std::string answer;
  } cases[] = {
      {"get_record", R"({"id":"r1"})",
       R"({"id":"r1","type":"decision","title":"Use SQLite","summary":"Local first","content":null,"confidence":0.9,)"
       R"("tags":"[\"storage\",\"db\"]","source":null,"meta":"{\"origin\":\"seed\"}","created_by":"user",)"
       R"("created_at":"2026-01-02T03:04:05+00:00","updated_at":"2026-01-03T03:04:05+00:00"})"},
      {"get_config_value", R"({"key":"theme"})", R"("dark")"},
  };
  for (const auto& c : cases) {
    auto response = invoke(c.command, c.body, token_);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, c.answer) << c.command;
  }
  auto entities = parse_json(invoke("get_record_entities", R"({"recordId":"r1"})", token_)->body);
  ASSERT_TRUE(entities);
  EXPECT_EQ((*entities)[0]["name"], "Ada");
  auto project = parse_json(invoke("get_project", R"({"id":"p1"})", token_)->body);
  ASSERT_TRUE(project);
  EXPECT_EQ((*project)["record_count"], 1);
  auto messages = parse_json(invoke("get_chat_messages", R"({"threadId":"t1"})", token_)->body);
  ASSERT_TRUE(messages);
  EXPECT_EQ((*messages)[0]["content"], "Hi");
  EXPECT_EQ(server_->terminate(), 0);
}

TEST_F(UiServerTest, ASeedThatCannotBeWrittenFailsTheStartAndWritesNothing) {
  const struct {
    const char* seed;
    const char* reason;
  } cases[] = {
      {R"({"records": [{"id": "r1", "title": "kept?"}],
           "chat_messages": [{"thread_id": "no-such-thread", "role": "user", "content": "x"}]})",
       "chat_messages[0]: FOREIGN KEY constraint failed"},
      {R"({"records": [{"id": "r1", "title": "x", "colour": "red"}]})", "records[0]: unknown column colour"},
      {R"({"recordz": []})", "unknown table recordz"},
      {R"([1, 2])", "the seed must be a JSON object keyed by table"},
  };
  for (const auto& c : cases) {
    server_.emplace(start_ui_server(sandbox(), seed_arguments(c.seed), {}));
    EXPECT_EQ(server_->read_line(std::chrono::minutes(2)), std::nullopt);
    EXPECT_EQ(server_->wait(velmarin::testing::kSafetyNet), 1);
    EXPECT_NE(server_log().find(c.reason), std::string::npos) << server_log();
  }
  // The first case's record went with its failed transaction.
  start({});
  EXPECT_EQ(invoke("get_records", R"({"params":{}})", token_)->body, "[]");
  EXPECT_EQ(server_->terminate(), 0);
}

TEST_F(UiServerTest, CallsAreLoggedWithTheirWindowAndCanBePlannedToFailOrWait) {
  start({});
  ASSERT_EQ(post("/__test/fail", R"({"command":"capture_text","error":"Disk full","times":1})")->status, 200);
  ASSERT_EQ(post("/__test/fail", R"({"command":"shell:copy_text","error":"No clipboard"})")->status, 200);
  ASSERT_EQ(post("/__test/delay", R"({"command":"get_config_value","ms":300,"times":1})")->status, 200);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(post("/__ipc/get_config_value", R"({"key":"theme"})", "settings")->body, "null");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);

  const struct {
    std::string path;
    std::string body;
    std::string window;
    int status;
    std::string answer;
  } cases[] = {
      {"/__ipc/capture_text", R"({"text":"a","source":"diru-zuridu"})", "capture", 400, R"({"error":"Disk full"})"},
      {"/__ipc/capture_text", R"({"text":"b","source":"diru-zuridu"})", "capture", 200, ""},
      {"/__shell/app_version", "{}", "", 200, R"("0.1.8")"},
      {"/__shell/copy_text", R"({"text":"x"})", "meeting-result", 400, R"({"error":"No clipboard"})"},
      {"/__shell/copy_text", R"({"text":"x"})", "meeting-result", 200, "null"},
      {"/__shell/open_url", R"({"url":"https://velm.invalid/"})", "main", 200, "null"},
      {"/__shell/teleport", "{}", "main", 404, R"({"error":"Command shell:teleport not found"})"},
  };
  for (const auto& c : cases) {
    auto response = post(c.path, c.body, c.window);
    ASSERT_TRUE(response) << c.path;
    EXPECT_EQ(response->status, c.status) << c.path;
    if (!c.answer.empty()) {
      EXPECT_EQ(response->body, c.answer) << c.path;
    }
  }

  auto log = client_->Get("/__test/log", {{"X-Velmarin-Token", token_}});
  ASSERT_TRUE(log);
  auto entries = parse_ordered_json(log->body);
  ASSERT_TRUE(entries) << log->body;
  std::vector<std::string> summary;
  for (const auto& entry : *entries) {
    summary.push_back(entry["kind"].get<std::string>() + " " + entry["name"].get<std::string>() + " " +
                      entry["label"].get<std::string>() + " " + to_compact(entry["args"]));
  }
  EXPECT_THAT(summary,
              ::testing::ElementsAre(
                  R"(command get_config_value settings {"key":"theme"})",
                  R"(command capture_text capture {"text":"a","source":"diru-zuridu"})",
                  R"(command capture_text capture {"text":"b","source":"diru-zuridu"})", "shell app_version main {}",
                  R"(shell copy_text meeting-result {"text":"x"})", R"(shell copy_text meeting-result {"text":"x"})",
                  R"(shell open_url main {"url":"https://velm.invalid/"})", "shell teleport main {}"));

  EXPECT_EQ(post("/__test/fail", R"({"error":"no command"})")->status, 400);
  EXPECT_EQ(post("/__test/delay", R"({"command":"x","ms":-1})")->status, 400);
  EXPECT_EQ(server_->terminate(), 0);
}

// The share calls go to the service the settings name, as in the desktop,
// and its refusals come back as the page's error texts.
TEST_F(UiServerTest, ShareCallsReachTheServiceItNames) {
  velmarin::testing::FakeProvider fake;
  start({"--set", "device_id=device-1"}, fake.url());

  auto created =
      post("/__shell/share_create", R"({"payload":{"title":"Plan","tags":["q3"],"extra":"x"}})", "meeting-result");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 200);
  EXPECT_EQ(created->body, R"({"shareUrl":")" + fake.url() + R"(/s/fake"})");
  auto emailed =
      post("/__shell/share_email", R"({"payload":{"to":"a@b.invalid","title":"Plan","summary":"","shareUrl":"u"}})",
           "meeting-result");
  ASSERT_TRUE(emailed);
  EXPECT_EQ(emailed->status, 200);
  EXPECT_EQ(emailed->body, "null");

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/api/tray/proxy/share");
  EXPECT_EQ(nlohmann::json::parse(requests[0].body), (nlohmann::json{{"title", "Plan"}, {"tags", {"q3"}}}));
  EXPECT_EQ(requests[0].header("X-Device-Id"), "device-1");
  EXPECT_EQ(requests[1].path, "/api/tray/proxy/share/email");
  EXPECT_EQ(nlohmann::json::parse(requests[1].body),
            (nlohmann::json{{"to", "a@b.invalid"}, {"title", "Plan"}, {"shareUrl", "u"}}));

  fake.set_script({{"routes", {{{"path", "/api/tray/proxy/share*"}, {"response", {{"status", 503}}}}}}});
  EXPECT_EQ(post("/__shell/share_create", R"({"payload":{"title":"Plan"}})")->body, R"({"error":"Share failed"})");
  EXPECT_EQ(post("/__shell/share_email", R"({"payload":{"to":"a@b.invalid"}})")->body,
            R"({"error":"Email send failed"})");
  EXPECT_EQ(post("/__shell/share_create", "{}")->body, R"({"error":"Missing object argument payload"})");
  EXPECT_EQ(server_->terminate(), 0);
}

TEST_F(UiServerTest, PagesComeThroughTheAssetLookupWithTheContentPolicy) {
  start({});
  const httplib::Headers token{{"X-Velmarin-Token", token_}};
  const struct {
    std::string path;
    int status;
    std::string type;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/?data=%7B%22insight%22%3A%22grew%2020%25%22%7D", 200, "text/html; charset=utf-8"},
      {"/logo.svg", 200, "image/svg+xml"},
      {"/assets/no-such-file.js", 404, "text/plain; charset=utf-8"},
      {"/assets/../../CMakeCache.txt", 400, "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto response = client_->Get(c.path.c_str(), token);
    ASSERT_TRUE(response) << c.path;
    EXPECT_EQ(response->status, c.status) << c.path;
    EXPECT_EQ(response->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(response->get_header_value("Content-Security-Policy"), kContentSecurityPolicy) << c.path;
  }
  auto page = client_->Get("/", token);
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<title>Velmarin</title>"), std::string::npos);
  EXPECT_EQ(server_->terminate(), 0);
}

}  // namespace
}  // namespace velmarin::commands::testing
