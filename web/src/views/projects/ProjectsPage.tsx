// The user's projects as cards; creating and deleting them.
import * as Dialog from '@radix-ui/react-dialog';
import { FolderPlus, Loader2, Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { FailureNote } from '../../components/FailureNote';
import { LoadError } from '../../components/LoadError';
import { ListSpinner } from '../../components/Spinner';
import * as api from '../../lib/api';
import { errorText } from '../../lib/error-text';
import { formatDate, format_relative_time } from '../../lib/records';
import type { Project } from '../../lib/types';
import { useLoad } from '../../lib/use-load';
import { PROJECT_COLORS, texts } from './texts';

export function ProjectSquare({ project, size }: { project: Project; size: string }) {
  return (
    <span data-testid="project-square" className={`flex shrink-0 items-center justify-center rounded-lg font-semibold text-white ${size}`} style={{ backgroundColor: project.color }}>
      {Array.from(project.name)[0]?.toUpperCase() ?? ''}
    </span>
  );
}

function ProjectCard({ project, onOpen, onDelete }: { project: Project; onOpen: () => void; onDelete: () => void }) {
  return (
    <div data-testid="project-card" className="group relative flex min-w-0 cursor-pointer flex-col gap-3 rounded-xl border bg-card p-4 hover:shadow-md" onClick={onOpen}>
      <div className="flex items-start justify-between gap-2">
        <ProjectSquare project={project} size="h-10 w-10 text-lg" />
        <div className="flex items-center gap-1">
          <span className="text-xs text-muted-foreground">{format_relative_time(project.created_at, 'days')}</span>
          <button
            type="button"
            aria-label={texts.deleteProject}
            className="rounded p-1 text-muted-foreground opacity-0 hover:text-destructive group-hover:opacity-100 focus:opacity-100"
            onClick={(event) => {
              event.stopPropagation();
              onDelete();
            }}
          >
            <Trash2 className="h-4 w-4" />
          </button>
        </div>
      </div>
      <div className="min-w-0">
        <h3 className="truncate font-medium">{project.name}</h3>
        {project.description && <p className="line-clamp-2 break-words text-sm text-muted-foreground">{project.description}</p>}
      </div>
      <div className="mt-auto flex items-center justify-between gap-2 text-xs text-muted-foreground">
        <span className="rounded-full bg-muted px-2 py-0.5">{texts.cardCount(project.record_count)}</span>
        <span>{formatDate(project.created_at)}</span>
        <button type="button" className="font-medium text-primary" onClick={(event) => (event.stopPropagation(), onOpen())}>
          {texts.open}
        </button>
      </div>
    </div>
  );
}

function CreateProjectDialog({ open, onClose, onCreated }: { open: boolean; onClose: () => void; onCreated: () => void }) {
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [color, setColor] = useState<string>(PROJECT_COLORS[0]);
  const [creating, setCreating] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const create = async () => {
    const trimmedName = name.trim();
    const trimmedDescription = description.trim();
    if (trimmedName === '' || creating) return;
    setCreating(true);
    setFailure(null);
    try {
      await api.createProject({ name: trimmedName, ...(trimmedDescription === '' ? {} : { description: trimmedDescription }), color });
      setName('');
      setDescription('');
      setColor(PROJECT_COLORS[0]);
      onCreated();
    } catch (error) {
      // The dialog stays open with its fields, and says why.
      setFailure(errorText(error));
    } finally {
      setCreating(false);
    }
  };

  const field = 'w-full rounded-md border bg-background px-3 py-2 text-sm outline-none focus:ring-2 focus:ring-ring';
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50" />
        <Dialog.Content aria-describedby={undefined} className="fixed left-1/2 top-1/2 z-50 flex w-[min(28rem,calc(100vw-2rem))] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 rounded-xl border bg-card p-5 shadow-xl">
          <Dialog.Title className="font-semibold">{texts.createProject}</Dialog.Title>
          <label className="flex flex-col gap-1.5 text-sm font-medium">
            {texts.name}
            <input autoFocus value={name} placeholder={texts.namePlaceholder} className={field} onChange={(event) => setName(event.target.value)} onKeyDown={(event) => event.key === 'Enter' && void create()} />
          </label>
          <label className="flex flex-col gap-1.5 text-sm font-medium">
            {texts.description}
            <input value={description} placeholder={texts.descriptionPlaceholder} className={field} onChange={(event) => setDescription(event.target.value)} />
          </label>
          <div className="flex flex-col gap-1.5 text-sm font-medium">
            {texts.color}
            <div className="flex flex-wrap gap-2">
              {PROJECT_COLORS.map((each) => (
                <button key={each} type="button" aria-label={each} aria-pressed={color === each} className={`h-7 w-7 rounded-full transition ${color === each ? 'scale-110 ring-2 ring-ring ring-offset-2 ring-offset-card' : ''}`} style={{ backgroundColor: each }} onClick={() => setColor(each)} />
              ))}
            </div>
          </div>
          {failure !== null && <FailureNote lead={texts.createFailed} reason={failure} />}
          <div className="flex justify-end gap-2">
            <button type="button" className="rounded-md border px-3 py-2 text-sm hover:bg-muted" onClick={onClose}>
              {texts.cancel}
            </button>
            <button type="button" disabled={name.trim() === '' || creating} className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-2 text-sm font-medium text-primary-foreground disabled:opacity-50" onClick={() => void create()}>
              {creating && <Loader2 className="h-4 w-4 animate-spin" />}
              {creating ? texts.creating : texts.create}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export default function ProjectsPage() {
  const navigate = useNavigate();
  const { value: projects, firstLoad, loading, failed, reload } = useLoad(api.getProjects, [] as Project[]);
  const [dialogOpen, setDialogOpen] = useState(false);

  const remove = (project: Project) => {
    api.deleteProject(project.id).then(reload, () => undefined);
  };
  const openDialog = () => setDialogOpen(true);
  const openProject = (project: Project) => void navigate(`/projects/${project.id}`);

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-6">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-2xl font-semibold">{texts.projects}</h1>
          <p className="text-sm text-muted-foreground">{texts.subtitle}</p>
        </div>
        <button type="button" className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-2 text-sm font-medium text-primary-foreground" onClick={openDialog}>
          <Plus className="h-4 w-4" />
          {texts.newProject}
        </button>
      </div>
      {failed && <LoadError message={texts.loadFailed} onRetry={() => void reload()} />}
      {/* "No projects yet" only once the store has said so: not after a failure, nor while trying again. */}
      {firstLoad || (loading && projects.length === 0) ? (
        <ListSpinner />
      ) : failed && projects.length === 0 ? null : projects.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-16 text-center">
          <p className="font-medium">{texts.noProjects}</p>
          <p className="text-sm text-muted-foreground">{texts.createFirst}</p>
          <button type="button" className="mt-2 rounded-md bg-primary px-3 py-2 text-sm font-medium text-primary-foreground" onClick={openDialog}>
            {texts.createProject}
          </button>
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3">
          {projects.map((project) => (
            <ProjectCard key={project.id} project={project} onOpen={() => openProject(project)} onDelete={() => remove(project)} />
          ))}
          <button type="button" className="flex min-h-40 flex-col items-center justify-center gap-2 rounded-xl border-2 border-dashed text-muted-foreground hover:bg-muted/50" onClick={openDialog}>
            <FolderPlus className="h-6 w-6" />
            <span className="font-medium">{texts.newProject}</span>
            <span className="text-xs">{texts.organize}</span>
          </button>
        </div>
      )}
      <CreateProjectDialog
        open={dialogOpen}
        onClose={() => setDialogOpen(false)}
        onCreated={() => {
          setDialogOpen(false);
          reload();
        }}
      />
    </div>
  );
}
