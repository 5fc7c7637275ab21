#include "db/models.h"

#include <cmath>

namespace velmarin::db {
namespace {

OrderedJson text_or_null(const std::optional<std::string>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

OrderedJson number_or_null(double value) { return std::isfinite(value) ? OrderedJson(value) : OrderedJson(nullptr); }

OrderedJson number_or_null(const std::optional<double>& value) {
  return value ? number_or_null(*value) : OrderedJson(nullptr);
}

// Reads the fields of one object of a board text, keeping the first problem.
class FieldReader {
 public:
  FieldReader(const Json& object, std::string what) : object_(object), what_(std::move(what)) {}

  std::string required_text(const char* key) {
    const Json* value = find(key);
    if (!value) {
      note("missing field `" + std::string(key) + "`");
      return {};
    }
    if (!value->is_string()) {
      wrong_type(key, "a string", *value);
      return {};
    }
    return value->get<std::string>();
  }

  std::optional<std::string> optional_text(const char* key) {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) {
      wrong_type(key, "a string", *value);
      return std::nullopt;
    }
    return value->get<std::string>();
  }

  double required_number(const char* key) {
    const Json* value = find(key);
    if (!value) {
      note("missing field `" + std::string(key) + "`");
      return 0;
    }
    if (!value->is_number()) {
      wrong_type(key, "a number", *value);
      return 0;
    }
    return value->get<double>();
  }

  std::optional<double> optional_number(const char* key) {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_number()) {
      wrong_type(key, "a number", *value);
      return std::nullopt;
    }
    return value->get<double>();
  }

  template <class T>
  Result<T> finish(T value) {
    if (!problem_.empty()) return fail(problem_);
    return value;
  }

 private:
  const Json* find(const char* key) const {
    auto found = object_.find(key);
    return found == object_.end() ? nullptr : &*found;
  }
  void wrong_type(const char* key, const char* expected, const Json& value) {
    note("field `" + std::string(key) + "` must be " + expected + ", found " + describe_json_type(value));
  }
  void note(std::string problem) {
    if (problem_.empty()) problem_ = what_ + ": " + problem;
  }

  const Json& object_;
  std::string what_;
  std::string problem_;
};

Result<BoardNode> read_board_node(const Json& object, std::size_t index) {
  FieldReader field(object, "node " + std::to_string(index));
  BoardNode node;
  node.id = field.required_text("id");
  node.board_id = field.required_text("board_id");
  node.node_type = field.required_text("node_type");
  node.record_id = field.optional_text("record_id");
  node.content = field.optional_text("content");
  node.x = field.required_number("x");
  node.y = field.required_number("y");
  node.width = field.optional_number("width");
  node.height = field.optional_number("height");
  node.color = field.optional_text("color");
  node.data = field.optional_text("data");
  node.style = field.optional_text("style");
  return field.finish(std::move(node));
}

Result<BoardEdge> read_board_edge(const Json& object, std::size_t index) {
  FieldReader field(object, "edge " + std::to_string(index));
  BoardEdge edge;
  edge.id = field.required_text("id");
  edge.board_id = field.required_text("board_id");
  edge.from_node_id = field.required_text("from_node_id");
  edge.to_node_id = field.required_text("to_node_id");
  edge.kind = field.required_text("kind");
  edge.label = field.optional_text("label");
  edge.style = field.optional_text("style");
  edge.data = field.optional_text("data");
  return field.finish(std::move(edge));
}

template <class T, class ReadItem>
Result<std::vector<T>> read_board_list(std::string_view json_text, const char* what, ReadItem read_item) {
  auto parsed = parse_json_strict(json_text);
  if (!parsed) return parsed.take_error();
  if (!parsed->is_array()) return fail("expected an array, found " + describe_json_type(*parsed));
  std::vector<T> items;
  items.reserve(parsed->size());
  for (std::size_t index = 0; index < parsed->size(); ++index) {
    const Json& element = (*parsed)[index];
    if (!element.is_object()) {
      return fail(std::string(what) + " " + std::to_string(index) + ": expected an object, found " +
                  describe_json_type(element));
    }
    auto item = read_item(element, index);
    if (!item) return item.take_error();
    items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace

OrderedJson to_json(const RawItem& item) {
  return OrderedJson{{"id", item.id},
                     {"content", item.content},
                     {"content_type", text_or_null(item.content_type)},
                     {"source_type", item.source_type},
                     {"metadata", text_or_null(item.metadata)},
                     {"status", item.status},
                     {"triage_result", text_or_null(item.triage_result)},
                     {"created_at", item.created_at}};
}

OrderedJson to_json(const RawItemCounts& counts) {
  return OrderedJson{
      {"total", counts.total}, {"pending", counts.pending}, {"triaged", counts.triaged}, {"ignored", counts.ignored}};
}

OrderedJson to_json(const Record& record) {
  return OrderedJson{{"id", record.id},
                     {"type", record.type},
                     {"title", record.title},
                     {"summary", text_or_null(record.summary)},
                     {"content", text_or_null(record.content)},
                     {"confidence", number_or_null(record.confidence)},
                     {"tags", text_or_null(record.tags)},
                     {"source", text_or_null(record.source)},
                     {"meta", text_or_null(record.meta)},
                     {"created_by", record.created_by},
                     {"created_at", record.created_at},
                     {"updated_at", record.updated_at}};
}

OrderedJson to_json(const Entity& entity) {
  return OrderedJson{{"id", entity.id},
                     {"kind", entity.kind},
                     {"name", entity.name},
                     {"normalized", entity.normalized},
                     {"mention_count", entity.mention_count},
                     {"created_at", entity.created_at}};
}

OrderedJson to_json(const RecordLink& link) {
  return OrderedJson{{"id", link.id},
                     {"from_record_id", link.from_record_id},
                     {"to_record_id", link.to_record_id},
                     {"kind", link.kind},
                     {"weight", number_or_null(link.weight)},
                     {"explanation", text_or_null(link.explanation)},
                     {"created_at", link.created_at}};
}

OrderedJson to_json(const LinkedRecord& linked) {
  OrderedJson pair = OrderedJson::array();
  pair.push_back(to_json(linked.link));
  pair.push_back(to_json(linked.record));
  return pair;
}

OrderedJson to_json(const JobQueueItem& job) {
  return OrderedJson{{"id", job.id},
                     {"job_type", job.job_type},
                     {"payload", job.payload},
                     {"status", job.status},
                     {"attempts", job.attempts},
                     {"max_attempts", job.max_attempts},
                     {"last_error", text_or_null(job.last_error)},
                     {"created_at", job.created_at}};
}

OrderedJson to_json(const JobCounts& counts) {
  OrderedJson array = OrderedJson::array();
  for (std::int64_t count : {counts.all, counts.pending_or_running, counts.completed, counts.failed_or_parked}) {
    array.push_back(count);
  }
  return array;
}

OrderedJson to_json(const BoardData& board) {
  return OrderedJson{{"id", board.id},
                     {"name", board.name},
                     {"description", text_or_null(board.description)},
                     {"state", text_or_null(board.state)},
                     {"created_at", board.created_at},
                     {"updated_at", board.updated_at}};
}

OrderedJson to_json(const BoardNode& node) {
  return OrderedJson{{"id", node.id},
                     {"board_id", node.board_id},
                     {"node_type", node.node_type},
                     {"record_id", text_or_null(node.record_id)},
                     {"content", text_or_null(node.content)},
                     {"x", number_or_null(node.x)},
                     {"y", number_or_null(node.y)},
                     {"width", number_or_null(node.width)},
                     {"height", number_or_null(node.height)},
                     {"color", text_or_null(node.color)},
                     {"data", text_or_null(node.data)},
                     {"style", text_or_null(node.style)}};
}

OrderedJson to_json(const BoardEdge& edge) {
  return OrderedJson{{"id", edge.id},
                     {"board_id", edge.board_id},
                     {"from_node_id", edge.from_node_id},
                     {"to_node_id", edge.to_node_id},
                     {"kind", edge.kind},
                     {"label", text_or_null(edge.label)},
                     {"style", text_or_null(edge.style)},
                     {"data", text_or_null(edge.data)}};
}

OrderedJson to_json(const GraphNode& node) {
  return OrderedJson{{"id", node.id},
                     {"record_type", node.record_type},
                     {"title", node.title},
                     {"summary", text_or_null(node.summary)},
                     {"tags", text_or_null(node.tags)},
                     {"created_at", node.created_at}};
}

OrderedJson to_json(const GraphEdge& edge) {
  return OrderedJson{{"id", edge.id},
                     {"source", edge.source},
                     {"target", edge.target},
                     {"kind", edge.kind},
                     {"weight", number_or_null(edge.weight)},
                     {"explanation", text_or_null(edge.explanation)}};
}

OrderedJson to_json(const GraphData& graph) {
  return OrderedJson{{"nodes", to_json(graph.nodes)}, {"edges", to_json(graph.edges)}};
}

OrderedJson to_json(const ChatThread& thread) {
  return OrderedJson{{"id", thread.id},
                     {"title", thread.title},
                     {"context", text_or_null(thread.context)},
                     {"created_at", thread.created_at},
                     {"updated_at", thread.updated_at}};
}

OrderedJson to_json(const ChatMessage& message) {
  return OrderedJson{{"id", message.id},
                     {"thread_id", message.thread_id},
                     {"role", message.role},
                     {"content", message.content},
                     {"metadata", text_or_null(message.metadata)},
                     {"created_at", message.created_at}};
}

OrderedJson to_json(const Project& project) {
  return OrderedJson{{"id", project.id},
                     {"name", project.name},
                     {"description", text_or_null(project.description)},
                     {"color", project.color},
                     {"is_default", project.is_default},
                     {"record_count", project.record_count},
                     {"created_at", project.created_at},
                     {"updated_at", project.updated_at}};
}

OrderedJson to_json(const Notification& notification) {
  return OrderedJson{{"id", notification.id},
                     {"type", notification.type},
                     {"title", notification.title},
                     {"body", text_or_null(notification.body)},
                     {"object_type", text_or_null(notification.object_type)},
                     {"object_id", text_or_null(notification.object_id)},
                     {"status", notification.status},
                     {"created_at", notification.created_at}};
}

OrderedJson to_json(const DailyActivity& activity) {
  return OrderedJson{{"date", activity.date}, {"count", activity.count}};
}

OrderedJson to_json(const TypeCount& count) {
  return OrderedJson{{"record_type", count.record_type}, {"count", count.count}};
}

OrderedJson to_json(const TagCount& count) { return OrderedJson{{"tag", count.tag}, {"count", count.count}}; }

OrderedJson to_json(const DashboardStats& stats) {
  return OrderedJson{{"total_records", stats.total_records},
                     {"total_decisions", stats.total_decisions},
                     {"total_meetings", stats.total_meetings},
                     {"total_insights", stats.total_insights},
                     {"total_ideas", stats.total_ideas},
                     {"total_entities", stats.total_entities},
                     {"total_links", stats.total_links},
                     {"records_today", stats.records_today},
                     {"records_this_week", stats.records_this_week},
                     {"daily_activity", to_json(stats.daily_activity)},
                     {"type_counts", to_json(stats.type_counts)},
                     {"top_tags", to_json(stats.top_tags)}};
}

OrderedJson to_json(const TodayBriefing& briefing) {
  return OrderedJson{{"decisions", to_json(briefing.decisions)},
                     {"tasks", to_json(briefing.tasks)},
                     {"transcripts", to_json(briefing.transcripts)},
                     {"meetings", to_json(briefing.meetings)},
                     {"insights", to_json(briefing.insights)},
                     {"other", to_json(briefing.other)},
                     {"pending_notifications", briefing.pending_notifications},
                     {"total_recent", briefing.total_recent}};
}

Result<std::vector<BoardNode>> read_board_nodes(std::string_view json_text) {
  return read_board_list<BoardNode>(json_text, "node", read_board_node);
}

Result<std::vector<BoardEdge>> read_board_edges(std::string_view json_text) {
  return read_board_list<BoardEdge>(json_text, "edge", read_board_edge);
}

}  // namespace velmarin::db
