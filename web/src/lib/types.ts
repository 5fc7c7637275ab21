// The back end's records as the commands answer them. Optional values come
// as null, never left out; `tags` and `meta` are JSON held in text.

export interface MemoryRecord {
  id: string;
  type: string;
  title: string;
  summary: string | null;
  content: string | null;
  confidence: number | null;
  tags: string | null;
  source: string | null;
  meta: string | null;
  created_by: string;
  created_at: string;
  updated_at: string;
}

export interface Entity {
  id: string;
  kind: string;
  name: string;
  normalized: string;
  mention_count: number;
  created_at: string;
}

export interface RecordLink {
  id: string;
  from_record_id: string;
  to_record_id: string;
  kind: string;
  weight: number | null;
  explanation: string | null;
  created_at: string;
}

export interface GraphNode {
  id: string;
  record_type: string;
  title: string;
  summary: string | null;
  tags: string | null;
  created_at: string;
}

export interface GraphEdge {
  id: string;
  source: string;
  target: string;
  kind: string;
  weight: number | null;
  explanation: string | null;
}

export interface GraphData {
  nodes: GraphNode[];
  edges: GraphEdge[];
}

export interface BoardData {
  id: string;
  name: string;
  description: string | null;
  state: string | null;
  created_at: string;
  updated_at: string;
}

export interface BoardNode {
  id: string;
  board_id: string;
  node_type: string;
  record_id: string | null;
  content: string | null;
  x: number;
  y: number;
  width: number | null;
  height: number | null;
  color: string | null;
  data: string | null;
  style: string | null;
}

export interface BoardEdge {
  id: string;
  board_id: string;
  from_node_id: string;
  to_node_id: string;
  kind: string;
  label: string | null;
  style: string | null;
  data: string | null;
}

export interface FullBoardData {
  board: BoardData;
  nodes: BoardNode[];
  edges: BoardEdge[];
}

export interface ChatThread {
  id: string;
  title: string;
  context: string | null;
  created_at: string;
  updated_at: string;
}

export interface ChatMessage {
  id: string;
  thread_id: string;
  role: string;
  content: string;
  metadata: string | null;
  created_at: string;
}

export interface AskAiSource {
  record_id: string;
  title: string;
}

export interface AskAiResponse {
  thread_id: string;
  message_id: string;
  content: string;
  sources: AskAiSource[];
}

export interface AskAiStreamResult {
  thread_id: string;
  message_id: string;
}

export interface DashboardStats {
  total_records: number;
  total_decisions: number;
  total_meetings: number;
  total_insights: number;
  total_ideas: number;
  total_entities: number;
  total_links: number;
  records_today: number;
  records_this_week: number;
  daily_activity: { date: string; count: number }[];
  type_counts: { record_type: string; count: number }[];
  top_tags: { tag: string; count: number }[];
}

export interface TodayBriefing {
  decisions: MemoryRecord[];
  tasks: MemoryRecord[];
  transcripts: MemoryRecord[];
  meetings: MemoryRecord[];
  insights: MemoryRecord[];
  other: MemoryRecord[];
  pending_notifications: number;
  total_recent: number;
}

export interface RawItem {
  id: string;
  content: string;
  content_type: string | null;
  source_type: string;
  metadata: string | null;
  status: string;
  triage_result: string | null;
  created_at: string;
}

export interface RawItemCounts {
  total: number;
  pending: number;
  triaged: number;
  ignored: number;
}

export interface Notification {
  id: string;
  type: string;
  title: string;
  body: string | null;
  object_type: string | null;
  object_id: string | null;
  status: string;
  created_at: string;
}

export interface JobQueueItem {
  id: string;
  job_type: string;
  payload: string;
  status: string;
  attempts: number;
  max_attempts: number;
  last_error: string | null;
  created_at: string;
}

// all, pending or running, completed, failed or parked: read by position.
export type JobCounts = [number, number, number, number];

export interface Project {
  id: string;
  name: string;
  description: string | null;
  color: string;
  is_default: boolean;
  record_count: number;
  created_at: string;
  updated_at: string;
}

export interface AppConfig {
  ai_provider: string;
  groq_api_key: string;
  ollama_url: string;
  ollama_model: string;
  theme: string;
}

export interface UpdateInfo {
  available: boolean;
  version: string | null;
  notes: string | null;
}

export interface GetRecordsParams {
  limit?: number;
  offset?: number;
  type_filter?: string | null;
}

export interface CreateRecordParams {
  record_type?: string;
  title: string;
  summary?: string;
  content?: string;
  tags?: string;
  source?: string;
}

export interface UpdateRecordParams {
  id: string;
  title?: string;
  summary?: string;
  content?: string;
  tags?: string;
}

export interface CreateProjectParams {
  name: string;
  description?: string;
  color?: string;
}

export interface SaveBoardParams {
  board_id: string;
  nodes: string;
  edges: string;
}

// What a share link carries (the meeting-result window and memory pages).
export interface ShareLinkFields {
  title: string;
  summary?: string;
  content?: string;
  record_type?: string;
  tags?: string[];
  meta?: Record<string, unknown>;
  entities?: { kind: string; name: string }[];
}

export interface ShareEmailFields {
  to: string;
  title: string;
  summary?: string;
  shareUrl: string;
}
