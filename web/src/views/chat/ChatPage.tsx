// The chat page: the open thread's conversation, or the greeting when there
// is none, with the question input always at the bottom.
import { useCallback, useEffect, useRef, useState } from 'react';
import { CentredSpinner } from '../../components/Spinner';
import * as api from '../../lib/api';
import { useChatStore } from '../../lib/chat-store';
import { useLatestRequest } from '../../lib/latest';
import type { MemoryRecord } from '../../lib/types';
import { ChatInput } from './ChatInput';
import { EmptyView } from './EmptyView';
import { MemoryPanel } from './MemoryPanel';
import { MessageBubble } from './MessageBubble';
import { PromptChip } from './PromptChip';
import { closedSaveForm, SaveMemoryOffer, type SaveFormState } from './SaveMemoryOffer';
import { logs } from './texts';
import { ThinkingIndicator } from './ThinkingIndicator';

function useMemoryPanel() {
  const [record, setRecord] = useState<MemoryRecord | null>(null);
  const [loading, setLoading] = useState(false);
  const latest = useLatestRequest();
  const open = useCallback(
    (recordId: string) => {
      const isLatest = latest.begin();
      setRecord(null);
      setLoading(true);
      api
        .getRecord(recordId)
        .then((found) => isLatest() && setRecord(found))
        .catch((error: unknown) => console.error(logs.loadMemory, error))
        .finally(() => isLatest() && setLoading(false));
    },
    [latest],
  );
  const close = useCallback(() => {
    latest.begin();
    setRecord(null);
    setLoading(false);
  }, [latest]);
  return { record, loading, open, close };
}

function FollowUps({ questions, onAsk }: { questions: readonly string[]; onAsk: (question: string) => void }) {
  return (
    <div className="flex flex-wrap gap-2 pl-11" data-testid="follow-ups">
      {questions.map((question) => (
        <PromptChip key={question} text={question} onAsk={onAsk} />
      ))}
    </div>
  );
}

function Conversation({ onOpenSource }: { onOpenSource: (recordId: string) => void }) {
  const messages = useChatStore((state) => state.messages);
  const sourcesMap = useChatStore((state) => state.sourcesMap);
  const isStreaming = useChatStore((state) => state.isStreaming);
  const isThinking = useChatStore((state) => state.isThinking);
  const streamingContent = useChatStore((state) => state.streamingContent);
  const streamingHere = useChatStore((state) => state.isStreaming && state.streamingThreadId === state.activeThreadId);
  const followUps = useChatStore((state) => state.followUpSuggestions);
  const missing = useChatStore((state) => state.lastResponseMissing);
  const lastQuery = useChatStore((state) => state.lastUserQuery);
  const sendMessage = useChatStore((state) => state.sendMessage);
  const [form, setForm] = useState<SaveFormState>(closedSaveForm);
  const end = useRef<HTMLDivElement>(null);

  // A new question closes the form and forgets what was typed or saved.
  useEffect(
    () =>
      useChatStore.subscribe((state, previous) => {
        if (state.isStreaming && !previous.isStreaming) setForm(closedSaveForm);
      }),
    [],
  );

  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [messages, streamingContent, isThinking, form]);

  const ask = (question: string) => void sendMessage(question);
  return (
    <div className="mx-auto flex w-full max-w-[720px] flex-col gap-5 px-4 py-6">
      {messages.map((message) => (
        <MessageBubble
          key={message.id}
          role={message.role}
          content={message.content}
          sources={sourcesMap[message.id] ?? []}
          onOpenSource={onOpenSource}
        />
      ))}
      {streamingHere && isThinking && streamingContent === '' && <ThinkingIndicator />}
      {streamingHere && streamingContent !== '' && <MessageBubble role="assistant" content={streamingContent} streaming />}
      {!isStreaming && followUps.length > 0 && <FollowUps questions={followUps} onAsk={ask} />}
      {!isStreaming && missing && <SaveMemoryOffer form={form} lastQuery={lastQuery} onChange={setForm} />}
      <div ref={end} />
    </div>
  );
}

export default function ChatPage() {
  const loading = useChatStore((state) => state.loading);
  const isStreaming = useChatStore((state) => state.isStreaming);
  const showConversation = useChatStore(
    (state) => state.messages.length > 0 || (state.isStreaming && state.streamingThreadId === state.activeThreadId),
  );
  const sendMessage = useChatStore((state) => state.sendMessage);
  const panel = useMemoryPanel();

  useEffect(() => {
    void useChatStore.getState().loadThreads();
  }, []);

  if (loading) return <CentredSpinner />;
  const ask = (text: string) => void sendMessage(text);
  return (
    <div className="flex h-full flex-col">
      <div className="min-h-0 flex-1 overflow-y-auto [container:chat/size]">
        {showConversation ? <Conversation onOpenSource={panel.open} /> : <EmptyView disabled={isStreaming} onAsk={ask} />}
      </div>
      <ChatInput disabled={isStreaming} onSend={ask} />
      <MemoryPanel record={panel.record} loading={panel.loading} onClose={panel.close} />
    </div>
  );
}
