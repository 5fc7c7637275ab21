#pragma once
// The store's records as value types, and their JSON forms for the user
// interface: keys in declared order, null for an absent value, null for a
// float that is not finite, and columns holding JSON text (tags, meta,
// metadata, triage_result, payload, data, style) as strings of that text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace velmarin::db {

struct RawItem {
  std::string id;
  std::string content;
  std::optional<std::string> content_type;
  std::string source_type;
  std::optional<std::string> metadata;
  std::string status;
  std::optional<std::string> triage_result;
  std::string created_at;
};

struct RawItemCounts {
  std::int64_t total = 0;
  std::int64_t pending = 0;
  std::int64_t triaged = 0;
  std::int64_t ignored = 0;
};

struct Record {
  std::string id;
  std::string type;
  std::string title;
  std::optional<std::string> summary;
  std::optional<std::string> content;
  std::optional<double> confidence;
  std::optional<std::string> tags;
  std::optional<std::string> source;
  std::optional<std::string> meta;
  std::string created_by;
  std::string created_at;
  std::string updated_at;
};

struct Entity {
  std::string id;
  std::string kind;
  std::string name;
  std::string normalized;
  std::int64_t mention_count = 0;
  std::string created_at;
};

struct RecordLink {
  std::string id;
  std::string from_record_id;
  std::string to_record_id;
  std::string kind;
  std::optional<double> weight;
  std::optional<std::string> explanation;
  std::string created_at;
};

// A link of a record with the record at its other end.
struct LinkedRecord {
  RecordLink link;
  Record record;
};

// A stored vector; empty when its text was not a JSON array of numbers.
struct EmbeddingEntry {
  std::string record_id;
  std::vector<double> vector;
};

// A stored vector's record and its cosine with a query vector.
struct EmbeddingMatch {
  std::string record_id;
  double score = 0;
};

// The best matches of a nearest-vector query and how many stored vectors
// were scored to find them.
struct NearestEmbeddings {
  std::size_t searched = 0;
  std::vector<EmbeddingMatch> matches;
};

struct JobQueueItem {
  std::string id;
  std::string job_type;
  std::string payload;
  std::string status;
  std::int64_t attempts = 0;
  std::int64_t max_attempts = 0;
  std::optional<std::string> last_error;
  std::string created_at;
};

// Four counts: all jobs, pending or running, completed, failed or parked.
struct JobCounts {
  std::int64_t all = 0;
  std::int64_t pending_or_running = 0;
  std::int64_t completed = 0;
  std::int64_t failed_or_parked = 0;
};

struct BoardData {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> state;
  std::string created_at;
  std::string updated_at;
};

struct BoardNode {
  std::string id;
  std::string board_id;
  std::string node_type;
  std::optional<std::string> record_id;
  std::optional<std::string> content;
  double x = 0;
  double y = 0;
  std::optional<double> width;
  std::optional<double> height;
  std::optional<std::string> color;
  std::optional<std::string> data;
  std::optional<std::string> style;
};

struct BoardEdge {
  std::string id;
  std::string board_id;
  std::string from_node_id;
  std::string to_node_id;
  std::string kind;
  std::optional<std::string> label;
  std::optional<std::string> style;
  std::optional<std::string> data;
};

struct GraphNode {
  std::string id;
  std::string record_type;
  std::string title;
  std::optional<std::string> summary;
  std::optional<std::string> tags;
  std::string created_at;
};

struct GraphEdge {
  std::string id;
  std::string source;
  std::string target;
  std::string kind;
  std::optional<double> weight;
  std::optional<std::string> explanation;
};

struct GraphData {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
};

struct ChatThread {
  std::string id;
  std::string title;
  std::optional<std::string> context;
  std::string created_at;
  std::string updated_at;
};

struct ChatMessage {
  std::string id;
  std::string thread_id;
  std::string role;
  std::string content;
  std::optional<std::string> metadata;
  std::string created_at;
};

struct Project {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string color;
  bool is_default = false;
  std::int64_t record_count = 0;
  std::string created_at;
  std::string updated_at;
};

struct Notification {
  std::string id;
  std::string type;
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> object_type;
  std::optional<std::string> object_id;
  std::string status;
  std::string created_at;
};

struct DailyActivity {
  std::string date;
  std::int64_t count = 0;
};

struct TypeCount {
  std::string record_type;
  std::int64_t count = 0;
};

struct TagCount {
  std::string tag;
  std::int64_t count = 0;
};

struct DashboardStats {
  std::int64_t total_records = 0;
  std::int64_t total_decisions = 0;
  std::int64_t total_meetings = 0;
  std::int64_t total_insights = 0;
  std::int64_t total_ideas = 0;
  std::int64_t total_entities = 0;
  std::int64_t total_links = 0;
  std::int64_t records_today = 0;
  std::int64_t records_this_week = 0;
  std::vector<DailyActivity> daily_activity{};
  std::vector<TypeCount> type_counts{};
  std::vector<TagCount> top_tags{};
};

struct TodayBriefing {
  std::vector<Record> decisions;
  std::vector<Record> tasks;
  std::vector<Record> transcripts;
  std::vector<Record> meetings;
  std::vector<Record> insights;
  std::vector<Record> other;
  std::int64_t pending_notifications = 0;
  std::int64_t total_recent = 0;
};

OrderedJson to_json(const RawItem& item);
OrderedJson to_json(const RawItemCounts& counts);
OrderedJson to_json(const Record& record);
OrderedJson to_json(const Entity& entity);
OrderedJson to_json(const RecordLink& link);
// A two-element array: the link object, then the record object.
OrderedJson to_json(const LinkedRecord& linked);
OrderedJson to_json(const JobQueueItem& job);
// An array of the four counts in declared order.
OrderedJson to_json(const JobCounts& counts);
OrderedJson to_json(const BoardData& board);
OrderedJson to_json(const BoardNode& node);
OrderedJson to_json(const BoardEdge& edge);
OrderedJson to_json(const GraphNode& node);
OrderedJson to_json(const GraphEdge& edge);
OrderedJson to_json(const GraphData& graph);
OrderedJson to_json(const ChatThread& thread);
OrderedJson to_json(const ChatMessage& message);
OrderedJson to_json(const Project& project);
OrderedJson to_json(const Notification& notification);
OrderedJson to_json(const DailyActivity& activity);
OrderedJson to_json(const TypeCount& count);
OrderedJson to_json(const TagCount& count);
OrderedJson to_json(const DashboardStats& stats);
OrderedJson to_json(const TodayBriefing& briefing);

// A JSON array of the items' JSON forms.
template <class T>
OrderedJson to_json(const std::vector<T>& items) {
  OrderedJson array = OrderedJson::array();
  for (const auto& item : items) array.push_back(to_json(item));
  return array;
}

// Strict readers of the board texts the user interface sends: one JSON
// array of node (edge) objects, keys in any order, unknown keys ignored.
// A missing required key, a repeated key, a value of the wrong type or a
// text that is no such array fails with the reason.
Result<std::vector<BoardNode>> read_board_nodes(std::string_view json_text);
Result<std::vector<BoardEdge>> read_board_edges(std::string_view json_text);

}  // namespace velmarin::db
