// chat-store: the chat threads and the open thread's messages, shared by
// the chat page, the sidebar's history and the settings page.
import { create } from 'zustand';
import { citedSourcesOfStored, filterCitedSources, isMissingAnswer, suggestFollowUps } from '../views/chat/answers';
import { DONE_CHUNK_GRACE_MS, logs, texts, TITLE_KEEP, TITLE_MAX } from '../views/chat/texts';
import { listen } from '../ipc';
import * as api from './api';
import { cutText } from './cut';
import { LatestRequest } from './latest';
import type { AskAiSource, ChatMessage, ChatThread } from './types';

export interface StreamChunk {
  thread_id: string;
  content: string;
  done: boolean;
  sources?: AskAiSource[] | null;
}

export interface ChatState {
  threads: ChatThread[];
  activeThreadId: string | null;
  messages: ChatMessage[];
  isStreaming: boolean;
  isThinking: boolean;
  streamingContent: string;
  loading: boolean;
  // The last load of the threads failed: the sidebar says so rather than "none".
  threadsFailed: boolean;
  sourcesMap: Record<string, AskAiSource[]>;
  followUpSuggestions: string[];
  lastResponseMissing: boolean;
  lastUserQuery: string;
  // The thread whose answer is streaming: the page shows the streamed text
  // only while that thread is open.
  streamingThreadId: string | null;

  loadThreads: () => Promise<void>;
  setActiveThread: (threadId: string) => Promise<void>;
  sendMessage: (text: string) => Promise<void>;
  deleteThread: (threadId: string) => Promise<void>;
  deleteAllThreads: () => Promise<void>;
  // "New chat": no open thread, no messages.
  clearActiveThread: () => void;
}

const noOpenThread = () => ({
  activeThreadId: null,
  messages: [],
  sourcesMap: {},
  followUpSuggestions: [],
  lastResponseMissing: false,
});

const notStreaming = () => ({ isStreaming: false, isThinking: false, streamingContent: '', streamingThreadId: null });

export const initialChatState = {
  threads: [],
  loading: true,
  threadsFailed: false,
  lastUserQuery: '',
  ...noOpenThread(),
  ...notStreaming(),
} satisfies Partial<ChatState>;

// Only the latest opened thread's messages may land.
const messagesRequest = new LatestRequest();

export function localMessage(threadId: string, role: 'user' | 'assistant', content: string, metadata: string | null = null) {
  return {
    id: crypto.randomUUID(),
    thread_id: threadId,
    role,
    content,
    metadata,
    created_at: new Date().toISOString(),
  } satisfies ChatMessage;
}

function sourcesMapOf(messages: readonly ChatMessage[]): Record<string, AskAiSource[]> {
  const map: Record<string, AskAiSource[]> = {};
  for (const message of messages) {
    if (message.role !== 'assistant') continue;
    const cited = citedSourcesOfStored(message.content, message.metadata);
    if (cited.length > 0) map[message.id] = cited;
  }
  return map;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export const useChatStore = create<ChatState>()((set, get) => {
  // Adds a message to the open thread, and nowhere when another is open now.
  const addToThread = (threadId: string, message: ChatMessage): boolean => {
    if (get().activeThreadId !== threadId) return false;
    set({ messages: [...get().messages, message] });
    return true;
  };

  const finishAnswer = (threadId: string, text: string, sources: AskAiSource[]) => {
    if (text !== '') {
      const metadata = sources.length > 0 ? JSON.stringify({ sources }) : null;
      const message = localMessage(threadId, 'assistant', text, metadata);
      if (addToThread(threadId, message)) {
        const missing = isMissingAnswer(text);
        const cited = missing ? [] : filterCitedSources(sources, text);
        set({
          lastResponseMissing: missing,
          followUpSuggestions: missing ? [] : suggestFollowUps(text, cited),
          sourcesMap: cited.length > 0 ? { ...get().sourcesMap, [message.id]: cited } : get().sourcesMap,
        });
      }
    }
    set(notStreaming());
  };

  // Creates a thread titled by the question; null when that failed.
  const newThread = async (text: string): Promise<string | null> => {
    try {
      const thread = await api.createChatThread(cutText(text, TITLE_MAX, TITLE_KEEP));
      messagesRequest.begin();
      set({ threads: [thread, ...get().threads], activeThreadId: thread.id, messages: [] });
      return thread.id;
    } catch (error) {
      console.error(logs.createThread, error);
      return null;
    }
  };

  return {
    ...initialChatState,

    async loadThreads() {
      try {
        set({ threads: await api.getChatThreads(), loading: false, threadsFailed: false });
      } catch (error) {
        console.error(logs.loadThreads, error);
        set({ loading: false, threadsFailed: true });
      }
    },

    async setActiveThread(threadId) {
      set({ activeThreadId: threadId });
      const isLatest = messagesRequest.begin();
      try {
        const messages = await api.getChatMessages(threadId);
        if (!isLatest()) return;
        set({ messages, sourcesMap: sourcesMapOf(messages), followUpSuggestions: [], lastResponseMissing: false });
      } catch (error) {
        console.error(logs.loadMessages, error);
        if (isLatest()) set({ messages: [], sourcesMap: {} });
      }
    },

    async sendMessage(text) {
      const threadId = get().activeThreadId ?? (await newThread(text));
      if (threadId === null) return;
      addToThread(threadId, localMessage(threadId, 'user', text));
      set({
        isStreaming: true,
        isThinking: true,
        streamingContent: '',
        streamingThreadId: threadId,
        followUpSuggestions: [],
        lastResponseMissing: false,
        lastUserQuery: text,
      });

      let received = '';
      let finished = false;
      const finish = (sources: AskAiSource[]) => {
        if (finished) return;
        finished = true;
        unlisten();
        finishAnswer(threadId, received, sources);
      };
      // In place before the question goes out, so no chunk is missed.
      const unlisten = listen<StreamChunk | null>('ai_stream_chunk', (chunk) => {
        if (finished || chunk === null || chunk.thread_id !== threadId) return;
        received += typeof chunk.content === 'string' ? chunk.content : '';
        if (chunk.done) finish(Array.isArray(chunk.sources) ? chunk.sources : []);
        else set({ streamingContent: received, isThinking: false });
      });

      try {
        await api.askAiStream(text, threadId);
        if (!finished) setTimeout(() => finish([]), DONE_CHUNK_GRACE_MS);
      } catch (error) {
        console.error(logs.askFailed, error);
        if (finished) return;
        finished = true;
        unlisten();
        addToThread(threadId, localMessage(threadId, 'assistant', texts.somethingWentWrong + errorText(error)));
        set(notStreaming());
      }
    },

    async deleteThread(threadId) {
      try {
        await api.deleteChatThread(threadId);
      } catch (error) {
        console.error(logs.deleteThread, error);
      }
      set({ threads: get().threads.filter((thread) => thread.id !== threadId) });
      if (get().activeThreadId === threadId) get().clearActiveThread();
    },

    async deleteAllThreads() {
      for (const thread of get().threads) {
        try {
          await api.deleteChatThread(thread.id);
        } catch (error) {
          console.error(logs.deleteThread, thread.id, error);
        }
      }
      set({ threads: [] });
      get().clearActiveThread();
    },

    clearActiveThread() {
      messagesRequest.begin();
      set(noOpenThread());
    },
  };
});
