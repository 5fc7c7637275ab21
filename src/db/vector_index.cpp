#include "db/vector_index.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/similarity.h"
#include "db/vector_text.h"

namespace velmarin::db {
namespace {

constexpr std::size_t kWidth = VectorIndex::kWidth;
// Rows kept side by side: value i of each of the group's rows is stored
// together, so one query value times a group's contiguous values adds to
// the group's independent row sums at once while each row's sum still runs
// in index order.
constexpr std::size_t kGroupRows = 8;
// Groups scored in one pass over the query, enough independent sums to keep
// the processor's adders busy. A block holds a whole number of them.
constexpr std::size_t kChunkGroups = 4;
constexpr std::size_t kChunkRows = kGroupRows * kChunkGroups;
// Rows are allocated a chunk at a time (96 KB): larger blocks read no
// faster, and the room left in the last one is at most a chunk's.
constexpr std::size_t kBlockRows = kChunkRows;
// Below this many rows a part is not worth another thread: one thread
// scoring 10,000 rows (30 MB) measured faster than four, the rows staying in
// its core's cache between queries.
constexpr std::size_t kRowsPerThread = 8192;
static_assert(kRowsPerThread % kChunkRows == 0);

using Floats = float __attribute__((vector_size(kGroupRows * sizeof(float))));
using Doubles = double __attribute__((vector_size(kGroupRows * sizeof(double))));

// The dot products of `query` with a chunk's rows. Every product and sum is
// a 64-bit operation of its own (this file is built without contraction into
// fused multiply-adds, which round differently), so each sum is bit for bit
// the one a plain loop over the row's values gives.
[[gnu::always_inline]] inline void dot_chunk(const double* query, const float* chunk, double* dots) {
  Doubles sums[kChunkGroups] = {};
  for (std::size_t i = 0; i < kWidth; ++i) {
    const double component = query[i];
#pragma GCC unroll 4
    for (std::size_t group = 0; group < kChunkGroups; ++group) {
      Floats narrow;
      std::memcpy(&narrow, chunk + (group * kWidth + i) * kGroupRows, sizeof narrow);
      sums[group] += component * __builtin_convertvector(narrow, Doubles);
    }
  }
  std::memcpy(dots, sums, sizeof sums);
}

[[gnu::target("avx512f")]] void dot_chunk_avx512(const double* query, const float* chunk, double* dots) {
  dot_chunk(query, chunk, dots);
}
[[gnu::target("avx2")]] void dot_chunk_avx2(const double* query, const float* chunk, double* dots) {
  dot_chunk(query, chunk, dots);
}
void dot_chunk_baseline(const double* query, const float* chunk, double* dots) { dot_chunk(query, chunk, dots); }

using DotChunk = void (*)(const double*, const float*, double*);

// The widest vector instructions this processor runs.
DotChunk best_dot_chunk() {
  static const DotChunk best = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return dot_chunk_avx512;
    if (__builtin_cpu_supports("avx2")) return dot_chunk_avx2;
    return dot_chunk_baseline;
  }();
  return best;
}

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

float& VectorIndex::narrow_value(std::size_t row, std::size_t i) {
  const std::size_t in_block = row % kBlockRows;
  return blocks_[row / kBlockRows][(in_block / kGroupRows * kWidth + i) * kGroupRows + in_block % kGroupRows];
}

const float* VectorIndex::narrow_chunk(std::size_t row) const {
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
  for (std::size_t i = 0; i < kWidth; ++i) narrow_value(at, i) = row.narrow[i];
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
    for (std::size_t i = 0; i < kWidth; ++i) narrow_value(row, i) = narrow_value(last, i);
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
  // Parts begin on a chunk; the last chunk's rows past `last` are either
  // another part's or room in the block, and are not kept.
  const DotChunk dot = best_dot_chunk();
  double dots[kChunkRows];
  for (std::size_t chunk = first; chunk < last; chunk += kChunkRows) {
    dot(query.data(), narrow_chunk(chunk), dots);
    for (std::size_t row = chunk; row < std::min(chunk + kChunkRows, last); ++row) keep(row, dots[row - chunk]);
  }
}

std::vector<EmbeddingMatch> VectorIndex::nearest(std::span<const double> query, double threshold, std::size_t limit,
                                                 std::string_view exclude_record_id, std::size_t threads) const {
  const double query_norm = query.empty() ? 0.0 : vector_norm(query);
  const std::size_t rows = keys_.size();
  const std::size_t parts = std::clamp<std::size_t>(rows / kRowsPerThread, 1, std::max<std::size_t>(threads, 1));
  // Each part's first row, on a chunk's first row.
  const auto part_start = [&](std::size_t part) {
    return part == parts ? rows : rows / kChunkRows * part / parts * kChunkRows;
  };
  std::vector<std::vector<Candidate>> kept(parts);
  {
    std::vector<std::jthread> helpers;
    for (std::size_t part = 1; part < parts; ++part) {
      helpers.emplace_back([&, part] {
        score_narrow(query, query_norm, threshold, part_start(part), part_start(part + 1), kept[part]);
      });
    }
    score_narrow(query, query_norm, threshold, 0, part_start(1), kept[0]);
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
