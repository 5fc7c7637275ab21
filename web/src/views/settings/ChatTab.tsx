import { Check, Loader2, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useChatStore } from '../../lib/chat-store';
import { useTimeouts } from '../../lib/use-timeouts';
import { Card } from './Card';
import { texts } from './texts';

const deletedShownMs = 2000;

export function ChatTab() {
  const count = useChatStore((state) => state.threads.length);
  const [deleting, setDeleting] = useState(false);
  const [deleted, setDeleted] = useState(false);
  const later = useTimeouts();

  const deleteAll = async () => {
    setDeleting(true);
    await useChatStore.getState().deleteAllThreads();
    setDeleting(false);
    setDeleted(true);
    later(() => setDeleted(false), deletedShownMs);
  };

  return (
    <>
      <Card title={texts.chatHistory} line={texts.chatHistoryLine}>
        <div className="flex items-center justify-between gap-3">
          <span className="text-sm" data-testid="conversation-count">
            {texts.conversations(count)}
          </span>
          <button
            type="button"
            disabled={deleting || count === 0}
            onClick={() => void deleteAll()}
            className="flex items-center gap-1.5 rounded-lg bg-destructive px-3 py-1.5 text-sm font-medium text-destructive-foreground hover:bg-destructive/90 disabled:opacity-50"
          >
            {deleting ? <Loader2 className="h-4 w-4 animate-spin" /> : deleted ? <Check className="h-4 w-4" /> : <Trash2 className="h-4 w-4" />}
            {deleted ? texts.deleted : texts.deleteAllChats}
          </button>
        </div>
      </Card>
      <Card title={texts.retention}>
        <div className="flex items-center justify-between gap-3">
          <div className="flex flex-col gap-0.5">
            <span className="text-sm font-medium">{texts.rollingWindow}</span>
            <span className="text-xs text-muted-foreground">{texts.olderRemoved}</span>
          </div>
          <span className="rounded-full border border-border px-2.5 py-0.5 text-xs font-medium">{texts.active}</span>
        </div>
      </Card>
    </>
  );
}
