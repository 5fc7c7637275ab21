#include "db/vector_index.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/similarity.h"
#include "db/vector_text.h"

namespace velmarin::db {
namespace {

constexpr std::size_t kBlockRows = 256;
// Below this many rows one thread scores faster than starting others.
constexpr std::size_t kRowsPerThread = 8192;
// Rows scored together: their sums are independent, so the processor
// overlaps them while each row's sum still runs in index order. A block
// holds a whole number of such groups.
constexpr std::size_t kInterleave = 8;
static_assert(kBlockRows % kInterleave == 0);

bool holds_as_float(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(),
                     [](double value) { return static_cast<double>(static_cast<float>(value)) == value; });
}

}  // namespace

struct VectorIndex::Candidate {
  double score;
  std::int64_t order;
  std::size_t row;  // a narrow row, or size of the narrow rows + the wide row's place
};

IndexRow make_index_row(std::string record_id, std::int64_t order, std::string_view vector_text) {
  IndexRow row{.record_id = std::move(record_id), .order = order};
  std::vector<double> values = parse_vector_text(vector_text);
  row.norm = vector_norm(std::span<const double>(values));
  if (values.size() == VectorIndex::kWidth && holds_as_float(values)) {
    row.narrow.assign(values.begin(), values.end());
  } else {
    row.wide = std::move(values);
  }
  return row;
}

float* VectorIndex::narrow_row(std::size_t row) {
  return blocks_[row / kBlockRows].get() + (row % kBlockRows) * kWidth;
}

const float* VectorIndex::narrow_row(std::size_t row) const {
  return blocks_[row / kBlockRows].get() + (row % kBlockRows) * kWidth;
}

void VectorIndex::append(IndexRow row) {
  Key key{std::move(row.record_id), row.order};
  if (row.narrow.empty()) {
    others_.push_back(WideRow{std::move(key), std::move(row.wide)});
    return;
  }
  const std::size_t at = keys_.size();
  if (at == blocks_.size() * kBlockRows) blocks_.push_back(std::make_unique<float[]>(kBlockRows * kWidth));
  std::memcpy(narrow_row(at), row.narrow.data(), kWidth * sizeof(float));
  norms_.push_back(row.norm);
  keys_.push_back(std::move(key));
}

void VectorIndex::put(IndexRow row) {
  remove(row.record_id);
  append(std::move(row));
}

void VectorIndex::remove_narrow(std::size_t row) {
  const std::size_t last = keys_.size() - 1;
  if (row != last) {
    std::memcpy(narrow_row(row), narrow_row(last), kWidth * sizeof(float));
    norms_[row] = norms_[last];
    keys_[row] = std::move(keys_[last]);
  }
  norms_.pop_back();
  keys_.pop_back();
  if (blocks_.size() * kBlockRows - keys_.size() >= kBlockRows) blocks_.pop_back();
}

void VectorIndex::remove(std::string_view record_id) {
  for (std::size_t row = keys_.size(); row-- > 0;) {
    if (keys_[row].record_id == record_id) remove_narrow(row);
  }
  std::erase_if(others_, [&](const WideRow& other) { return other.key.record_id == record_id; });
}

void VectorIndex::shrink_to_fit() {
  norms_.shrink_to_fit();
  keys_.shrink_to_fit();
  others_.shrink_to_fit();
  blocks_.shrink_to_fit();
}

std::size_t VectorIndex::memory_bytes() const {
  std::size_t bytes = blocks_.size() * kBlockRows * kWidth * sizeof(float) + norms_.capacity() * sizeof(double) +
                      keys_.capacity() * sizeof(Key);
  for (const Key& key : keys_) bytes += key.record_id.capacity() + 1;
  for (const WideRow& other : others_) bytes += sizeof(WideRow) + other.values.capacity() * sizeof(double);
  return bytes;
}

void VectorIndex::score_narrow(std::span<const double> query, double query_norm, double threshold, std::size_t first,
                               std::size_t last, std::vector<Candidate>& kept) const {
  const auto keep = [&](std::size_t row, double dot) {
    const double score = cosine_from_norms(dot, query_norm, norms_[row]);
    if (score > threshold) kept.push_back({score, keys_[row].order, row});
  };
  if (query.size() != kWidth) {
    // Every row's cosine with a query of another width is 0.
    if (0.0 > threshold) {
      for (std::size_t row = first; row < last; ++row) kept.push_back({0.0, keys_[row].order, row});
    }
    return;
  }
  const double* q = query.data();
  for (std::size_t row = first; row < last;) {
    const float* values = narrow_row(row);
    if (row % kInterleave == 0 && row + kInterleave <= last) {
      double dots[kInterleave] = {};
      for (std::size_t i = 0; i < kWidth; ++i) {
        const double component = q[i];
        for (std::size_t r = 0; r < kInterleave; ++r) dots[r] += component * values[r * kWidth + i];
      }
      for (std::size_t r = 0; r < kInterleave; ++r) keep(row + r, dots[r]);
      row += kInterleave;
    } else {
      double dot = 0.0;
      for (std::size_t i = 0; i < kWidth; ++i) dot += q[i] * values[i];
      keep(row, dot);
      ++row;
    }
  }
}

std::vector<EmbeddingMatch> VectorIndex::nearest(std::span<const double> query, double threshold, std::size_t limit,
                                                 std::string_view exclude_record_id, std::size_t threads) const {
  const double query_norm = query.empty() ? 0.0 : vector_norm(query);
  const std::size_t rows = keys_.size();
  const std::size_t parts = std::clamp<std::size_t>(rows / kRowsPerThread, 1, std::max<std::size_t>(threads, 1));
  std::vector<std::vector<Candidate>> kept(parts);
  {
    std::vector<std::jthread> helpers;
    for (std::size_t part = 1; part < parts; ++part) {
      helpers.emplace_back([&, part] {
        score_narrow(query, query_norm, threshold, rows * part / parts, rows * (part + 1) / parts, kept[part]);
      });
    }
    score_narrow(query, query_norm, threshold, 0, rows / parts, kept[0]);
  }
  std::vector<Candidate> candidates;
  for (auto& part : kept) candidates.insert(candidates.end(), part.begin(), part.end());
  for (std::size_t i = 0; i < others_.size(); ++i) {
    const double score = cosine_similarity(query, others_[i].values);
    if (score > threshold) candidates.push_back({score, others_[i].key.order, rows + i});
  }

  const auto better = [](const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.order < b.order;
  };
  // One more than asked, in case the excluded record is among the best.
  const std::size_t wanted =
      std::min(candidates.size(), std::min(limit, candidates.size()) + (exclude_record_id.empty() ? 0 : 1));
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(wanted), candidates.end(),
                    better);
  std::vector<EmbeddingMatch> matches;
  for (std::size_t i = 0; i < wanted && matches.size() < limit; ++i) {
    const Candidate& candidate = candidates[i];
    const Key& key = candidate.row < rows ? keys_[candidate.row] : others_[candidate.row - rows].key;
    if (!exclude_record_id.empty() && key.record_id == exclude_record_id) continue;
    matches.push_back({key.record_id, candidate.score});
  }
  return matches;
}

}  // namespace velmarin::db
