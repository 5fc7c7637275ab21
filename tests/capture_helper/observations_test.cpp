#include <gtest/gtest.h>

#include "observations.h"

namespace velmarin::capture_helper {
namespace {

Observation line(std::string text, double confidence) { return {Candidate{std::move(text), confidence}}; }
Observation no_candidate() { return {}; }

struct AggregationCase {
  std::string name;
  std::vector<Observation> observations;
  std::string text;
  double confidence;
};

void PrintTo(const AggregationCase& c, std::ostream* os) { *os << c.name; }

class Aggregation : public ::testing::TestWithParam<AggregationCase> {};

TEST_P(Aggregation, JoinsLinesAndAveragesOverEveryObservation) {
  const AggregationCase& c = GetParam();
  Recognition result = aggregate(c.observations);
  EXPECT_EQ(result.text, c.text);
  EXPECT_DOUBLE_EQ(result.confidence, c.confidence);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Aggregation,
    ::testing::Values(
        AggregationCase{"nothing_recognised", {}, "", 0.0},
        AggregationCase{"one_line", {line("Hello", 0.9)}, "Hello", 0.9},
        AggregationCase{"three_lines_two_line_feeds",
                        {line("one", 0.9), line("two", 0.6), line("three", 0.3)},
                        "one\ntwo\nthree",
                        0.6},
        AggregationCase{"line_without_candidate_counts_in_divisor", {line("kept", 0.8), no_candidate()}, "kept", 0.4},
        AggregationCase{"candidate_after_empty_observation", {no_candidate(), line("late", 0.5)}, "late", 0.25},
        AggregationCase{"only_empty_observations", {no_candidate(), no_candidate()}, "", 0.0},
        AggregationCase{
            "empty_candidate_text_is_still_a_line", {line("a", 1.0), line("", 0.5), line("b", 0.0)}, "a\n\nb", 0.5}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmarin::capture_helper
