// Writes a note straight into the store (no triage): the title is cut
// from the text, and the AI fills in the rest in the background.
import * as Dialog from '@radix-ui/react-dialog';
import { Check, ChevronDown, Loader2, Sparkles, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { FailureNote } from '../../components/FailureNote';
import * as api from '../../lib/api';
import { errorText } from '../../lib/error-text';
import { useDropDown } from '../../lib/keyboard';
import { hasShortcutModifier } from '../../lib/platform';
import { cutText } from '../../lib/cut';
import type { Project } from '../../lib/types';
import { useLoad } from '../../lib/use-load';
import { texts } from './texts';

const doneShown = 1_200;
const titleLength = 80;
const titleKept = 77;

export function newMemoryTitle(trimmed: string): string {
  return cutText(trimmed, titleLength, titleKept);
}

function ProjectPicker({ projects, chosen, onChoose }: { projects: Project[]; chosen: Project | null; onChoose: (project: Project | null) => void }) {
  const { open, setOpen, box } = useDropDown<HTMLDivElement>();
  const choose = (project: Project | null) => {
    onChoose(project);
    setOpen(false);
  };
  return (
    <div ref={box} className="relative">
      <button type="button" className="flex max-w-56 items-center gap-2 rounded-md border px-2 py-1 text-sm" onClick={() => setOpen(!open)}>
        {chosen !== null && <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: chosen.color }} />}
        <span className="truncate">{chosen === null ? texts.noProject : chosen.name}</span>
        <ChevronDown className="h-3 w-3 shrink-0" />
      </button>
      {open && (
        <div role="listbox" className="absolute top-full left-0 z-20 mt-1 max-h-48 w-56 overflow-y-auto rounded-md border bg-popover p-1 text-sm shadow-md">
          <button type="button" role="option" aria-selected={chosen === null} className="w-full rounded px-2 py-1.5 text-left hover:bg-muted" onClick={() => choose(null)}>
            {texts.noProject}
          </button>
          {projects.map((project) => (
            <button key={project.id} type="button" role="option" aria-selected={chosen?.id === project.id} className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-muted" onClick={() => choose(project)}>
              <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: project.color }} />
              <span className="truncate">{project.name}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function NewMemoryForm({ onCaptured, onClose }: { onCaptured: () => void; onClose: () => void }) {
  const [text, setText] = useState('');
  const [project, setProject] = useState<Project | null>(null);
  const projects = useLoad(api.getProjects, [] as Project[]).value;
  const [saving, setSaving] = useState(false);
  const [done, setDone] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    if (!done) return undefined;
    const timer = setTimeout(onCaptured, doneShown);
    return () => clearTimeout(timer);
  }, [done, onCaptured]);

  const trimmed = text.trim();
  const submit = async () => {
    if (trimmed === '' || saving) return;
    setSaving(true);
    setFailure(null);
    try {
      const id = await api.createRecord({ title: newMemoryTitle(trimmed), content: trimmed, record_type: 'note' });
      if (project !== null) await api.addRecordToProject(project.id, id).catch(() => undefined);
      setDone(true);
    } catch (error) {
      // The dialog stays open with the text, and says why.
      setFailure(errorText(error));
      setSaving(false);
    }
  };

  if (done) {
    return (
      <div className="flex flex-col items-center gap-2 px-6 py-10 text-center">
        <Check className="h-8 w-8 text-emerald-500" />
        <Dialog.Title className="font-medium">{texts.captured}</Dialog.Title>
        <p className="text-sm text-muted-foreground">{texts.enriching}</p>
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-3 p-5">
      <div className="flex items-center justify-between">
        <Dialog.Title className="font-semibold">{texts.newMemory}</Dialog.Title>
        <Dialog.Close aria-label={texts.close} className="rounded p-1 text-muted-foreground hover:bg-muted">
          <X className="h-4 w-4" />
        </Dialog.Close>
      </div>
      <textarea
        autoFocus
        rows={6}
        value={text}
        aria-label={texts.dialogLabel}
        placeholder={texts.dialogPlaceholder}
        className="w-full resize-none rounded-md border bg-background p-3 text-sm outline-none focus:ring-2 focus:ring-ring"
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && hasShortcutModifier(event)) {
            event.preventDefault();
            void submit();
          } else if (event.key === 'Escape') {
            onClose();
          }
        }}
      />
      {failure !== null && <FailureNote lead={texts.saveFailed} reason={failure} />}
      <div className="flex flex-wrap items-center justify-between gap-2">
        <ProjectPicker projects={projects} chosen={project} onChoose={setProject} />
        <span className="flex items-center gap-1 text-xs text-muted-foreground">
          <Sparkles className="h-3 w-3" />
          {texts.aiWillExtract}
        </span>
      </div>
      <div className="flex items-center justify-between">
        <kbd className="text-xs text-muted-foreground">{texts.submitKeys()}</kbd>
        <button type="button" disabled={trimmed === '' || saving} className="flex items-center gap-2 rounded-md bg-primary px-4 py-2 text-sm font-medium text-primary-foreground disabled:opacity-50" onClick={() => void submit()}>
          {saving && <Loader2 className="h-4 w-4 animate-spin" />}
          {texts.capture}
        </button>
      </div>
    </div>
  );
}

interface NewMemoryDialogProps {
  open: boolean;
  onClose: () => void;
  onCaptured: () => void;
}

export function NewMemoryDialog({ open, onClose, onCaptured }: NewMemoryDialogProps) {
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50" />
        <Dialog.Content aria-describedby={undefined} className="fixed left-1/2 top-1/2 z-50 w-[min(32rem,calc(100vw-2rem))] -translate-x-1/2 -translate-y-1/2 rounded-xl border bg-card text-card-foreground shadow-xl">
          {open && <NewMemoryForm onCaptured={onCaptured} onClose={onClose} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
