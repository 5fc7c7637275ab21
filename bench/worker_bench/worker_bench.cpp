// Worker benchmarks, run by hand (never by scripts/test):
//
//   build/bench/worker_bench/worker_bench
//
// Downsampling: a 60-minute 48 kHz stereo 16-bit recording (about 690 MB),
// made in a temporary folder and deleted afterwards, converted to the
// 16 kHz mono upload. Reports seconds of audio per second of CPU and the
// peak resident memory the conversion added, beside the upload's size.
//
// Link scan: one link job over 10,000 stored 768-value embeddings in a real
// store (the provider unreachable, so the similarity fallback runs and no
// network time is counted). Reports the median time per job.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ai/client.h"
#include "core/log.h"
#include "core/wav.h"
#include "db/database.h"
#include "db/statement.h"
#include "jobs/payloads.h"
#include "support/recording_app_handle.h"
#include "support/temporary_directory.h"
#include "worker/downsample.h"
#include "worker/handlers.h"
#include "worker/record_handlers.h"

namespace velmarin::worker {
namespace {

using jobs::record_payload;

using testing::TemporaryDirectory;

// Peak resident memory of the process in bytes (VmHWM), and its reset.
std::uint64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void make_recording(const std::filesystem::path& path, int seconds) {
  auto writer = wav::Writer::create(path, {.channels = 2, .sample_rate = 48000});
  if (!writer) throw std::runtime_error(writer.error());
  std::vector<std::int16_t> block(2 * 48000);
  std::uint32_t phase = 0;
  for (int s = 0; s < seconds; ++s) {
    for (std::size_t i = 0; i < block.size(); i += 2) {
      const double t = static_cast<double>(phase++) / 48000.0;
      block[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 220 * t) + (phase * 2654435761u >> 20) % 512);
      block[i + 1] = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 330 * t));
    }
    if (!writer->write_int16(block)) throw std::runtime_error("write failed");
  }
  if (auto done = writer->finalize(); !done) throw std::runtime_error(done.error());
}

void BM_DownsampleSixtyMinutes(benchmark::State& state) {
  constexpr int kSeconds = 60 * 60;
  TemporaryDirectory dir;
  const auto path = dir.path() / "meeting.wav";
  make_recording(path, kSeconds);
  set_log_sink([](LogStream, std::string_view) {});
  std::uint64_t added_peak = 0;
  std::uint64_t output = 0;
  for (auto _ : state) {
    reset_peak_resident();
    const std::uint64_t before = peak_resident_bytes();
    auto bytes = downsample_wav(path);
    if (!bytes) {
      state.SkipWithError(bytes.error().c_str());
      break;
    }
    output = bytes->size();
    added_peak = std::max(added_peak, peak_resident_bytes() - before);
    benchmark::DoNotOptimize(bytes->data());
  }
  set_log_sink({});
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["input_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1048576.0;
  state.counters["output_MB"] = static_cast<double>(output) / 1048576.0;
  state.counters["peak_added_MB"] = static_cast<double>(added_peak) / 1048576.0;
}
BENCHMARK(BM_DownsampleSixtyMinutes)->Unit(benchmark::kSecond)->Iterations(3);

class LinkScan {
 public:
  static constexpr int kRecords = 10000;

  LinkScan() {
    auto opened = db::Database::open_at(dir_.path() / "velmarin.db");
    if (!opened) throw std::runtime_error(opened.error());
    db_ = *opened;
    fill_store();
  }

  Result<void> run_job() {
    const JobContext context{*db_, client_, client_, app_, system_clock(), options_};
    return handle_link(context, record_payload(source_));
  }

 private:
  // Vectors around a shared direction, so many records are similar enough
  // to be candidates; written in one transaction beside the store.
  void fill_store() {
    auto connection = db::open_connection(dir_.path() / "velmarin.db");
    if (!connection) throw std::runtime_error(connection.error());
    sqlite3* sql = connection->get();
    std::mt19937_64 random(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> shared(768);
    for (auto& x : shared) x = noise(random);
    static_cast<void>(db::execute_batch(sql, "BEGIN"));
    for (int i = 0; i < kRecords; ++i) {
      const std::string id = "record-" + std::to_string(i);
      std::vector<double> vector(768);
      for (std::size_t k = 0; k < vector.size(); ++k) vector[k] = shared[k] + 1.2 * noise(random);
      static_cast<void>(
          db::execute(sql,
                      "INSERT INTO records (id, type, title, summary, created_by, created_at, updated_at) "
                      "VALUES (?1, 'note', ?2, 'a summary', 'agent', ?3, ?3)",
                      id, "Record " + std::to_string(i), std::string("2026-12-01T00:00:00+00:00")));
      static_cast<void>(db::execute(sql,
                                    "INSERT INTO embeddings (record_id, vector, model, created_at) "
                                    "VALUES (?1, ?2, 'nomic-embed-text-v1.5', '2026-12-01T00:00:00+00:00')",
                                    id, vector_text(vector)));
    }
    static_cast<void>(db::execute_batch(sql, "COMMIT"));
    source_ = "record-0";
  }

  TemporaryDirectory dir_;
  std::shared_ptr<db::Database> db_;
  ai::AiClient client_ = ai::AiClient::new_server("http://127.0.0.1:1", "bench", "");
  testing::RecordingAppHandle app_;
  WorkerOptions options_;
  std::string source_;
};

void BM_LinkJobOver10000Embeddings(benchmark::State& state) {
  static LinkScan* scan = new LinkScan();
  set_log_sink([](LogStream, std::string_view) {});
  for (auto _ : state) {
    auto done = scan->run_job();
    if (!done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
  }
  set_log_sink({});
}
BENCHMARK(BM_LinkJobOver10000Embeddings)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace velmarin::worker

BENCHMARK_MAIN();
