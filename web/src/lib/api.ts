// One small function per back-end command, sending exactly the argument
// keys the command reads; every page reaches the back end through here.
import * as ipc from '../ipc';
import type {
  AppConfig,
  AskAiResponse,
  AskAiStreamResult,
  ChatMessage,
  ChatThread,
  CreateProjectParams,
  CreateRecordParams,
  DashboardStats,
  Entity,
  FullBoardData,
  GetRecordsParams,
  GraphData,
  JobCounts,
  JobQueueItem,
  MemoryRecord,
  Notification,
  Project,
  RawItem,
  RawItemCounts,
  RecordLink,
  SaveBoardParams,
  ShareEmailFields,
  ShareLinkFields,
  TodayBriefing,
  UpdateInfo,
  UpdateRecordParams,
} from './types';

const { invoke } = ipc;

// records
export const getRecords = (params: GetRecordsParams = {}) =>
  invoke<MemoryRecord[]>('get_records', {
    params: { limit: params.limit ?? 50, offset: params.offset ?? 0, type_filter: params.type_filter ?? null },
  });
export const getRecord = (id: string) => invoke<MemoryRecord>('get_record', { id });
export const createRecord = (params: CreateRecordParams) => invoke<string>('create_record', { params });
export const updateRecord = (params: UpdateRecordParams) => invoke<null>('update_record', { params });
export const deleteRecord = (id: string) => invoke<null>('delete_record', { id });
export const searchRecords = (query: string) => invoke<MemoryRecord[]>('search_records', { query });
export const getRecordEntities = (recordId: string) => invoke<Entity[]>('get_record_entities', { recordId });
export const getRecordLinks = (recordId: string) =>
  invoke<[RecordLink, MemoryRecord][]>('get_record_links', { recordId });
export const getGraphData = () => invoke<GraphData>('get_graph_data');

// board
export const getBoard = () => invoke<FullBoardData>('get_board');
export const saveBoard = (params: SaveBoardParams) => invoke<null>('save_board', { params });

// chat
export const getChatThreads = () => invoke<ChatThread[]>('get_chat_threads');
export const createChatThread = (title: string) => invoke<ChatThread>('create_chat_thread', { title });
export const getChatMessages = (threadId: string) => invoke<ChatMessage[]>('get_chat_messages', { threadId });
export const sendChatMessage = (threadId: string, content: string) =>
  invoke<AskAiResponse>('send_chat_message', { threadId, content });
export const askAiStream = (question: string, threadId: string | null = null) =>
  invoke<AskAiStreamResult>('ask_ai_stream', { question, threadId });
export const deleteChatThread = (id: string) => invoke<null>('delete_chat_thread', { id });
// Used by the Ask window only (one question, no thread).
export const askAi = (question: string) => invoke<AskAiResponse>('ask_ai', { question });

// dashboard, inbox, notifications, jobs
export const getDashboardStats = () => invoke<DashboardStats>('get_dashboard_stats');
export const getTodayBriefing = () => invoke<TodayBriefing>('get_today_briefing');
export const getRawItems = (limit?: number, statusFilter: string | null = null) =>
  invoke<RawItem[]>('get_raw_items', limit === undefined ? { statusFilter } : { limit, statusFilter });
export const getRawItemsCount = () => invoke<RawItemCounts>('get_raw_items_count');
export const updateRawItemStatus = (id: string, status: string) =>
  invoke<null>('update_raw_item_status', { id, status });
export const getNotifications = (status: string, limit: number) =>
  invoke<Notification[]>('get_notifications', { status, limit });
export const markNotificationDone = (id: string) => invoke<null>('mark_notification_done', { id });
export const getRecentJobs = (limit: number, offset = 0) => invoke<JobQueueItem[]>('get_recent_jobs', { limit, offset });
export const getJobCounts = () => invoke<JobCounts>('get_job_counts');

// jobs in bulk
export const runTriageOnItem = (rawItemId: string) => invoke<unknown>('run_triage_on_item', { rawItemId });
export const runTriageAllPending = () => invoke<unknown>('run_triage_all_pending');
export const runManualRelink = () => invoke<unknown>('run_manual_relink');
export const runRebuildEmbeddings = () => invoke<unknown>('run_rebuild_embeddings');

// capture and permissions
export const captureText = (text: string, source: string, metadata?: string) =>
  invoke<string>('capture_text', metadata === undefined ? { text, source } : { text, source, metadata });
export const checkScreenPermission = () => invoke<boolean>('check_screen_permission');
export const checkMicPermission = () => invoke<boolean>('check_mic_permission');
export const openPrivacySettings = (setting: string) => invoke<null>('open_privacy_settings', { setting });

// projects
export const getProjects = () => invoke<Project[]>('get_projects');
export const getProject = (id: string) => invoke<Project>('get_project', { id });
export const createProject = (params: CreateProjectParams) => invoke<string>('create_project', { params });
export const deleteProject = (id: string) => invoke<null>('delete_project', { id });
export const getProjectRecords = (projectId: string) => invoke<MemoryRecord[]>('get_project_records', { projectId });
export const getRecordProject = (recordId: string) => invoke<Project | null>('get_record_project', { recordId });
export const addRecordToProject = (projectId: string, recordId: string) =>
  invoke<null>('add_record_to_project', { projectId, recordId });
export const removeRecordFromProject = (projectId: string, recordId: string) =>
  invoke<null>('remove_record_from_project', { projectId, recordId });

// configuration
export const getConfig = () => invoke<AppConfig>('get_config');
export const saveConfig = (config: AppConfig) => invoke<null>('save_config', { config });
export const getConfigValue = (key: string) => invoke<string | null>('get_config_value', { key });
export const setConfigValue = (key: string, value: string) => invoke<null>('set_config_value', { key, value });

// account
export const connectToken = (token: string) => invoke<unknown>('connect_token', { token });

// updates
export const getUpdateInfo = () => invoke<UpdateInfo>('get_update_info');
export const installUpdate = () => invoke<string>('install_update');

// the shell
export const openUrl = (url: string) => ipc.openUrl(url);
export const openLoginPage = () => ipc.openLoginPage();

// The three writes go out together; signing out is done when all are.
export async function signOut(): Promise<void> {
  await Promise.all(['auth_token', 'user_email', 'user_name'].map((key) => setConfigValue(key, '')));
}

// The desktop makes the share calls to the service, so the page's content
// policy never has to reach a user-configured address.
export async function createShareLink(fields: ShareLinkFields): Promise<{ shareUrl: string }> {
  const answer = await ipc.shareCreate({ ...fields });
  const shareUrl = typeof answer === 'object' && answer !== null ? (answer as { shareUrl?: unknown }).shareUrl : undefined;
  if (typeof shareUrl !== 'string') throw new Error('Failed to create share link');
  return { ...(answer as object), shareUrl };
}

export const sendShareEmail = (fields: ShareEmailFields) => ipc.shareEmail({ ...fields });
