// Memories: list, read, create, change, delete and search records, their
// entities and links, the most-mentioned entities and the memory graph.

#include "commands/answers.h"
#include "commands/argument_records.h"
#include "commands/command_groups.h"
#include "core/json.h"
#include "core/stored_text.h"
#include "db/database.h"
#include "jobs/payloads.h"

namespace velmarin::commands {
namespace {

constexpr std::int64_t kDefaultRecordPage = 50;
// The most records one page holds. A negative limit would answer every
// record, and records may be megabytes each; the pages ask for 100 at most.
constexpr std::int64_t kMaxRecordPage = 500;
constexpr std::int64_t kSearchLimit = 20;
constexpr std::int64_t kEntityLimit = 100;

Result<OrderedJson> get_records(db::Database& db, const ArgumentReader& arguments) {
  auto params = arguments.record<GetRecordsParams>("params");
  if (!params) return params.take_error();
  std::int64_t limit = params->limit.value_or(kDefaultRecordPage);
  if (limit < 0 || limit > kMaxRecordPage) limit = kMaxRecordPage;
  return answer(db.get_records(limit, params->offset.value_or(0), params->type_filter));
}

Result<OrderedJson> get_record(db::Database& db, const ArgumentReader& arguments) {
  auto id = arguments.text("id");
  if (!id) return id.take_error();
  return answer(db.get_record(*id));
}

// Stores the record with its "enrich" and "embed" jobs, in one transaction:
// a record without its embed job would never be found by meaning.
Result<OrderedJson> create_record(db::Database& db, const ArgumentReader& arguments) {
  auto params = arguments.record<CreateRecordParams>("params");
  if (!params) return params.take_error();
  if (auto sized = first_failure(
          {check_stored_text_size("The title", params->title), check_stored_text_size("The summary", params->summary),
           check_stored_text_size("The content", params->content), check_stored_text_size("The tags", params->tags),
           check_stored_text_size("The source", params->source), check_label_size("The type", params->record_type)});
      !sized) {
    return sized.take_error();
  }

  db::NewRecord record;
  record.record_type = params->record_type.value_or("note");
  record.title = params->title;
  record.summary = params->summary;
  record.content = params->content;
  record.tags = params->tags;
  record.source = params->source;
  record.jobs = {jobs::kEnrichJob, jobs::kEmbedJob};
  auto id = db.insert_record(record);
  if (!id) return id.take_error();
  return OrderedJson(*id);
}

Result<OrderedJson> update_record(db::Database& db, const ArgumentReader& arguments) {
  auto params = arguments.record<UpdateRecordParams>("params");
  if (!params) return params.take_error();
  if (auto sized = first_failure(
          {check_stored_text_size("The title", params->title), check_stored_text_size("The summary", params->summary),
           check_stored_text_size("The content", params->content), check_stored_text_size("The tags", params->tags)});
      !sized) {
    return sized.take_error();
  }
  return answer(db.update_record(params->id, params->title, params->summary, params->content, params->tags));
}

Result<OrderedJson> delete_record(db::Database& db, const ArgumentReader& arguments) {
  auto id = arguments.text("id");
  if (!id) return id.take_error();
  return answer(db.delete_record(*id));
}

Result<OrderedJson> search_records(db::Database& db, const ArgumentReader& arguments) {
  auto query = arguments.text("query");
  if (!query) return query.take_error();
  return answer(db.search_records(*query, kSearchLimit));
}

Result<OrderedJson> get_record_entities(db::Database& db, const ArgumentReader& arguments) {
  auto record_id = arguments.text("recordId");
  if (!record_id) return record_id.take_error();
  return answer(db.get_record_entities(*record_id));
}

Result<OrderedJson> get_record_links(db::Database& db, const ArgumentReader& arguments) {
  auto record_id = arguments.text("recordId");
  if (!record_id) return record_id.take_error();
  return answer(db.get_record_links(*record_id));
}

Result<OrderedJson> get_entities(db::Database& db, const ArgumentReader&) {
  return answer(db.get_entities(kEntityLimit));
}

Result<OrderedJson> get_graph_data(db::Database& db, const ArgumentReader&) { return answer(db.get_graph_data()); }

}  // namespace

std::vector<CommandEntry> record_commands() {
  return {
      {"get_records", Lane::quick, with_store(get_records)},
      {"get_record", Lane::quick, with_store(get_record)},
      {"create_record", Lane::quick, with_store(create_record)},
      {"update_record", Lane::quick, with_store(update_record)},
      {"delete_record", Lane::quick, with_store(delete_record)},
      {"search_records", Lane::quick, with_store(search_records)},
      {"get_record_entities", Lane::quick, with_store(get_record_entities)},
      {"get_record_links", Lane::quick, with_store(get_record_links)},
      {"get_entities", Lane::quick, with_store(get_entities)},
      {"get_graph_data", Lane::quick, with_store(get_graph_data)},
  };
}

}  // namespace velmarin::commands
