#pragma once
// The store's schema as migration steps. Every statement of the first two
// may run over tables that already exist, so a step interrupted part-way is
// simply run again on the next open; the third (the keyword index) runs in
// one transaction of its own.

namespace velmarin::db::schema {

inline constexpr const char* kCreateMigrations =
    "CREATE TABLE IF NOT EXISTS _migrations ("
    " version INTEGER PRIMARY KEY,"
    " applied_at TEXT NOT NULL DEFAULT (datetime('now')))";

inline constexpr const char* kVersion1 = R"sql(
CREATE TABLE IF NOT EXISTS app_config (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS raw_items (
  id TEXT PRIMARY KEY,
  content TEXT NOT NULL,
  content_type TEXT,
  source_type TEXT NOT NULL,
  metadata TEXT,
  status TEXT NOT NULL DEFAULT 'pending',
  triage_result TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_raw_items_status ON raw_items(status);

CREATE TABLE IF NOT EXISTS records (
  id TEXT PRIMARY KEY,
  raw_item_id TEXT,
  type TEXT NOT NULL DEFAULT 'note',
  title TEXT NOT NULL,
  summary TEXT,
  content TEXT,
  confidence REAL DEFAULT 0.5,
  tags TEXT,
  source TEXT,
  meta TEXT,
  created_by TEXT NOT NULL DEFAULT 'agent',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_records_type ON records(type);
CREATE INDEX IF NOT EXISTS idx_records_created ON records(created_at);

CREATE TABLE IF NOT EXISTS entities (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  normalized TEXT NOT NULL,
  mention_count INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_entities_normalized ON entities(normalized);

CREATE TABLE IF NOT EXISTS record_entities (
  id TEXT PRIMARY KEY,
  record_id TEXT NOT NULL REFERENCES records(id) ON DELETE CASCADE,
  entity_id TEXT NOT NULL REFERENCES entities(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_re_record ON record_entities(record_id);
CREATE INDEX IF NOT EXISTS idx_re_entity ON record_entities(entity_id);

CREATE TABLE IF NOT EXISTS record_links (
  id TEXT PRIMARY KEY,
  from_record_id TEXT NOT NULL REFERENCES records(id) ON DELETE CASCADE,
  to_record_id TEXT NOT NULL REFERENCES records(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  weight REAL DEFAULT 0.5,
  explanation TEXT,
  created_by TEXT NOT NULL DEFAULT 'agent',
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_rl_from ON record_links(from_record_id);
CREATE INDEX IF NOT EXISTS idx_rl_to ON record_links(to_record_id);

CREATE TABLE IF NOT EXISTS embeddings (
  record_id TEXT PRIMARY KEY REFERENCES records(id) ON DELETE CASCADE,
  vector TEXT NOT NULL,
  model TEXT NOT NULL DEFAULT 'nomic-embed-text',
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS boards (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  state TEXT,
  is_default INTEGER DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS board_nodes (
  id TEXT PRIMARY KEY,
  board_id TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  node_type TEXT NOT NULL,
  record_id TEXT REFERENCES records(id) ON DELETE SET NULL,
  content TEXT,
  x REAL NOT NULL DEFAULT 0,
  y REAL NOT NULL DEFAULT 0,
  width REAL DEFAULT 200,
  height REAL DEFAULT 100,
  color TEXT DEFAULT '#fef08a',
  data TEXT,
  style TEXT
);
CREATE INDEX IF NOT EXISTS idx_bn_board ON board_nodes(board_id);

CREATE TABLE IF NOT EXISTS board_edges (
  id TEXT PRIMARY KEY,
  board_id TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  from_node_id TEXT NOT NULL REFERENCES board_nodes(id) ON DELETE CASCADE,
  to_node_id TEXT NOT NULL REFERENCES board_nodes(id) ON DELETE CASCADE,
  kind TEXT NOT NULL DEFAULT 'arrow',
  label TEXT,
  style TEXT,
  data TEXT
);
CREATE INDEX IF NOT EXISTS idx_be_board ON board_edges(board_id);

CREATE TABLE IF NOT EXISTS chat_threads (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  context TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS chat_messages (
  id TEXT PRIMARY KEY,
  thread_id TEXT NOT NULL REFERENCES chat_threads(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  content TEXT NOT NULL,
  metadata TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_cm_thread ON chat_messages(thread_id);

CREATE TABLE IF NOT EXISTS job_queue (
  id TEXT PRIMARY KEY,
  job_type TEXT NOT NULL,
  payload TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  attempts INTEGER NOT NULL DEFAULT 0,
  max_attempts INTEGER NOT NULL DEFAULT 3,
  last_error TEXT,
  created_at TEXT NOT NULL,
  completed_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_jq_status ON job_queue(status);
CREATE INDEX IF NOT EXISTS idx_jq_type ON job_queue(job_type);
)sql";

inline constexpr const char* kVersion2 = R"sql(
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  color TEXT NOT NULL DEFAULT '#6366f1',
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS project_records (
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  record_id TEXT NOT NULL REFERENCES records(id) ON DELETE CASCADE,
  assigned_by TEXT NOT NULL DEFAULT 'user',
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_pr_project ON project_records(project_id);
CREATE INDEX IF NOT EXISTS idx_pr_record ON project_records(record_id);

CREATE TABLE IF NOT EXISTS notifications (
  id TEXT PRIMARY KEY,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT,
  object_type TEXT,
  object_id TEXT,
  status TEXT NOT NULL DEFAULT 'unread',
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_notif_status ON notifications(status);
)sql";

// The keyword search's index of candidates: every three-character piece of
// each record's title, summary, content and tags text, case folded, without
// positions (the records' own LIKE tests decide; the index only narrows).
// It holds no copy of the text: its rows are the records' rowids.
inline constexpr const char* kSearchIndexTable = R"sql(
CREATE VIRTUAL TABLE IF NOT EXISTS records_search USING fts5(
  title, summary, content, tags,
  content='records', content_rowid='rowid', tokenize='trigram', detail='none', columnsize=0
);
)sql";

// The triggers of a whole index keep it in step with every write to
// `records`, by any connection, inside that write's own transaction.
inline constexpr const char* kSearchIndexTriggers = R"sql(
CREATE TRIGGER IF NOT EXISTS records_search_insert AFTER INSERT ON records BEGIN
  INSERT INTO records_search (rowid, title, summary, content, tags)
  VALUES (new.rowid, new.title, new.summary, new.content, new.tags);
END;

CREATE TRIGGER IF NOT EXISTS records_search_delete AFTER DELETE ON records BEGIN
  INSERT INTO records_search (records_search, rowid, title, summary, content, tags)
  VALUES ('delete', old.rowid, old.title, old.summary, old.content, old.tags);
END;

CREATE TRIGGER IF NOT EXISTS records_search_update AFTER UPDATE ON records
WHEN old.rowid IS NOT new.rowid OR old.title IS NOT new.title OR old.summary IS NOT new.summary
  OR old.content IS NOT new.content OR old.tags IS NOT new.tags
BEGIN
  INSERT INTO records_search (records_search, rowid, title, summary, content, tags)
  VALUES ('delete', old.rowid, old.title, old.summary, old.content, old.tags);
  INSERT INTO records_search (rowid, title, summary, content, tags)
  VALUES (new.rowid, new.title, new.summary, new.content, new.tags);
END;
)sql";

// While the index of a store written before it is built, it holds exactly
// the records whose rowid is at most `indexed_through` (none while NULL),
// and these triggers keep that so, whichever connection writes; the build
// moves the bound up a piece at a time. The whole index's triggers replace
// them, and the table goes, in the transaction that finds no record left.
inline constexpr const char* kSearchIndexBuild = R"sql(
CREATE TABLE records_search_build (indexed_through INTEGER);
INSERT INTO records_search_build (indexed_through) VALUES (NULL);

CREATE TRIGGER records_search_insert AFTER INSERT ON records
WHEN new.rowid <= (SELECT indexed_through FROM records_search_build)
BEGIN
  INSERT INTO records_search (rowid, title, summary, content, tags)
  VALUES (new.rowid, new.title, new.summary, new.content, new.tags);
END;

CREATE TRIGGER records_search_delete AFTER DELETE ON records
WHEN old.rowid <= (SELECT indexed_through FROM records_search_build)
BEGIN
  INSERT INTO records_search (records_search, rowid, title, summary, content, tags)
  VALUES ('delete', old.rowid, old.title, old.summary, old.content, old.tags);
END;

CREATE TRIGGER records_search_update AFTER UPDATE ON records
WHEN old.rowid IS NOT new.rowid OR old.title IS NOT new.title OR old.summary IS NOT new.summary
  OR old.content IS NOT new.content OR old.tags IS NOT new.tags
BEGIN
  INSERT INTO records_search (records_search, rowid, title, summary, content, tags)
  SELECT 'delete', old.rowid, old.title, old.summary, old.content, old.tags
  WHERE old.rowid <= (SELECT indexed_through FROM records_search_build);
  INSERT INTO records_search (rowid, title, summary, content, tags)
  SELECT new.rowid, new.title, new.summary, new.content, new.tags
  WHERE new.rowid <= (SELECT indexed_through FROM records_search_build);
END;
)sql";

inline constexpr const char* kSearchIndexBuildEnd = R"sql(
DROP TRIGGER records_search_insert;
DROP TRIGGER records_search_delete;
DROP TRIGGER records_search_update;
DROP TABLE records_search_build;
)sql";

}  // namespace velmarin::db::schema
