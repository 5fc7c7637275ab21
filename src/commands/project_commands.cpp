// Projects: named, coloured groups of memories, and their memberships.

#include "commands/answers.h"
#include "commands/argument_records.h"
#include "commands/command_groups.h"
#include "core/stored_text.h"
#include "db/database.h"

namespace velmarin::commands {
namespace {

constexpr std::string_view kDefaultProjectColor = "#6366f1";

template <class Params>
Result<void> check_project_texts(const Params& params) {
  return first_failure({check_stored_text_size("The name", params.name),
                        check_stored_text_size("The description", params.description),
                        check_label_size("The colour", params.color)});
}

Result<OrderedJson> get_projects(db::Database& db, const ArgumentReader&) { return answer(db.get_projects()); }

Result<OrderedJson> get_project(db::Database& db, const ArgumentReader& arguments) {
  auto id = arguments.text("id");
  if (!id) return id.take_error();
  return answer(db.get_project(*id));
}

Result<OrderedJson> create_project(db::Database& db, const ArgumentReader& arguments) {
  auto params = arguments.record<CreateProjectParams>("params");
  if (!params) return params.take_error();
  if (auto sized = check_project_texts(*params); !sized) return sized.take_error();
  return answer(
      db.create_project(params->name, params->description, params->color.value_or(std::string(kDefaultProjectColor))));
}

// Overwrites all three fields: a missing description clears it and a
// missing colour sets the default again.
Result<OrderedJson> update_project(db::Database& db, const ArgumentReader& arguments) {
  auto params = arguments.record<UpdateProjectParams>("params");
  if (!params) return params.take_error();
  if (auto sized = check_project_texts(*params); !sized) return sized.take_error();
  return answer(db.update_project(params->id, params->name, params->description,
                                  params->color.value_or(std::string(kDefaultProjectColor))));
}

Result<OrderedJson> delete_project(db::Database& db, const ArgumentReader& arguments) {
  auto id = arguments.text("id");
  if (!id) return id.take_error();
  return answer(db.delete_project(*id));
}

Result<OrderedJson> get_project_records(db::Database& db, const ArgumentReader& arguments) {
  auto project_id = arguments.text("projectId");
  if (!project_id) return project_id.take_error();
  return answer(db.get_project_records(*project_id));
}

Result<OrderedJson> get_record_project(db::Database& db, const ArgumentReader& arguments) {
  auto record_id = arguments.text("recordId");
  if (!record_id) return record_id.take_error();
  return answer(db.get_record_project(*record_id));
}

Result<OrderedJson> add_record_to_project(db::Database& db, const ArgumentReader& arguments) {
  auto project_id = arguments.text("projectId");
  if (!project_id) return project_id.take_error();
  auto record_id = arguments.text("recordId");
  if (!record_id) return record_id.take_error();
  return answer(db.add_record_to_project(*project_id, *record_id, "user"));
}

Result<OrderedJson> remove_record_from_project(db::Database& db, const ArgumentReader& arguments) {
  auto project_id = arguments.text("projectId");
  if (!project_id) return project_id.take_error();
  auto record_id = arguments.text("recordId");
  if (!record_id) return record_id.take_error();
  return answer(db.remove_record_from_project(*project_id, *record_id));
}

}  // namespace

std::vector<CommandEntry> project_commands() {
  return {
      {"get_projects", Lane::quick, with_store(get_projects)},
      {"get_project", Lane::quick, with_store(get_project)},
      {"create_project", Lane::quick, with_store(create_project)},
      {"update_project", Lane::quick, with_store(update_project)},
      {"delete_project", Lane::quick, with_store(delete_project)},
      {"get_project_records", Lane::quick, with_store(get_project_records)},
      {"get_record_project", Lane::quick, with_store(get_record_project)},
      {"add_record_to_project", Lane::quick, with_store(add_record_to_project)},
      {"remove_record_from_project", Lane::quick, with_store(remove_record_from_project)},
  };
}

}  // namespace velmarin::commands
