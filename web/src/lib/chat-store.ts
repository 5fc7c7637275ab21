// chat-store: the chat threads and the open thread's messages, shared by
// the chat page, the sidebar's history and the settings page.
import { create } from 'zustand';
import * as api from './api';
import { LatestRequest } from './latest';
import type { ChatMessage, ChatThread } from './types';

export interface ChatState {
  threads: ChatThread[];
  activeThreadId: string | null;
  messages: ChatMessage[];
  loading: boolean;

  loadThreads: () => Promise<void>;
  setActiveThread: (threadId: string) => Promise<void>;
  deleteThread: (threadId: string) => Promise<void>;
  // "New chat": no open thread, no messages.
  clearActiveThread: () => void;
}

const noOpenThread = (): Pick<ChatState, 'activeThreadId' | 'messages'> => ({ activeThreadId: null, messages: [] });

// Only the latest opened thread's messages may land.
const messagesRequest = new LatestRequest();

export const useChatStore = create<ChatState>()((set, get) => ({
  threads: [],
  loading: true,
  ...noOpenThread(),

  async loadThreads() {
    try {
      set({ threads: await api.getChatThreads(), loading: false });
    } catch (error) {
      console.error('[chat-store] Failed to load threads:', error);
      set({ loading: false });
    }
  },

  async setActiveThread(threadId) {
    set({ activeThreadId: threadId });
    const isLatest = messagesRequest.begin();
    try {
      const messages = await api.getChatMessages(threadId);
      if (isLatest()) set({ messages });
    } catch (error) {
      console.error('[chat-store] Failed to load messages:', error);
      if (isLatest()) set({ messages: [] });
    }
  },

  async deleteThread(threadId) {
    try {
      await api.deleteChatThread(threadId);
    } catch (error) {
      console.error('[chat-store] Failed to delete thread:', error);
    }
    set({ threads: get().threads.filter((thread) => thread.id !== threadId) });
    if (get().activeThreadId === threadId) set(noOpenThread());
  },

  clearActiveThread() {
    messagesRequest.begin();
    set(noOpenThread());
  },
}));
