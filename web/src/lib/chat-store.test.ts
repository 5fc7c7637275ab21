// The chat store's question flow against a scripted back end: what it
// sends, in which order, and what each answer leaves on the page.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StreamChunk } from './chat-store';
import type { ChatMessage, ChatThread } from './types';

type Handler = (payload: StreamChunk) => void;
const handlers = new Set<Handler>();
const calls: string[] = [];
let askAnswer: () => Promise<unknown>;
let createAnswer: (title: string) => Promise<ChatThread>;
let deleteAnswer: (id: string) => Promise<null>;
let messagesAnswer: (threadId: string) => Promise<ChatMessage[]>;

vi.mock('../ipc', () => ({
  listen: (event: string, handler: Handler) => {
    calls.push(`listen ${event}`);
    handlers.add(handler);
    return () => {
      calls.push(`unlisten ${event}`);
      handlers.delete(handler);
    };
  },
}));
vi.mock('./api', () => ({
  createChatThread: (title: string) => {
    calls.push(`create_chat_thread ${title}`);
    return createAnswer(title);
  },
  askAiStream: (question: string, threadId: string) => {
    calls.push(`ask_ai_stream ${question} ${threadId}`);
    return askAnswer();
  },
  deleteChatThread: (id: string) => {
    calls.push(`delete_chat_thread ${id}`);
    return deleteAnswer(id);
  },
  getChatMessages: (threadId: string) => messagesAnswer(threadId),
}));

const { useChatStore, initialChatState } = await import('./chat-store');

const thread = (id: string, title = id): ChatThread => ({
  id,
  title,
  context: null,
  created_at: '2026-01-01T00:00:00Z',
  updated_at: '2026-01-01T00:00:00Z',
});
const emit = (chunk: StreamChunk) => [...handlers].forEach((handler) => handler(chunk));
const state = () => useChatStore.getState();
const contents = () => state().messages.map((message) => `${message.role}: ${message.content}`);

// A question whose answer the test plays chunk by chunk, then settles.
function deferredAsk() {
  let settle: { resolve: (value: unknown) => void; reject: (error: Error) => void } | undefined;
  askAnswer = () => new Promise((resolve, reject) => (settle = { resolve, reject }));
  return {
    resolve: () => settle?.resolve({ thread_id: 't1', message_id: 'm' }),
    reject: (text: string) => settle?.reject(new Error(text)),
  };
}

beforeEach(() => {
  calls.length = 0;
  handlers.clear();
  useChatStore.setState({ ...initialChatState, threads: [thread('t0')], loading: false });
  createAnswer = (title) => Promise.resolve(thread('t1', title));
  deleteAnswer = () => Promise.resolve(null);
  messagesAnswer = () => Promise.resolve([]);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('asking', () => {
  it('creates a thread titled by the question and listens before asking', async () => {
    const ask = deferredAsk();
    const question = 'q'.repeat(60);
    const sent = state().sendMessage(question);
    await flush();
    expect(calls).toEqual([`create_chat_thread ${'q'.repeat(47)}...`, 'listen ai_stream_chunk', `ask_ai_stream ${question} t1`]);
    expect(state()).toMatchObject({ activeThreadId: 't1', isStreaming: true, isThinking: true, lastUserQuery: question });
    expect(state().threads.map((t) => t.id)).toEqual(['t1', 't0']);
    expect(contents()).toEqual([`user: ${question}`]);

    emit({ thread_id: 'other', content: 'not mine', done: false });
    expect(state().streamingContent).toBe('');
    emit({ thread_id: 't1', content: 'We chose ', done: false });
    expect(state()).toMatchObject({ streamingContent: 'We chose ', isThinking: false, isStreaming: true });
    const sources = [
      { record_id: 'r1', title: 'Storage decision SQLite' },
      { record_id: 'r2', title: 'Lunch menu' },
    ];
    emit({ thread_id: 't1', content: 'SQLite as our storage decision.', done: true, sources });
    expect(calls.at(-1)).toBe('unlisten ai_stream_chunk');
    ask.resolve();
    await sent;

    expect(state()).toMatchObject({ isStreaming: false, isThinking: false, streamingContent: '', lastResponseMissing: false });
    expect(contents()).toEqual([`user: ${question}`, 'assistant: We chose SQLite as our storage decision.']);
    const answer = state().messages[1];
    expect(answer?.metadata).toBe(JSON.stringify({ sources }));
    expect(state().sourcesMap[answer?.id ?? '']).toEqual([sources[0]]);
    expect(state().followUpSuggestions).toEqual([
      'What else relates to "Storage decision SQLite"?',
      'What led to this decision?',
      'Show me a timeline of this',
    ]);
  });

  it('shows a reply that comes whole in the last chunk, and a missing answer without sources or follow-ups', async () => {
    useChatStore.setState({ activeThreadId: 't1' });
    const ask = deferredAsk();
    const sent = state().sendMessage('where is it?');
    await flush();
    emit({ thread_id: 't1', content: "I don't have any memories about it.", done: true, sources: [{ record_id: 'r', title: 'memories about' }] });
    ask.resolve();
    await sent;
    expect(calls[0]).toBe('listen ai_stream_chunk');
    expect(contents()).toEqual(['user: where is it?', "assistant: I don't have any memories about it."]);
    expect(state()).toMatchObject({ lastResponseMissing: true, followUpSuggestions: [], sourcesMap: {} });
  });

  it('finishes from the text received when no last chunk follows the answer', async () => {
    vi.useFakeTimers();
    useChatStore.setState({ activeThreadId: 't1' });
    const ask = deferredAsk();
    const sent = state().sendMessage('hi');
    await vi.advanceTimersByTimeAsync(0);
    emit({ thread_id: 't1', content: 'Partial answer', done: false });
    ask.resolve();
    await sent;
    await vi.advanceTimersByTimeAsync(999);
    expect(state().isStreaming).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(state().isStreaming).toBe(false);
    expect(contents()).toEqual(['user: hi', 'assistant: Partial answer']);
    expect(handlers.size).toBe(0);
  });

  it('takes a last chunk that comes shortly after the answer', async () => {
    vi.useFakeTimers();
    useChatStore.setState({ activeThreadId: 't1' });
    const ask = deferredAsk();
    const sent = state().sendMessage('hi');
    await vi.advanceTimersByTimeAsync(0);
    ask.resolve();
    await sent;
    await vi.advanceTimersByTimeAsync(500);
    emit({ thread_id: 't1', content: 'Late but whole', done: true, sources: [] });
    await vi.advanceTimersByTimeAsync(1000);
    expect(contents()).toEqual(['user: hi', 'assistant: Late but whole']);
  });

  it('shows the failure as the answer', async () => {
    useChatStore.setState({ activeThreadId: 't1' });
    const ask = deferredAsk();
    const sent = state().sendMessage('hi');
    await flush();
    ask.reject('Thread not found');
    await sent;
    expect(contents()).toEqual(['user: hi', 'assistant: Something went wrong: Thread not found']);
    expect(state().isStreaming).toBe(false);
    expect(handlers.size).toBe(0);
    expect(console.error).toHaveBeenCalledWith('[chat-store] askAiStream failed:', expect.any(Error));
  });

  it('drops the question when its thread cannot be created', async () => {
    createAnswer = () => Promise.reject(new Error('disk full'));
    await state().sendMessage('hi');
    expect(calls).toEqual(['create_chat_thread hi']);
    expect(state()).toMatchObject({ activeThreadId: null, messages: [], isStreaming: false });
    expect(console.error).toHaveBeenCalledWith('[chat-store] Failed to create thread:', expect.any(Error));
  });

  it('keeps an answer out of another thread opened meanwhile, and still ends streaming', async () => {
    useChatStore.setState({ activeThreadId: 't1' });
    const ask = deferredAsk();
    const sent = state().sendMessage('hi');
    await flush();
    const other: ChatMessage = { id: 'o1', thread_id: 't0', role: 'user', content: 'old', metadata: null, created_at: '' };
    messagesAnswer = () => Promise.resolve([other]);
    await state().setActiveThread('t0');
    emit({ thread_id: 't1', content: 'The decision stands.', done: true, sources: [] });
    ask.resolve();
    await sent;
    expect(contents()).toEqual(['user: old']);
    expect(state()).toMatchObject({ isStreaming: false, followUpSuggestions: [], activeThreadId: 't0' });
  });
});

describe('threads', () => {
  it('rebuilds the sources of a reopened thread and applies only the latest opening', async () => {
    const stored = (id: string, thread_id: string, metadata: string | null): ChatMessage => ({
      id,
      thread_id,
      role: 'assistant',
      content: 'About the sqlite choice.',
      metadata,
      created_at: '',
    });
    const source = { record_id: 'r1', title: 'SQLite choice' };
    let releaseSlow: () => void = () => undefined;
    messagesAnswer = (threadId) =>
      threadId === 'slow'
        ? new Promise((resolve) => (releaseSlow = () => resolve([stored('s', 'slow', null)])))
        : Promise.resolve([stored('a', 'fast', JSON.stringify({ sources: [source] })), stored('b', 'fast', '{bad')]);
    const slow = state().setActiveThread('slow');
    await state().setActiveThread('fast');
    releaseSlow();
    await slow;
    expect(state().messages.map((m) => m.id)).toEqual(['a', 'b']);
    expect(state().sourcesMap).toEqual({ a: [source] });
  });

  it('deletes every thread in turn, logging failures, and empties the page', async () => {
    useChatStore.setState({ threads: [thread('a'), thread('b'), thread('c')], activeThreadId: 'b', lastResponseMissing: true });
    deleteAnswer = (id) => (id === 'b' ? Promise.reject(new Error('locked')) : Promise.resolve(null));
    await state().deleteAllThreads();
    expect(calls).toEqual(['delete_chat_thread a', 'delete_chat_thread b', 'delete_chat_thread c']);
    expect(state()).toMatchObject({ threads: [], activeThreadId: null, messages: [], lastResponseMissing: false });
    expect(console.error).toHaveBeenCalledWith('[chat-store] Failed to delete thread:', 'b', expect.any(Error));
  });

  it('removes a thread from the list even when deleting it failed', async () => {
    deleteAnswer = () => Promise.reject(new Error('locked'));
    useChatStore.setState({ activeThreadId: 't0', messages: [] });
    await state().deleteThread('t0');
    expect(state()).toMatchObject({ threads: [], activeThreadId: null });
  });
});
