#pragma once
// Ambient insights and writing hints: short tasks the capture loop starts
// after a stored screen capture or a writing delta. Each finds up to three
// stored memories close to the text, asks the model whether they are worth
// a popup and, when they are, opens the small "ambient" window.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ambient.h"
#include "core/app_handle.h"
#include "core/clock.h"
#include "core/result.h"
#include "core/task_pool.h"
#include "db/database.h"

namespace velmarin::capture {

// Until when (Unix seconds) ambient insights are snoozed; 0: not snoozed.
extern std::atomic<std::int64_t> SNOOZE_UNTIL;

// Snoozes ambient insights for `minutes` from now; a count too large for
// the clock snoozes until the end of time instead of wrapping around.
void snooze_ambient(std::uint64_t minutes, Clock& clock = system_clock());

// Keys of the record combinations already offered.
struct ShownInsightKeys {
  std::mutex mutex;
  std::set<std::string> keys;
};

// What the capture loop shares with every popup task it starts.
struct PopupShared {
  std::shared_ptr<ShownInsightKeys> shown = std::make_shared<ShownInsightKeys>();
  std::shared_ptr<std::atomic<std::int64_t>> last_popup_secs = std::make_shared<std::atomic<std::int64_t>>(0);
};

enum class PopupKind { ambient, writing };

// The popup tasks' own two threads, apart from every other pool: a popup
// task waits for an embedding and a model answer, and nothing it waits for
// ever queues here. At most one task of each kind runs at a time; a trigger
// while one runs is dropped, as a cooldown would drop it.
class PopupRunner {
 public:
  // Starts `work` unless a task of `kind` runs or the runner is closed;
  // false when the trigger was dropped.
  bool start(PopupKind kind, std::function<void()> work);
  // What stops the model requests of the tasks; `close` requests it.
  std::stop_token stop_token() const { return stop_.get_token(); }
  // For quitting: no task starts any more and the running ones abandon
  // their model requests; see TaskPool::close and TaskPool::wait_until.
  void close();
  bool wait_until(Deadline deadline) { return pool_.wait_until(deadline); }

 private:
  std::stop_source stop_;
  std::atomic<bool> ambient_running_{false};
  std::atomic<bool> writing_running_{false};
  TaskPool pool_{2};  // last: its threads end before the flags go
};

// The process-wide runner; never destroyed.
PopupRunner& popup_runner();

// The embedding model and the task runner, replaceable in tests.
struct AmbientServices {
  std::function<bool()> embedder_ready;
  std::function<Result<std::vector<double>>(std::string_view)> embed_query;
  // Starts a task without waiting for it (or drops it).
  std::function<void(PopupKind, std::function<void()>)> spawn;
  Clock* clock = &system_clock();
  // The whole model request, from connecting to the last byte.
  std::chrono::milliseconds synthesis_limit = std::chrono::seconds(15);
  // Abandons the model request when the program quits.
  std::stop_token stop;
};

// The process-wide embedding model, the popup runner and the real clock.
AmbientServices default_ambient_services();

// The popup window's address for a payload: "/?data=" and the compact JSON,
// every byte but A-Z a-z 0-9 - . _ ~ percent-encoded.
std::string popup_url(const OrderedJson& payload);

// The model client the popup tasks use, from the stored settings. Unlike
// the commands' client, "groq" gives a Groq client even without a key.
ai::AiClient popup_ai_client(db::Database& db);

struct PopupTask {
  std::shared_ptr<AppHandle> app;
  std::shared_ptr<db::Database> db;
  PopupShared shared;
  AmbientServices services;
};

void run_writing_assist(const std::string& text, const PopupTask& task);
void run_ambient_insight(const std::string& text, bool mentions, bool meeting, const PopupTask& task);

}  // namespace velmarin::capture
