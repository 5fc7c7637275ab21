// One project with its records: removing them from it, and capturing a new
// one for it through Quick Save.
import { ArrowLeft, Brain, LayoutDashboard, Plus } from 'lucide-react';
import { useCallback } from 'react';
import { useNavigate, useParams } from 'react-router';
import { CentredSpinner } from '../../components/Spinner';
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';
import { RECORD_TYPE_STYLES } from '../../lib/record-type-styles';
import type { MemoryRecord, Project } from '../../lib/types';
import { useLoad } from '../../lib/use-load';
import { MemoryCard, RemoveButton } from '../memories/MemoryCard';
import { ProjectSquare } from './ProjectsPage';
import { texts } from './texts';

export interface TypeCount {
  type: string;
  count: number;
}

// One entry a type, in the order the types first occur.
export function typeCountsInOrder(records: { type: string }[]): TypeCount[] {
  const counts = new Map<string, number>();
  for (const { type } of records) counts.set(type, (counts.get(type) ?? 0) + 1);
  return [...counts].map(([type, count]) => ({ type, count }));
}

function TypeChip({ type, count }: TypeCount) {
  const style = Object.hasOwn(RECORD_TYPE_STYLES, type) ? RECORD_TYPE_STYLES[type] : undefined;
  const Icon = style?.icon ?? Brain;
  const colours = style === undefined ? 'bg-muted text-muted-foreground' : `${style.tint} ${style.text}`;
  return (
    <span data-testid="type-chip" className={`flex items-center gap-1.5 rounded-full px-2.5 py-1 text-xs font-medium ${colours}`}>
      <Icon className="h-3.5 w-3.5" />
      <span className="max-w-40 truncate">{style?.label ?? type}</span>
      <span>{count}</span>
    </span>
  );
}

interface Loaded {
  project: Project;
  records: MemoryRecord[];
}

export default function ProjectDetailPage() {
  const { id = '' } = useParams();
  const navigate = useNavigate();
  const load = useCallback(async (): Promise<Loaded | null> => {
    const [project, records] = await Promise.all([api.getProject(id), api.getProjectRecords(id)]);
    return { project, records };
  }, [id]);
  const { value, loading, failed, setValue } = useLoad(load, null as Loaded | null);

  if (loading) return <CentredSpinner />;
  if (failed || value === null) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3">
        <p className="font-medium">{texts.notFound}</p>
        <button type="button" className="rounded-md border px-3 py-2 text-sm hover:bg-muted" onClick={() => void navigate('/projects')}>
          {texts.backToProjects}
        </button>
      </div>
    );
  }

  const { project, records } = value;
  const addMemory = () => {
    const store = useAppStore.getState();
    store.setCaptureProject(project.id, project.name);
    store.setCommandOpen(true);
  };
  const remove = (record: MemoryRecord) => {
    api.removeRecordFromProject(project.id, record.id).then(
      () => setValue({ project, records: records.filter(({ id: each }) => each !== record.id) }),
      () => undefined,
    );
  };
  const addButton = (
    <button type="button" className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-2 text-sm font-medium text-primary-foreground" onClick={addMemory}>
      <Plus className="h-4 w-4" />
      {texts.addMemory}
    </button>
  );

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-6">
      <button type="button" className="flex w-fit items-center gap-1.5 rounded-md px-2 py-1 text-sm text-muted-foreground hover:bg-muted" onClick={() => void navigate('/projects')}>
        <ArrowLeft className="h-4 w-4" />
        {texts.back}
      </button>
      <div className="flex flex-wrap items-center gap-4 rounded-xl border bg-card p-5">
        <ProjectSquare project={project} size="h-12 w-12 text-xl" />
        <div className="min-w-0 flex-1">
          <h1 className="truncate text-xl font-semibold">{project.name}</h1>
          {project.description && <p className="break-words text-sm text-muted-foreground">{project.description}</p>}
          <p data-testid="project-count" className="text-xs text-muted-foreground">{texts.detailCount(records.length)}</p>
        </div>
        <div className="flex gap-2">
          <button type="button" className="flex items-center gap-1.5 rounded-md border px-3 py-2 text-sm hover:bg-muted" onClick={() => void navigate('/board')}>
            <LayoutDashboard className="h-4 w-4" />
            {texts.board}
          </button>
          {addButton}
        </div>
      </div>
      {records.length > 0 && (
        <div className="flex flex-wrap gap-2">
          {typeCountsInOrder(records).map((entry) => (
            <TypeChip key={entry.type} {...entry} />
          ))}
        </div>
      )}
      {records.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-16 text-center">
          <p className="font-medium">{texts.noMemories}</p>
          <p className="text-sm text-muted-foreground">{texts.addHint}</p>
          <div className="mt-2">{addButton}</div>
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3">
          {records.map((record) => (
            <MemoryCard key={record.id} record={record} onOpen={() => void navigate(`/memories/${record.id}`)} action={<RemoveButton label={texts.removeFromProject} onRemove={() => remove(record)} />} />
          ))}
        </div>
      )}
    </div>
  );
}
