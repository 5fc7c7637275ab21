#pragma once
// The store's in-memory copy of every stored embedding, so that a
// nearest-vector query scores rows already in memory instead of reading
// and parsing every vector text again.
//
// Rows of the embedding model's width whose values a float holds exactly
// (all that the embedder writes: it widens float32 values to double) are
// kept as float32 in blocks, eight rows side by side (each value's eight
// together), so that one pass over the query scores many rows with vector
// instructions; any other row keeps its doubles. Every row keeps its norm and its place in the table's order
// (its rowid), so scores and the order of equal scores are those of a
// plain scan of the table with `cosine_similarity`, bit for bit.
//
// Not thread-safe: the store guards it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/models.h"

namespace velmarin::db {

// One stored vector, parsed and ready to join the index.
struct IndexRow {
  std::string record_id;
  std::int64_t order = 0;
  std::vector<float> narrow;  // the values, when kept as float32
  std::vector<double> wide;   // the values otherwise
  double norm = 0;
};

// Parses a stored vector text (see parse_vector_text) into an index row.
IndexRow make_index_row(std::string record_id, std::int64_t order, std::string_view vector_text);

class VectorIndex {
 public:
  // The width of the rows kept as float32: the embedding model's.
  static constexpr std::size_t kWidth = 768;

  VectorIndex() = default;
  VectorIndex(VectorIndex&&) = default;
  VectorIndex& operator=(VectorIndex&&) = default;

  // Adds a row without looking for an earlier one of the same record.
  void append(IndexRow row);
  // Replaces the record's rows with `row`.
  void put(IndexRow row);
  // Removes every row of the record.
  void remove(std::string_view record_id);
  std::size_t size() const { return keys_.size() + others_.size(); }
  // Frees the room kept for rows yet to come.
  void shrink_to_fit();

  // The rows whose cosine with `query` is above `threshold`, best first,
  // equal scores in the table's order, at most `limit`, without the rows of
  // `exclude_record_id` (empty: none). Large indexes are scored on up to
  // `threads` threads.
  std::vector<EmbeddingMatch> nearest(std::span<const double> query, double threshold, std::size_t limit,
                                      std::string_view exclude_record_id, std::size_t threads) const;

  // Bytes held by the rows, for the benchmarks' memory figure.
  std::size_t memory_bytes() const;

 private:
  struct Key {
    std::string record_id;
    std::int64_t order = 0;
  };
  struct WideRow {
    Key key;
    std::vector<double> values;
  };
  struct Candidate;

  float& narrow_value(std::size_t row, std::size_t i);
  // The rows from `row`, a chunk's first, as the scoring reads them.
  const float* narrow_chunk(std::size_t row) const;
  void remove_narrow(std::size_t row);
  void score_narrow(std::span<const double> query, double query_norm, double threshold, std::size_t first,
                    std::size_t last, std::vector<Candidate>& kept) const;

  std::vector<std::unique_ptr<float[]>> blocks_;
  std::vector<double> norms_;
  std::vector<Key> keys_;
  std::vector<WideRow> others_;
};

}  // namespace velmarin::db
