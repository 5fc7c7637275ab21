#pragma once
// The local store: one SQLite connection to ~/.velmarin/velmarin.db behind
// one lock, shared by every subsystem. Each method takes the lock for its
// whole run and returns its value or the database error text (SQLite's
// message, or "Query returned no rows" for a missing row that was needed).

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "db/models.h"
#include "db/statement.h"
#include "db/tag_tally.h"
#include "db/vector_index.h"

namespace velmarin::db {

// The fields of a record to create; absent values are stored as NULL.
// `jobs` are queued with the record, in this order and in its transaction,
// each with the payload that names it ({"record_id": id}): a crash or a
// failed write never leaves the record without them.
struct NewRecord {
  std::string record_type{};
  std::string title{};
  std::optional<std::string> summary{};
  std::optional<std::string> content{};
  std::optional<double> confidence{};
  std::optional<std::string> tags{};
  std::optional<std::string> source{};
  std::optional<std::string> meta{};
  std::optional<std::string> raw_item_id{};
  std::vector<std::string_view> jobs{};
};

inline constexpr std::chrono::hours kChatThreadRetention{24 * 30};

class Database {
 public:
  using Text = std::string_view;
  using OptionalText = std::optional<std::string>;

  // Opens ~/.velmarin/velmarin.db (creating the directory 0700 and the file
  // 0600 when missing) and brings its schema up to date.
  static Result<std::shared_ptr<Database>> open();
  // The same on a chosen file; `clock` gives the store's timestamps.
  static Result<std::shared_ptr<Database>> open_at(const std::filesystem::path& file, Clock& clock = system_clock());

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The current time of the store's clock as store text.
  std::string now_text() const;

  // For quitting: waits for the call that runs now to finish its
  // statements, then closes the file. Every later call fails at once with
  // kStoreClosed, so a task still running while the program leaves can
  // never start a write that the exit would cut short.
  void close();

  // Configuration.
  // The value under `key`; none when absent and also when it cannot be read.
  std::optional<std::string> get_config(Text key);
  // The value under `key`, none when absent, an error when the read failed.
  Result<std::optional<std::string>> read_config(Text key);
  Result<void> set_config(Text key, Text value);

  // The writes of one capture, made inside write_capture's transaction.
  class CaptureWriter {
   public:
    Result<std::string> insert_raw_item(Text content, Text source_type, const OptionalText& content_type,
                                        const OptionalText& metadata);
    Result<std::string> queue_job(Text job_type, Text payload);

   private:
    friend class Database;
    CaptureWriter(const Database& db, sqlite3* connection) : db_(db), connection_(connection) {}
    const Database& db_;
    sqlite3* connection_;
  };
  // Runs `writes` in one transaction under the store's lock: a capture's
  // raw item and its job are kept together or not at all, so neither a
  // failed write nor a crash between the two leaves an item no job names.
  Result<void> write_capture(const std::function<Result<void>(CaptureWriter&)>& writes);

  // Raw items.
  Result<std::string> insert_raw_item(Text content, Text source_type, const OptionalText& content_type,
                                      const OptionalText& metadata);
  Result<RawItem> get_raw_item_by_id(Text id);
  Result<void> update_raw_item_status(Text id, Text status, const OptionalText& triage_result);
  Result<void> update_raw_item_content(Text id, Text content);
  Result<std::vector<RawItem>> get_all_raw_items(std::int64_t limit, const OptionalText& status);
  Result<RawItemCounts> get_raw_items_count();
  // Pending raw items that no job names as its `raw_item_id`, oldest first:
  // captures whose job was never written (a store damaged before captures
  // were written in one transaction).
  Result<std::vector<RawItem>> get_pending_raw_items_without_job();

  // Records.
  Result<std::string> insert_record(const NewRecord& record);
  // Records with neither an embedding nor an embed job naming them, oldest
  // first: records of a store written before a record and its embed job
  // were one transaction.
  Result<std::vector<std::string>> get_record_ids_without_embed_job();
  Result<std::vector<Record>> get_records(std::int64_t limit, std::int64_t offset, const OptionalText& type_filter);
  Result<Record> get_record(Text id);
  Result<void> update_record(Text id, const OptionalText& title, const OptionalText& summary,
                             const OptionalText& content, const OptionalText& tags);
  Result<void> update_record_enrichment(Text id, const OptionalText& tags, const OptionalText& summary,
                                        std::optional<double> confidence, const OptionalText& record_type);
  // Adds a line of three hyphens and `text` to the record's content, cut at
  // a character boundary so that the content stays within
  // kMaxStoredTextBytes (a content already there is never cut); answers how
  // many bytes of `text` were added.
  Result<std::size_t> append_record_content(Text id, Text text);
  Result<void> delete_record(Text id);
  // The id of a record of `record_type` from the last 24 hours whose title
  // matches `title` (see records.cpp), or none.
  Result<std::optional<std::string>> find_duplicate_record(Text title, Text record_type);
  // The id of the first record made from raw item `raw_item_id` at or after
  // `created_since` (a store timestamp), or none.
  Result<std::optional<std::string>> find_record_by_raw_item(Text raw_item_id, Text created_since);

  // Search: records matching any keyword of `query`, newest first.
  Result<std::vector<Record>> search_records(Text query, std::int64_t limit);
  // A store written before the keyword index gains it on a thread of the
  // store's own, started by the open and stopped by close(); searches scan
  // every record until it is whole. Waits for that build to end: true when
  // the index is whole, false when the build failed or was stopped.
  bool wait_for_search_index();

  // Entities, links and embeddings.
  Result<std::string> upsert_entity(Text kind, Text name);
  Result<void> link_record_entity(Text record_id, Text entity_id);
  Result<std::vector<Entity>> get_record_entities(Text record_id);
  Result<std::vector<Entity>> get_entities(std::int64_t limit);
  Result<std::string> insert_record_link(Text from_record_id, Text to_record_id, Text kind,
                                         std::optional<double> weight, const OptionalText& explanation);
  Result<std::vector<LinkedRecord>> get_record_links(Text record_id);
  Result<void> insert_embedding(Text record_id, Text vector, Text model);
  Result<std::vector<EmbeddingEntry>> get_all_embeddings();
  // The stored vector of one record; none when it has no embedding.
  Result<std::optional<std::vector<double>>> get_embedding(Text record_id);
  // The ids of the records that have an embedding, without their vectors.
  Result<std::vector<std::string>> get_embedded_record_ids();
  // The stored embeddings whose cosine with `query` is above `threshold`,
  // best first, equal scores in the order get_all_embeddings lists them, at
  // most `limit`, the one of `exclude_record_id` (empty: none) left out;
  // with the number of stored embeddings scored. Answered from an in-memory
  // index of every stored vector, built on first use and again whenever
  // another connection has changed the file.
  Result<NearestEmbeddings> nearest_embeddings(std::span<const double> query, double threshold, std::size_t limit,
                                               Text exclude_record_id = {});

  // Job queue.
  Result<std::string> queue_job(Text job_type, Text payload);
  // Queues the job unless one of `job_type` with exactly this payload text
  // is pending or running; the new job's id, or none when one was waiting.
  Result<std::optional<std::string>> queue_job_unless_waiting(Text job_type, Text payload);
  Result<std::optional<JobQueueItem>> get_next_job();
  // Whether a job of `job_type` with exactly this payload text was queued,
  // whatever its status.
  Result<bool> has_job(Text job_type, Text payload);
  // Fails unless the job is still pending, so a job is never run twice.
  Result<void> mark_job_running(Text id);
  Result<void> mark_job_completed(Text id);
  Result<void> mark_job_failed(Text id, Text error);
  // Back to pending, behind every job already waiting, with the attempt of
  // its run given back.
  Result<void> park_job(Text id, Text reason);
  // A run cut short by quitting gives its job back: pending again, in its
  // old place, with the attempt it took returned. Only a running job.
  Result<void> release_job(Text id);
  // Running jobs with attempts left go back to pending, the others fail.
  // Returns the number put back to pending.
  Result<std::int64_t> reset_stuck_jobs();
  Result<std::vector<JobQueueItem>> get_recent_jobs(std::int64_t limit, std::int64_t offset);
  Result<JobCounts> get_job_counts();

  // Board and memory graph.
  Result<BoardData> get_or_create_default_board();
  Result<std::vector<BoardNode>> get_board_nodes(Text board_id);
  Result<std::vector<BoardEdge>> get_board_edges(Text board_id);
  // Replaces the board's nodes and edges in one transaction; unreadable
  // texts and any failure leave the stored board as it was.
  Result<void> save_board_state(Text board_id, Text nodes_json, Text edges_json);
  Result<GraphData> get_graph_data();

  // Chat.
  Result<std::vector<ChatThread>> get_chat_threads();
  Result<ChatThread> create_chat_thread(Text title);
  Result<std::vector<ChatMessage>> get_chat_messages(Text thread_id);
  Result<std::string> insert_chat_message(Text thread_id, Text role, Text content);
  Result<void> delete_chat_thread(Text id);
  // Deletes, with their messages, the threads last updated more than
  // kChatThreadRetention ago: the chat history promises that older threads
  // are removed. The desktop and the test server run it at start and daily.
  Result<void> delete_expired_chat_threads();

  // Projects.
  Result<std::vector<Project>> get_projects();
  Result<Project> get_project(Text id);
  Result<std::string> create_project(Text name, const OptionalText& description, Text color);
  Result<void> update_project(Text id, Text name, const OptionalText& description, Text color);
  Result<void> delete_project(Text id);
  Result<std::vector<Record>> get_project_records(Text project_id);
  // Adds the membership unless the record already belongs to the project.
  Result<void> add_record_to_project(Text project_id, Text record_id, Text assigned_by);
  Result<std::optional<Project>> get_record_project(Text record_id);
  Result<void> remove_record_from_project(Text project_id, Text record_id);

  // Notifications.
  Result<std::vector<Notification>> get_notifications(const OptionalText& status, std::int64_t limit);
  Result<std::int64_t> get_unread_notification_count();
  Result<std::string> create_notification(Text type, Text title, const OptionalText& body,
                                          const OptionalText& object_type, const OptionalText& object_id);
  Result<void> update_notification_status(Text id, Text status);
  // Whether any notification points at the object.
  Result<bool> has_notification_for(Text object_type, Text object_id);

  // Dashboard.
  Result<DashboardStats> get_dashboard_stats();
  Result<TodayBriefing> get_today_briefing();

 private:
  Database(Connection connection, Clock& clock) : connection_(std::move(connection)), clock_(&clock) {}

  // The lower bound of "the last 24 hours" as store text.
  std::string day_ago_text() const;

  // The vector index (embedding_index.cpp).
  Result<void> ensure_vector_index();
  Result<bool> vector_index_current();
  Result<void> build_vector_index();
  // Keep the index current with this connection's writes; the caller holds
  // the store's lock.
  void index_embedding_written(Text record_id, std::int64_t order, Text vector);
  void index_record_deleted(Text record_id);

  // The tag tally (stats.cpp), under the store's lock: read in full on the
  // first dashboard visit and again whenever another connection has changed
  // the file, kept current by this connection's record writes.
  Result<void> ensure_tag_tally();
  void tally_record_written(Text id);
  void tally_record_deleted(std::optional<std::int64_t> order);

  // The keyword index's build (search_index.cpp).
  void start_search_index_build();
  void build_search_index(std::stop_token stop);

  std::mutex mutex_;
  Connection connection_;
  Clock* clock_;

  struct EmbeddingIndex {
    // One build at a time; taken before the store's lock, never under it.
    std::mutex build_mutex;
    // Queries score the rows under a shared hold; writes change them under
    // the store's lock and an exclusive hold.
    std::shared_mutex rows_mutex;
    std::optional<VectorIndex> rows;
    // Under the store's lock: the file's data version the rows were read
    // at, and the records written while a build reads the table.
    std::int64_t data_version = 0;
    std::optional<std::vector<std::string>> written_while_building;
  };
  EmbeddingIndex index_;

  struct TagTallyState {
    std::optional<TagTally> tally;
    std::int64_t data_version = 0;  // the file's, when the tally was read
  };
  TagTallyState tags_;

  struct SearchIndex {
    // Under the store's lock: whether searches may use the index, and
    // whether its build runs.
    bool ready = false;
    bool building = false;
    std::condition_variable ended;
  };
  SearchIndex search_index_;
  // Last, so that it is stopped and joined before anything it uses goes.
  std::jthread search_index_builder_;
};

}  // namespace velmarin::db
