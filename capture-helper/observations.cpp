#include "observations.h"

namespace velmarin::capture_helper {

Recognition aggregate(const std::vector<Observation>& observations) {
  Recognition result;
  double sum = 0;
  bool first = true;
  for (const Observation& observation : observations) {
    if (!observation.best) continue;
    if (!first) result.text.push_back('\n');
    result.text += observation.best->text;
    sum += observation.best->confidence;
    first = false;
  }
  if (!observations.empty()) result.confidence = sum / static_cast<double>(observations.size());
  return result;
}

}  // namespace velmarin::capture_helper
