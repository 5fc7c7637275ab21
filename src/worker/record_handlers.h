#pragma once
// Pieces of the record jobs that other handlers and the tests use.

#include <string>
#include <vector>

#include "ai/triage.h"
#include "db/database.h"

namespace velmarin::worker {

// The stored form of an embedding: a compact JSON array of the values,
// each in the shortest form that reads back as the same number.
std::string vector_text(const std::vector<double>& vector);

// What stands for a record in its embedding: title, summary and content
// joined by ". " (absent ones empty).
std::string embedding_text(const db::Record& record);

// Stores each entity and links it to the record; an entity the store
// refuses is skipped.
void link_entities(db::Database& db, const std::string& record_id, const std::vector<ai::TriageEntity>& entities);

}  // namespace velmarin::worker
