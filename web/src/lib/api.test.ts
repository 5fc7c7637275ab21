// Each wrapper sends its command with exactly the argument keys and
// defaults the back end reads.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const sent: [string, unknown][] = [];
vi.mock('../ipc', () => ({
  invoke: (command: string, args: unknown = {}) => {
    sent.push([command, args]);
    return Promise.resolve(null);
  },
  openUrl: vi.fn(),
  openLoginPage: vi.fn(),
  shareCreate: vi.fn(),
  shareEmail: vi.fn(),
}));

const api = await import('./api');

beforeEach(() => {
  sent.length = 0;
});

describe('api', () => {
  it.each([
    ['getRecords()', () => api.getRecords(), 'get_records', { params: { limit: 50, offset: 0, type_filter: null } }],
    [
      'getRecords(20, 40, "idea")',
      () => api.getRecords({ limit: 20, offset: 40, type_filter: 'idea' }),
      'get_records',
      { params: { limit: 20, offset: 40, type_filter: 'idea' } },
    ],
    ['getRecordEntities', () => api.getRecordEntities('r'), 'get_record_entities', { recordId: 'r' }],
    ['getRecordLinks', () => api.getRecordLinks('r'), 'get_record_links', { recordId: 'r' }],
    ['getChatMessages', () => api.getChatMessages('t'), 'get_chat_messages', { threadId: 't' }],
    ['sendChatMessage', () => api.sendChatMessage('t', 'hi'), 'send_chat_message', { threadId: 't', content: 'hi' }],
    ['askAiStream()', () => api.askAiStream('q'), 'ask_ai_stream', { question: 'q', threadId: null }],
    ['askAiStream(t)', () => api.askAiStream('q', 't'), 'ask_ai_stream', { question: 'q', threadId: 't' }],
    ['getRawItems()', () => api.getRawItems(), 'get_raw_items', { statusFilter: null }],
    ['getRawItems(5, "pending")', () => api.getRawItems(5, 'pending'), 'get_raw_items', { limit: 5, statusFilter: 'pending' }],
    ['getNotifications', () => api.getNotifications('unread', 50), 'get_notifications', { status: 'unread', limit: 50 }],
    ['getRecentJobs(50)', () => api.getRecentJobs(50), 'get_recent_jobs', { limit: 50, offset: 0 }],
    ['runTriageOnItem', () => api.runTriageOnItem('i'), 'run_triage_on_item', { rawItemId: 'i' }],
    ['captureText', () => api.captureText('x', 'quick_capture'), 'capture_text', { text: 'x', source: 'quick_capture' }],
    [
      'captureText with metadata',
      () => api.captureText('x', 'quick_capture', '{"project_id":"p"}'),
      'capture_text',
      { text: 'x', source: 'quick_capture', metadata: '{"project_id":"p"}' },
    ],
    ['getProjectRecords', () => api.getProjectRecords('p'), 'get_project_records', { projectId: 'p' }],
    ['getRecordProject', () => api.getRecordProject('r'), 'get_record_project', { recordId: 'r' }],
    [
      'addRecordToProject',
      () => api.addRecordToProject('p', 'r'),
      'add_record_to_project',
      { projectId: 'p', recordId: 'r' },
    ],
    ['setConfigValue', () => api.setConfigValue('k', 'v'), 'set_config_value', { key: 'k', value: 'v' }],
    ['connectToken', () => api.connectToken('vlm_x'), 'connect_token', { token: 'vlm_x' }],
    ['openPrivacySettings', () => api.openPrivacySettings('screen'), 'open_privacy_settings', { setting: 'screen' }],
  ])('%s', async (_name, call, command, args) => {
    await call();
    expect(sent).toEqual([[command, args]]);
  });

  it('signOut issues its three writes together', async () => {
    const signedOut = api.signOut();
    expect(sent).toEqual([
      ['set_config_value', { key: 'auth_token', value: '' }],
      ['set_config_value', { key: 'user_email', value: '' }],
      ['set_config_value', { key: 'user_name', value: '' }],
    ]);
    await signedOut;
  });
});
