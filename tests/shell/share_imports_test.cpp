// The bounded share imports: a few run at a time, a few wait, the rest are
// refused; and a flood of share links in a process with few descriptors.

#include "shell/share_imports.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "core/http.h"
#include "shell/deep_links.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/recording_app_handle.h"
#include "support/store.h"

namespace velmarin::shell {
namespace {

using velmarin::testing::eventually;

// Holds whoever waits on it until it is opened.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(ShareImports, AFewRunAFewWaitTheRestAreRefused) {
  Gate gate;
  ShareImports imports(2, 3);
  std::atomic<int> running{0}, most{0}, done{0};
  const auto import = [&](std::stop_token) {
    const int now = ++running;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {}
    gate.wait();
    --running;
    ++done;
  };
  std::vector<bool> accepted;
  for (int i = 0; i < 8; ++i) accepted.push_back(imports.start(import));
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, true, true, false, false, false}));
  ASSERT_TRUE(eventually([&] { return running == 2; }));
  gate.open();
  ASSERT_TRUE(eventually([&] { return done == 5; }));
  EXPECT_EQ(most, 2);
  ASSERT_TRUE(eventually([&] { return imports.start([&](std::stop_token) { ++done; }); }))
      << "room again once the imports ended";
  ASSERT_TRUE(eventually([&] { return done == 6; }));
}

TEST(ShareImports, AnImportThatThrowsGivesItsPlaceBack) {
  const velmarin::testing::LogCapture log;
  ShareImports imports(1, 0);
  ASSERT_TRUE(imports.start([](std::stop_token) { throw std::runtime_error("broken reply"); }));
  std::atomic<bool> ran{false};
  ASSERT_TRUE(eventually([&] { return imports.start([&](std::stop_token) { ran = true; }); }));
  ASSERT_TRUE(eventually([&] { return ran.load(); }));
}

// The service's share route, answering only once the test opens it.
class SlowShareService {
 public:
  SlowShareService() {
    server_.http.Get(R"(/api/tray/proxy/share/(.*))", [this](const httplib::Request&, httplib::Response& response) {
      ++asked_;
      gate_.wait();
      response.set_content(R"({"title":"Shared"})", "application/json");
    });
    server_.http.Get("/ready", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    server_.start();
    // The server starts its threads after it reports running; once it has
    // answered, they are all there and a count of threads sees only ours.
    if (!http::send({.url = server_.url() + "/ready"})) throw std::runtime_error("the share service did not answer");
  }
  ~SlowShareService() {
    gate_.open();
    server_.stop();
  }
  void open() { gate_.open(); }
  std::string url() const { return server_.url(); }
  // The share requests that reached the service.
  int asked() const { return asked_; }

 private:
  std::atomic<int> asked_{0};
  Gate gate_;
  velmarin::testing::LoopbackHttpServer server_;
};

std::size_t entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Opens 300 share links to a service that holds every answer, in a process
// limited to 128 descriptors; the exit status says whether the imports kept
// to a few threads and descriptors, refused the rest with a line each, and
// stored what they took once the service answered.
[[noreturn]] void flood_of_share_links(const std::shared_ptr<db::Database>& db) {
  const rlimit few{128, 128};
  if (setrlimit(RLIMIT_NOFILE, &few) != 0) std::_Exit(2);
  const velmarin::testing::LogCapture log;
  SlowShareService service;
  if (!db->set_config("server_url", service.url())) std::_Exit(3);
  ShareImports imports;
  DeepLinkContext context;
  context.db = db;
  context.app = std::make_shared<velmarin::testing::RecordingAppHandle>();
  context.start_import = [&](ShareImport import) { return imports.start(std::move(import)); };
  const std::size_t threads_before = entries("/proc/self/task");
  const std::size_t descriptors_before = entries("/proc/self/fd");
  OrderedJson links = OrderedJson::array();
  for (int i = 0; i < 300; ++i) links.push_back("velmarin://share/note" + std::to_string(i));
  handle_deep_link(context, links);
  const std::size_t threads = entries("/proc/self/task");
  const std::size_t descriptors = entries("/proc/self/fd");
  const std::size_t refused = log.count_starting("[Share Import] Refused a shared note: 6 imports");
  service.open();
  const std::size_t accepted = kImportsAtOnce + kImportsWaiting;
  const bool stored =
      eventually([&] { return db->get_records(1000, 0, std::nullopt).value_or({}).size() == accepted; });
  std::fprintf(stderr, "threads %zu -> %zu, descriptors %zu -> %zu, refused %zu, stored %s\n", threads_before, threads,
               descriptors_before, descriptors, refused, stored ? "yes" : "no");
  std::fflush(stderr);
  const bool bounded =
      threads <= threads_before + 2 * kImportsAtOnce && descriptors <= descriptors_before + 8 * kImportsAtOnce;
  std::_Exit(bounded && refused == 300 - accepted && stored ? 0 : 1);
}

class ShareLinkFloodDeathTest : public velmarin::testing::StoreTest {};

// Any web page can open share links by the hundred; under the common
// descriptor limit each one's own thread and connection once ended the
// desktop.
TEST_F(ShareLinkFloodDeathTest, AFloodOfShareLinksKeepsToAFewThreadsAndDescriptors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(flood_of_share_links(db), ::testing::ExitedWithCode(0), "");
}

class ShareImportsQuitTest : public velmarin::testing::StoreTest {};

// Quitting while a slow service holds imports: the waiting ones never
// start, the running ones give up their requests, and the threads are
// joined before the store and the imports go away.
TEST_F(ShareImportsQuitTest, QuittingDropsTheWaitingImportsAndStopsTheRunningOnes) {
  const velmarin::testing::LogCapture log;
  SlowShareService service;
  ASSERT_TRUE(db->set_config("server_url", service.url()));
  auto imports = std::make_unique<ShareImports>();
  DeepLinkContext context;
  context.db = db;
  context.app = std::make_shared<velmarin::testing::RecordingAppHandle>();
  context.start_import = [&](ShareImport import) { return imports->start(std::move(import)); };
  OrderedJson links = OrderedJson::array();
  for (std::size_t i = 0; i < kImportsAtOnce + kImportsWaiting; ++i) {
    links.push_back("velmarin://share/note" + std::to_string(i));
  }
  handle_deep_link(context, links);
  ASSERT_TRUE(eventually([&] { return service.asked() == static_cast<int>(kImportsAtOnce); }));

  imports->close();
  ASSERT_TRUE(imports->wait_until(std::chrono::steady_clock::now() + std::chrono::minutes(1)))
      << "the running imports ended on their own, without the service's answer";
  EXPECT_FALSE(imports->start([](std::stop_token) {})) << "nothing starts once closed";
  imports.reset();
  service.open();

  EXPECT_EQ(service.asked(), static_cast<int>(kImportsAtOnce)) << "the waiting imports never asked";
  EXPECT_EQ(log.count_starting("[Share Import] Quitting: dropped 4 waiting imports"), 1u);
  EXPECT_EQ(log.count_starting("[Share Import] Fetch failed: the request was stopped"), kImportsAtOnce);
  EXPECT_TRUE(db->get_records(10, 0, std::nullopt).value_or({}).empty());
}

}  // namespace
}  // namespace velmarin::shell
