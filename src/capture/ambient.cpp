#include "capture/ambient.h"

#include <algorithm>
#include <limits>

#include "ai/embed/embedder.h"
#include "core/http.h"
#include "core/log.h"
#include "core/unicode.h"

namespace velmarin::capture {

std::atomic<std::int64_t> SNOOZE_UNTIL{0};

namespace {

constexpr std::size_t kQueryBytes = 500;
constexpr std::size_t kMaxRelated = 3;
constexpr std::size_t kMaxShownKeys = 50;
constexpr std::int64_t kWritingCooldownSecs = 30;
constexpr std::int64_t kMeetingCooldownSecs = 45;

std::int64_t unix_now(Clock& clock) { return std::max<std::int64_t>(0, unix_seconds(clock.now())); }

using Scored = db::EmbeddingMatch;

// The up to three stored records most similar to `text`, best first.
std::vector<Scored> related_records(const std::string& text, double threshold, const PopupTask& task) {
  auto query = task.services.embed_query(unicode::cut_at_char_boundary(text, kQueryBytes));
  if (!query) return {};
  auto nearest = task.db->nearest_embeddings(*query, threshold, kMaxRelated);
  if (!nearest) return {};
  return std::move(nearest->matches);
}

std::string combination_key(const std::vector<Scored>& chosen, std::string_view prefix) {
  std::string key(prefix);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (i) key += ',';
    key += chosen[i].record_id;
  }
  return key;
}

// True when the combination is new; it is then recorded.
bool claim_key(const std::string& key, ShownInsightKeys& shown) {
  std::lock_guard lock(shown.mutex);
  if (shown.keys.contains(key)) return false;
  shown.keys.insert(key);
  if (shown.keys.size() > kMaxShownKeys) shown.keys.clear();
  return true;
}

std::vector<ai::MemoryItem> fetch_memories(const std::vector<Scored>& chosen, db::Database& db) {
  std::vector<ai::MemoryItem> memories;
  for (const Scored& scored : chosen) {
    auto record = db.get_record(scored.record_id);
    if (!record) continue;
    memories.push_back({record->id, record->title, record->summary, record->content, record->type});
  }
  return memories;
}

enum class SynthesisKind { ambient, writing };

// The model's answer; none when the request ran out of its time limit,
// which the request itself carries so that nothing outlives the task.
std::optional<Result<ai::AmbientSynthesis>> synthesize(SynthesisKind kind, const std::string& text,
                                                       const std::vector<ai::MemoryItem>& memories,
                                                       const PopupTask& task) {
  ai::AiClient client = popup_ai_client(*task.db);
  client.request_timeout = task.services.synthesis_limit;
  client.stop = task.services.stop;
  auto answer = kind == SynthesisKind::ambient ? ai::synthesize_ambient(client, text, memories)
                                               : ai::synthesize_writing_assist(client, text, memories);
  if (!answer && http::is_timeout(answer.error())) return std::nullopt;
  return answer;
}

OrderedJson sources_json(const std::vector<ai::AmbientSource>& sources) {
  OrderedJson list = OrderedJson::array();
  for (const auto& source : sources) list.push_back(ai::to_json(source));
  return list;
}

void open_popup(AppHandle& app, const OrderedJson& payload) { app.open_window({"ambient", popup_url(payload)}); }

}  // namespace

void snooze_ambient(std::uint64_t minutes, Clock& clock) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t now = unix_now(clock);
  const std::uint64_t room = static_cast<std::uint64_t>(kMax - now);
  const std::uint64_t seconds = minutes > room / 60 ? room : minutes * 60;
  SNOOZE_UNTIL.store(now + static_cast<std::int64_t>(seconds));
}

AmbientServices default_ambient_services() {
  AmbientServices services;
  services.embedder_ready = [] { return ai::is_embedder_ready(); };
  services.embed_query = [](std::string_view text) { return ai::embed_query(text); };
  services.spawn = [](PopupKind kind, std::function<void()> work) { popup_runner().start(kind, std::move(work)); };
  services.stop = popup_runner().stop_token();
  return services;
}

bool PopupRunner::start(PopupKind kind, std::function<void()> work) {
  std::atomic<bool>& running = kind == PopupKind::ambient ? ambient_running_ : writing_running_;
  if (running.exchange(true)) return false;
  const bool started = pool_.post([&running, work = std::move(work)] {
    // Cleared whatever the task does, so the next trigger can run.
    struct Release {
      std::atomic<bool>& flag;
      ~Release() { flag.store(false); }
    } release{running};
    work();
  });
  if (!started) running.store(false);
  return started;
}

void PopupRunner::close() {
  stop_.request_stop();
  pool_.close();
}

PopupRunner& popup_runner() {
  static PopupRunner* runner = new PopupRunner();
  return *runner;
}

std::string popup_url(const OrderedJson& payload) { return "/?data=" + http::percent_encode(to_compact(payload)); }

ai::AiClient popup_ai_client(db::Database& db) {
  return ai::client_for(ai::read_provider_settings(db), ai::KeylessGroq::use_groq);
}

void run_writing_assist(const std::string& text, const PopupTask& task) {
  std::vector<Scored> chosen = related_records(text, 0.6, task);
  if (chosen.empty() || !claim_key(combination_key(chosen, "w:"), *task.shared.shown)) return;
  const std::int64_t now = unix_now(*task.services.clock);
  if (now - task.shared.last_popup_secs->load() < kWritingCooldownSecs) return;
  std::vector<ai::MemoryItem> memories = fetch_memories(chosen, *task.db);
  if (memories.empty()) return;
  auto answer = synthesize(SynthesisKind::writing, text, memories, task);
  if (!answer || !*answer) return;
  const ai::AmbientSynthesis& synthesis = **answer;
  if (!synthesis.show || synthesis.insight.empty()) return;
  task.shared.last_popup_secs->store(now);
  log_info("Writing Assist", "Showing: " + log_excerpt(synthesis.insight, 60) + "...");
  OrderedJson payload;
  payload["insight"] = synthesis.insight;
  payload["sources"] = sources_json(synthesis.sources);
  payload["writing_assist"] = true;
  open_popup(*task.app, payload);
}

void run_ambient_insight(const std::string& text, bool mentions, bool meeting, const PopupTask& task) {
  const double threshold = mentions ? 0.4 : (meeting ? 0.45 : 0.55);
  std::vector<Scored> chosen = related_records(text, threshold, task);
  if (chosen.empty() || !claim_key(combination_key(chosen, ""), *task.shared.shown)) return;
  std::vector<ai::MemoryItem> memories = fetch_memories(chosen, *task.db);
  if (memories.empty()) return;
  std::string titles;
  for (const auto& memory : memories) titles += (titles.empty() ? "" : ", ") + memory.title;

  auto answer = synthesize(SynthesisKind::ambient, text, memories, task);
  if (!answer) {
    log_info("Ambient", "Synthesis timed out");
    return;
  }
  if (!*answer) {
    log_info("Ambient", "Synthesis error: " + answer->error());
    return;
  }
  const ai::AmbientSynthesis& synthesis = **answer;
  const bool worth_showing = synthesis.show && !synthesis.insight.empty();
  std::string insight;
  if ((meeting || mentions) && chosen.front().score > 0.7) {
    insight = worth_showing ? synthesis.insight : "Related context from your memories: " + titles;
  } else if (worth_showing) {
    insight = synthesis.insight;
  } else {
    log_info("Ambient", "LLM decided not to show (not relevant enough)");
    return;
  }
  if (meeting) {
    const std::int64_t elapsed = unix_now(*task.services.clock) - task.shared.last_popup_secs->load();
    if (elapsed < kMeetingCooldownSecs) {
      log_info("Ambient", "Skipping popup \u2014 cooldown (" + std::to_string(kMeetingCooldownSecs - elapsed) +
                              " secs remaining)");
      return;
    }
  }
  log_info("Ambient", "Showing synthesized insight: " + log_excerpt(insight, 80) + "...");
  task.shared.last_popup_secs->store(unix_now(*task.services.clock));
  OrderedJson payload;
  payload["insight"] = insight;
  payload["meeting_mode"] = meeting;
  payload["sources"] = sources_json(synthesis.sources);
  open_popup(*task.app, payload);
}

}  // namespace velmarin::capture
