import * as Dialog from '@radix-ui/react-dialog';
import { FolderKanban, Loader2, Sparkles, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';
import { errorText } from '../../lib/error-text';
import { quickSaveSource } from '../../lib/capture-sources';
import { hasShortcutModifier } from '../../lib/platform';
import { FailureNote } from '../../components/FailureNote';
import { texts } from './texts';

const focusDelay = 50;
const successShown = 1_200;

// Command/Control+K (the key "k" only) toggles the dialog anywhere in the
// main window; closing this way keeps the project for the next opening.
export function useQuickSaveShortcut(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'k' || !hasShortcutModifier(event)) return;
      event.preventDefault();
      const { commandOpen, setCommandOpen } = useAppStore.getState();
      setCommandOpen(!commandOpen);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

// Mounted afresh at each opening: empty text, no success state, and the
// text area focused a moment later.
function QuickSaveForm() {
  const projectId = useAppStore((state) => state.captureProjectId);
  const projectName = useAppStore((state) => state.captureProjectName);
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const textArea = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => textArea.current?.focus(), focusDelay);
    return () => clearTimeout(timer);
  }, []);

  useEffect(() => {
    if (!saved) return undefined;
    const timer = setTimeout(() => {
      const store = useAppStore.getState();
      store.setCommandOpen(false);
      store.setCaptureProject(null);
    }, successShown);
    return () => clearTimeout(timer);
  }, [saved]);

  const capture = async () => {
    const trimmed = text.trim();
    if (trimmed === '' || saving) return;
    setSaving(true);
    setFailure(null);
    try {
      const metadata = projectId !== null ? JSON.stringify({ project_id: projectId }) : undefined;
      await api.captureText(trimmed, quickSaveSource, metadata);
      setSaved(true);
      setText('');
    } catch (error) {
      // The dialog stays open with its text, and says why.
      setFailure(errorText(error));
    } finally {
      setSaving(false);
    }
  };

  const withProject = projectId !== null;
  if (saved) {
    return (
      <div className="flex flex-col items-center gap-3 px-6 py-10 text-center">
        <Sparkles className="h-8 w-8 text-primary" />
        <Dialog.Title className="text-sm font-medium">
          {withProject ? texts.capturedInto(projectName ?? '') : texts.captured}
        </Dialog.Title>
      </div>
    );
  }
  return (
    <>
      <div className="flex items-center justify-between border-b px-4 py-3">
        <Dialog.Title className="flex items-center gap-2 text-sm font-semibold">
          <Sparkles className="h-4 w-4 text-primary" />
          {withProject ? texts.newMemory : texts.quickCapture}
        </Dialog.Title>
        <Dialog.Close aria-label={texts.close} className="rounded p-1 text-muted-foreground hover:bg-muted">
          <X className="h-4 w-4" />
        </Dialog.Close>
      </div>
      <div className="p-4">
        <textarea
          ref={textArea}
          aria-label={texts.captureLabel}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && hasShortcutModifier(event)) {
              event.preventDefault();
              void capture();
            }
          }}
          placeholder={texts.capturePlaceholder}
          className="min-h-[100px] w-full resize-none rounded-md border bg-background p-3 text-sm outline-none focus:ring-2 focus:ring-ring/40"
        />
        {failure !== null && <FailureNote lead={texts.captureFailed} reason={failure} />}
      </div>
      <div className="flex items-center justify-between gap-3 border-t px-4 py-3">
        <div className="flex min-w-0 items-center gap-2">
          {withProject && (
            <span className="flex min-w-0 items-center gap-1.5 rounded-full bg-accent px-2.5 py-1 text-xs text-accent-foreground">
              <FolderKanban className="h-3.5 w-3.5 shrink-0" />
              <span className="truncate">{projectName}</span>
            </span>
          )}
          <span className="truncate text-xs text-muted-foreground">{texts.aiWillExtract}</span>
        </div>
        <button
          type="button"
          disabled={text.trim() === '' || saving}
          onClick={() => void capture()}
          className="brand-gradient flex h-8 shrink-0 items-center gap-1.5 rounded-md px-3 text-sm font-medium text-white disabled:opacity-50"
        >
          {saving ? <Loader2 className="h-4 w-4 animate-spin" /> : <Sparkles className="h-4 w-4" />}
          {texts.capture}
        </button>
      </div>
    </>
  );
}

export function QuickSaveDialog() {
  const open = useAppStore((state) => state.commandOpen);
  // Opened from anywhere (a button, a page's field, the shortcut): closing
  // gives the focus back to what had it, or it would fall to the page's body.
  const returnTo = useRef<Element | null>(null);
  useLayoutEffect(() => {
    if (open) returnTo.current = document.activeElement;
  }, [open]);
  // The close button, the layer and Escape forget the project.
  const close = () => {
    const store = useAppStore.getState();
    store.setCommandOpen(false);
    store.setCaptureProject(null);
  };
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40 backdrop-blur-sm" />
        <Dialog.Content
          aria-describedby={undefined}
          onOpenAutoFocus={(event) => event.preventDefault()}
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            const target = returnTo.current;
            if (target instanceof HTMLElement && target.isConnected) target.focus();
          }}
          className="fixed top-[20%] left-1/2 z-50 w-[calc(100%-2rem)] max-w-lg -translate-x-1/2 rounded-xl border bg-card text-card-foreground shadow-2xl"
        >
          <QuickSaveForm />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
