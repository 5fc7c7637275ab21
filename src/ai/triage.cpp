#include "ai/triage.h"

#include <algorithm>
#include <array>

#include "ai/generation.h"
#include "ai/record_reader.h"
#include "core/stored_text.h"
#include "core/unicode.h"

namespace velmarin::ai {
namespace {

enum TriageField : std::size_t {
  kShouldStore,
  kRecordType,
  kTitle,
  kSummary,
  kTags,
  kEntities,
  kConfidence,
  kWhy,
  kDueDate,
  kActionItems,
  kDecisions,
  kKeyPoints,
};

const RecordReader::Shape kTriageShape{
    "TriageResult",
    {"should_store", "record_type", "title", "summary", "tags", "entities", "confidence", "why_kept_or_dropped",
     "due_date", "action_items", "decisions", "key_points"},
    8,
    true};
const RecordReader::Shape kEntityShape{"TriageEntity", {"kind", "name"}, 2, true};

constexpr std::array<std::string_view, 6> kEntityKinds = {"person", "org", "topic", "product", "project", "custom"};

bool is_entity_kind(const Json& value) {
  return value.is_string() &&
         std::find(kEntityKinds.begin(), kEntityKinds.end(), value.get<std::string>()) != kEntityKinds.end();
}

Json entity(std::string kind, std::string name) { return Json{{"kind", std::move(kind)}, {"name", std::move(name)}}; }

bool has_string_name(const Json& element) {
  return element.is_object() && element.contains("name") && element["name"].is_string();
}

// Entities given as a list: strings become topics, objects keep a known
// kind, everything else is dropped.
Json normalize_entity_list(const Json& list) {
  Json out = Json::array();
  for (const auto& element : list) {
    if (element.is_string()) {
      out.push_back(entity("topic", element.get<std::string>()));
    } else if (has_string_name(element)) {
      const auto kind = element.find("kind");
      const bool known = kind != element.end() && is_entity_kind(*kind);
      out.push_back(entity(known ? kind->get<std::string>() : "topic", element["name"].get<std::string>()));
    }
  }
  return out;
}

// The kind a grouping key of the model stands for.
std::string kind_of_group(std::string_view key) {
  static const std::array<std::pair<std::string_view, std::string_view>, 13> aliases = {{
      {"people", "person"},
      {"persons", "person"},
      {"person", "person"},
      {"organizations", "org"},
      {"organisation", "org"},
      {"orgs", "org"},
      {"org", "org"},
      {"topics", "topic"},
      {"topic", "topic"},
      {"products", "product"},
      {"product", "product"},
      {"projects", "project"},
      {"project", "project"},
  }};
  const std::string lowered = unicode::to_lower(key);
  for (const auto& [alias, kind] : aliases) {
    if (lowered == alias) return std::string(kind);
  }
  return "topic";
}

// Entities grouped by kind ({"people": [...], ...}): one flat list, the
// groups taken in ascending key order.
Json flatten_entity_groups(const Json& groups) {
  Json out = Json::array();
  for (const auto& [key, members] : groups.items()) {
    if (!members.is_array()) continue;
    const std::string group_kind = kind_of_group(key);
    for (const auto& member : members) {
      if (member.is_string()) {
        out.push_back(entity(group_kind, member.get<std::string>()));
      } else if (has_string_name(member)) {
        const auto kind = member.find("kind");
        const bool own_kind = kind != member.end() && kind->is_string();
        out.push_back(entity(own_kind ? kind->get<std::string>() : group_kind, member["name"].get<std::string>()));
      }
    }
  }
  return out;
}

std::string normalize_record_type(const Json& value) {
  if (!value.is_string()) return "note";
  const std::string lowered = unicode::to_lower(value.get<std::string>());
  static const std::array<std::pair<std::string_view, std::string_view>, 23> mapping = {{
      {"task", "tasklike"},
      {"todo", "tasklike"},
      {"action item", "tasklike"},
      {"action_item", "tasklike"},
      {"info", "context"},
      {"information", "context"},
      {"background", "context"},
      {"finding", "insight"},
      {"learning", "insight"},
      {"observation", "insight"},
      {"voice note", "transcript"},
      {"audio transcript", "transcript"},
      {"audio_transcript", "transcript"},
      {"meeting summary", "meeting"},
      {"meeting_summary", "meeting"},
      {"note", "note"},
      {"decision", "decision"},
      {"insight", "insight"},
      {"meeting", "meeting"},
      {"transcript", "transcript"},
      {"idea", "idea"},
      {"context", "context"},
      {"tasklike", "tasklike"},
  }};
  for (const auto& [from, to] : mapping) {
    if (lowered == from) return std::string(to);
  }
  return "note";
}

void default_unless(Json& object, const char* key, bool (Json::*is_type)() const noexcept, Json fallback) {
  const auto found = object.find(key);
  if (found == object.end() || !((*found).*is_type)()) object[key] = std::move(fallback);
}

Result<TriageEntity> read_entity(const Json& value) {
  auto reader = RecordReader::open(value, kEntityShape);
  if (!reader) return reader.take_error();
  auto kind = reader->string(0);
  if (!kind) return kind.take_error();
  auto name = reader->string(1);
  if (!name) return name.take_error();
  return TriageEntity{std::move(*kind), std::move(*name)};
}

}  // namespace

OrderedJson to_json(const TriageEntity& entity) {
  OrderedJson out;
  out["kind"] = entity.kind;
  out["name"] = entity.name;
  return out;
}

OrderedJson to_json(const std::vector<TriageEntity>& entities) {
  OrderedJson out = OrderedJson::array();
  for (const auto& entity : entities) out.push_back(to_json(entity));
  return out;
}

OrderedJson to_json(const TriageResult& result) {
  OrderedJson out;
  out["should_store"] = result.should_store;
  out["record_type"] = result.record_type;
  out["title"] = result.title;
  out["summary"] = result.summary;
  out["tags"] = result.tags;
  out["entities"] = to_json(result.entities);
  out["confidence"] = result.confidence;
  out["why_kept_or_dropped"] = result.why_kept_or_dropped;
  out["due_date"] = result.due_date ? OrderedJson(*result.due_date) : OrderedJson(nullptr);
  out["action_items"] = result.action_items;
  out["decisions"] = result.decisions;
  out["key_points"] = result.key_points;
  return out;
}

Result<TriageResult> read_triage_result(const Json& value) {
  auto reader = RecordReader::open(value, kTriageShape);
  if (!reader) return reader.take_error();
  TriageResult result;
  auto should_store = reader->boolean(kShouldStore);
  if (!should_store) return should_store.take_error();
  result.should_store = *should_store;
  for (auto [index, target] : {std::pair{kRecordType, &result.record_type}, std::pair{kTitle, &result.title},
                               std::pair{kSummary, &result.summary}}) {
    auto text = reader->string(index);
    if (!text) return text.take_error();
    *target = std::move(*text);
  }
  auto tags = reader->string_list(kTags);
  if (!tags) return tags.take_error();
  result.tags = std::move(*tags);
  auto entities = reader->list<TriageEntity>(kEntities, read_entity);
  if (!entities) return entities.take_error();
  result.entities = std::move(*entities);
  auto confidence = reader->number(kConfidence);
  if (!confidence) return confidence.take_error();
  result.confidence = *confidence;
  auto why = reader->string(kWhy);
  if (!why) return why.take_error();
  result.why_kept_or_dropped = std::move(*why);
  auto due_date = reader->optional_string(kDueDate);
  if (!due_date) return due_date.take_error();
  result.due_date = std::move(*due_date);
  for (auto [index, target] : {std::pair{kActionItems, &result.action_items}, std::pair{kDecisions, &result.decisions},
                               std::pair{kKeyPoints, &result.key_points}}) {
    auto list = reader->string_list_or_empty(index);
    if (!list) return list.take_error();
    *target = std::move(*list);
  }
  return result;
}

Json normalize_triage_output(Json value) {
  if (!value.is_object()) return value;

  if (!value.contains("should_store")) value["should_store"] = false;

  if (const auto found = value.find("entities"); found == value.end()) {
    value["entities"] = Json::array();
  } else if (found->is_array()) {
    *found = normalize_entity_list(*found);
  } else if (found->is_object()) {
    *found = flatten_entity_groups(*found);
  }

  const auto record_type = value.find("record_type");
  value["record_type"] = normalize_record_type(record_type == value.end() ? Json() : *record_type);

  default_unless(value, "tags", &Json::is_array, Json::array());
  default_unless(value, "confidence", &Json::is_number, 0.7);
  default_unless(value, "title", &Json::is_string, "Untitled");
  default_unless(value, "summary", &Json::is_string, "");
  default_unless(value, "why_kept_or_dropped", &Json::is_string, "");

  if (const auto due = value.find("due_date"); due != value.end() && !due->is_string() && !due->is_null()) {
    *due = nullptr;
  }
  return value;
}

void bound_triage_result(TriageResult& result) {
  // Room for what a stored form adds around the verdict (a merge's record id).
  constexpr std::size_t kVerdictBytes = kMaxStoredTextBytes - 256;
  // The keys, brackets, flag and numbers of the verdict's JSON form.
  constexpr std::size_t kVerdictFraming = 256;
  constexpr std::size_t kEntityFraming = 20;
  for (auto& entity : result.entities) {
    entity.kind = std::string(cut_and_log_stored_text("Worker", "an entity's kind", entity.kind, kLabelBound));
  }
  const std::size_t before = to_compact(to_json(result)).size();
  if (before <= kVerdictBytes) return;

  StoredTextBudget budget(kVerdictBytes);
  budget.spend(kVerdictFraming);
  for (std::string* text : {&result.record_type, &result.title, &result.summary, &result.why_kept_or_dropped}) {
    budget.fit(*text);
  }
  if (result.due_date) budget.fit(*result.due_date);
  budget.fit(result.tags);
  for (std::size_t i = 0; i < result.entities.size(); ++i) {
    budget.spend(kEntityFraming);
    // An entity keeps its whole kind; a name may be cut.
    if (!budget.fit(result.entities[i].kind)) {
      result.entities.resize(i);
      break;
    }
    if (!budget.fit(result.entities[i].name)) {
      result.entities.resize(result.entities[i].name.empty() ? i : i + 1);
      break;
    }
  }
  for (auto* list : {&result.action_items, &result.decisions, &result.key_points}) budget.fit(*list);
  log_stored_text_cut("Worker", "the model's triage verdict", before, to_compact(to_json(result)).size());
}

Result<TriageResult> run_triage(const AiClient& client, std::string_view content,
                                const std::optional<std::string>& metadata, SystemTime now) {
  const std::string prompt = build_triage_prompt(content, metadata, now);
  auto answer = generate_json_for(client, JSON_ONLY_SYSTEM_PROMPT, prompt, kTriageTask);
  if (!answer) return answer.take_error();

  auto parsed = parse_json(*answer);
  if (!parsed) {
    return fail("Invalid JSON from triage: " + parsed.error() +
                " — raw: " + std::string(unicode::cut_at_char_boundary(*answer, 200)));
  }
  const Json repaired = normalize_triage_output(std::move(*parsed));
  auto result = read_triage_result(repaired);
  if (!result) {
    return fail("Failed to deserialize triage result: " + result.error() + " — json: " + to_compact(repaired));
  }
  bound_triage_result(*result);
  return result;
}

}  // namespace velmarin::ai
