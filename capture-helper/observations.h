#pragma once
// What the recogniser reports, and how it becomes one text and one
// confidence.

#include <optional>
#include <string>
#include <vector>

namespace velmarin::capture_helper {

struct Candidate {
  std::string text;
  double confidence = 0;  // 0 to 1
};

// One recognised text line; without a candidate when the line gave no text.
struct Observation {
  std::optional<Candidate> best;
};

struct Recognition {
  std::string text;
  double confidence = 0;
};

// The candidates' texts joined by line feeds (none at the end), and their
// confidence summed and divided by the number of observations, counting
// those without a candidate too; 0 without observations.
Recognition aggregate(const std::vector<Observation>& observations);

}  // namespace velmarin::capture_helper
