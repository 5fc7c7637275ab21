// ocr_bench: draws a 1920x1080 screen full of text on a private Xvfb, reads
// it back as the helper does, and times the helper's recogniser against
// Tesseract at its default settings on the same image. Reports the median
// times, their ratio, the word accuracy of both and the peak resident memory
// of a whole `velmarin-capture screenshot` run.
//
//   build/bench/ocr_bench/ocr_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <omp.h>
#include <sys/resource.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer.h"
#include "screen.h"
#include "support/velmarin_capture.h"
#include "support/x_server.h"

namespace {

using namespace velmarin;
using capture_helper::GreyImage;
using capture_helper::RecognizerSettings;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFontPixels = 15;

const char* const kWords[] = {
    "the",      "project",  "meeting",  "notes",       "budget",       "review",   "Friday",    "report",    "team",
    "design",   "customer", "invoice",  "payment",     "schedule",     "deadline", "update",    "version",   "release",
    "server",   "database", "memory",   "search",      "window",       "screen",   "capture",   "question",  "answer",
    "summary",  "decision", "action",   "item",        "owner",        "status",   "pending",   "complete",  "draft",
    "final",    "January",  "March",    "September",   "Monday",       "agenda",   "planning",  "quarter",   "revenue",
    "forecast", "contract", "support",  "ticket",      "issue",        "error",    "warning",   "message",   "email",
    "calendar", "event",    "travel",   "hotel",       "flight",       "booking",  "confirmed", "cancelled", "price",
    "total",    "amount",   "balance",  "account",     "profile",      "settings", "password",  "security",  "network",
    "download", "upload",   "document", "spreadsheet", "presentation", "chart",    "table",     "figure",    "research",
    "paper",    "analysis", "result",   "method",      "sample",       "average",  "increase",  "decrease",  "growth",
    "market",   "product",  "feature",  "request",     "feedback",     "priority", "with",      "from",      "about",
    "before",   "after",    "during",   "between",     "under",        "over",     "and",       "for",       "this",
    "that",     "will",     "should",   "could",       "must",         "next",     "last",      "week",      "month",
    "year",     "today",    "tomorrow", "morning",     "evening",      "office",   "remote",    "2024",      "2025",
    "2026",     "42",       "118",      "3.5",         "1,250",        "$980",     "10:30",     "Q3",        "v2.1",
};

// A deterministic page of text: the same words on every run.
std::vector<std::string> page_lines() {
  std::vector<std::string> lines;
  std::uint32_t state = 12345;
  constexpr std::size_t word_count = sizeof(kWords) / sizeof(kWords[0]);
  int line_count = (kHeight - kFontPixels) / (kFontPixels * 3 / 2 + kFontPixels / 6 + 4);
  for (int n = 0; n < line_count; ++n) {
    std::string line;
    while (line.size() < 210) {
      state = state * 1664525u + 1013904223u;
      if (!line.empty()) line += ' ';
      line += kWords[(state >> 8) % word_count];
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Share of the words on screen found in the recognised text, each at most
// once.
double word_accuracy(const std::vector<std::string>& truth, const std::string& recognised) {
  std::map<std::string, int> found;
  for (const auto& word : words_of(recognised)) ++found[word];
  int hits = 0;
  for (const auto& word : truth) {
    auto at = found.find(word);
    if (at != found.end() && at->second > 0) {
      --at->second;
      ++hits;
    }
  }
  return truth.empty() ? 1.0 : static_cast<double>(hits) / truth.size();
}

struct Screen {
  testing::XServer server{{.width = kWidth, .height = kHeight, .depth = 24}};
  std::vector<std::string> lines = page_lines();
  std::vector<std::string> truth;
  testing::FixtureWindows page;
  GreyImage image;

  Screen() : page(start_page()) {
    for (const auto& line : lines) {
      auto words = words_of(line);
      truth.insert(truth.end(), words.begin(), words.end());
    }
    auto captured = capture_helper::capture_main_display(server.display());
    Display* display = server.display();
    image =
        *capture_helper::to_grey(capture_helper::layout_of(*captured, DefaultVisual(display, DefaultScreen(display))));
  }

  testing::FixtureWindows start_page() {
    std::vector<std::string> args{"--geometry", "1920x1080+0+0", "--font-pixels", std::to_string(kFontPixels)};
    for (const auto& line : lines) {
      args.push_back("--line");
      args.push_back(line);
    }
    return testing::start_fixture(server, args);
  }
};

Screen& screen() {
  static Screen instance;
  return instance;
}

// Tesseract as a plain program would use it: default engine, automatic page
// layout with the inverted-text pass, the whole image at once. Its OpenMP
// loops stay off as in the helper: on a busy machine they busy-wait and the
// run takes minutes, which would measure the load rather than the engine.
std::string stock_recognition(const GreyImage& image) {
  tesseract::TessBaseAPI api;
  api.SetVariable("debug_file", "/dev/null");
  if (api.Init(nullptr, "eng") != 0) return {};
  api.SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
  std::unique_ptr<char[]> text(api.GetUTF8Text());
  api.End();
  return text ? std::string(text.get()) : std::string();
}

void BM_StockTesseract(benchmark::State& state) {
  Screen& s = screen();
  omp_set_max_active_levels(0);
  std::string text;
  for (auto _ : state) text = stock_recognition(s.image);
  state.counters["word_accuracy_pct"] = 100.0 * word_accuracy(s.truth, text);
}

void run_settings(benchmark::State& state, RecognizerSettings settings) {
  Screen& s = screen();
  std::string text;
  for (auto _ : state) text = capture_helper::aggregate(capture_helper::recognize_lines(s.image, settings).lines).text;
  state.counters["word_accuracy_pct"] = 100.0 * word_accuracy(s.truth, text);
}

void BM_Helper(benchmark::State& state) { run_settings(state, capture_helper::screen_settings()); }

// Candidates considered when the helper's settings were chosen.
void BM_Candidate(benchmark::State& state) {
  RecognizerSettings settings{
      .page_segmentation = static_cast<int>(state.range(0)),
      .inverted_text_pass = state.range(1) != 0,
      .scale = static_cast<int>(state.range(2)),
      .bands = state.range(3) != 0,
      .threads = static_cast<int>(state.range(4)),
  };
  run_settings(state, settings);
}

// One whole `velmarin-capture screenshot` process: wall time and the peak
// resident memory of the child.
void BM_HelperProcess(benchmark::State& state) {
  Screen& s = screen();
  long peak_kib = 0;
  for (auto _ : state) {
    auto run = testing::run_helper(s.server, {"screenshot"});
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
    benchmark::DoNotOptimize(run.out);
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

BENCHMARK(BM_StockTesseract)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(BM_Helper)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(BM_HelperProcess)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
// page segmentation, inverted pass, scale, bands at the gaps, threads
BENCHMARK(BM_Candidate)
    ->Args({3, 1, 1, 0, 1})
    ->Args({3, 0, 1, 0, 1})
    ->Args({3, 0, 1, 1, 1})
    ->Args({3, 0, 1, 1, 2})
    ->Args({3, 0, 1, 1, 4})
    ->Args({6, 0, 1, 1, 4})
    ->Args({6, 0, 1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// Prints the ratio of the two medians after the usual report.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto stock = medians_.find("BM_StockTesseract");
    auto ours = medians_.find("BM_Helper");
    if (stock != medians_.end() && ours != medians_.end() && stock->second > 0) {
      std::printf("median time, helper / stock Tesseract: %.2f\n", ours->second / stock->second);
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
