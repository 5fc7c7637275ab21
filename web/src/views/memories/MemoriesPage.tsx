// The user's memory records: a type filter (a reload each), a text filter
// over what is loaded, grid or list, project assignment and deletion.
import { LayoutGrid, List, Plus } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { FilterField } from '../../components/FilterField';
import { LoadError } from '../../components/LoadError';
import { ListSpinner } from '../../components/Spinner';
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';
import { recordTypeStyle } from '../../lib/record-type-styles';
import { RECORD_TYPES } from '../../lib/records';
import type { MemoryRecord, Project } from '../../lib/types';
import { useLoad } from '../../lib/use-load';
import { useRecordList } from '../../lib/use-record-list';
import { MemoryCard, MemoryCardMenu, MemoryRow } from './MemoryCard';
import { NewMemoryDialog } from './NewMemoryDialog';
import { texts } from './texts';

// The filter a "navigate" event left for this page, taken once.
function usePendingNavFilter(): string | null {
  const [filter] = useState(() => useAppStore.getState().pendingNavFilter);
  useEffect(() => useAppStore.getState().setPendingNavFilter(null), []);
  return filter;
}

function TypeChips({ typeFilter, onChange }: { typeFilter: string | null; onChange: (type: string | null) => void }) {
  const chip = (active: boolean) =>
    `flex shrink-0 items-center gap-1.5 rounded-full border px-3 py-1 text-xs font-medium ${active ? 'border-primary bg-primary text-primary-foreground' : 'bg-card hover:bg-muted'}`;
  return (
    <div className="flex flex-wrap gap-2">
      <button type="button" aria-pressed={typeFilter === null} className={chip(typeFilter === null)} onClick={() => onChange(null)}>
        {texts.all}
      </button>
      {RECORD_TYPES.map(({ value, label }) => {
        const Icon = recordTypeStyle(value).icon;
        const active = typeFilter === value;
        return (
          <button key={value} type="button" aria-pressed={active} className={chip(active)} onClick={() => onChange(active ? null : value)}>
            <Icon className="h-3.5 w-3.5" />
            {label}
          </button>
        );
      })}
    </div>
  );
}

export default function MemoriesPage() {
  const navigate = useNavigate();
  const [typeFilter, setTypeFilter] = useState<string | null>(usePendingNavFilter());
  const loadRecords = useCallback(() => api.getRecords({ limit: 100, offset: 0, type_filter: typeFilter }), [typeFilter]);
  const { shown, loading, failed, reload, textFilter, setTextFilter, remove } = useRecordList(loadRecords, texts.confirmDelete);
  const [view, setView] = useState<'grid' | 'list'>('grid');
  const [dialogOpen, setDialogOpen] = useState(false);
  const projects = useLoad(api.getProjects, [] as Project[]).value;

  const open = (record: MemoryRecord) => navigate(`/memories/${record.id}`);
  const assign = (record: MemoryRecord, project: Project) => {
    api.addRecordToProject(project.id, record.id).catch(() => undefined);
  };
  const onCaptured = useCallback(() => {
    setDialogOpen(false);
    reload();
  }, [reload]);

  const viewButton = (which: 'grid' | 'list') =>
    `rounded p-1.5 ${view === which ? 'bg-background shadow-sm' : 'text-muted-foreground'}`;
  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-6">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <h1 className="text-2xl font-semibold">{texts.memories}</h1>
          {/* Counted once known: "0 memories" while they load would be untrue. */}
          <p data-testid="memories-count" className="min-h-5 text-sm text-muted-foreground">
            {!loading && !failed && (
              <>
                {texts.count(shown.length)}
                {typeFilter !== null && texts.filteredBy(typeFilter)}
              </>
            )}
          </p>
        </div>
        <div className="flex items-center gap-2">
          <button type="button" className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-2 text-sm font-medium text-primary-foreground" onClick={() => setDialogOpen(true)}>
            <Plus className="h-4 w-4" />
            {texts.newMemory}
          </button>
          <div className="flex rounded-md bg-muted p-0.5">
            <button type="button" aria-label={texts.gridView} aria-pressed={view === 'grid'} className={viewButton('grid')} onClick={() => setView('grid')}>
              <LayoutGrid className="h-4 w-4" />
            </button>
            <button type="button" aria-label={texts.listView} aria-pressed={view === 'list'} className={viewButton('list')} onClick={() => setView('list')}>
              <List className="h-4 w-4" />
            </button>
          </div>
        </div>
      </div>
      <FilterField value={textFilter} label={texts.searchLabel} placeholder={texts.searchPlaceholder} onChange={setTextFilter} />
      <TypeChips typeFilter={typeFilter} onChange={setTypeFilter} />
      {failed && <LoadError message={texts.loadFailed} onRetry={() => void reload()} />}
      {loading ? (
        <ListSpinner />
      ) : failed && shown.length === 0 ? null : shown.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-16 text-center">
          <p className="font-medium">{texts.noMemoriesFound}</p>
          {textFilter !== '' || typeFilter !== null ? (
            <p className="text-sm text-muted-foreground">{texts.tryAdjusting}</p>
          ) : (
            <>
              <p className="text-sm text-muted-foreground">{texts.createFirst}</p>
              <button type="button" className="mt-2 rounded-md bg-primary px-3 py-2 text-sm font-medium text-primary-foreground" onClick={() => setDialogOpen(true)}>
                {texts.createMemory}
              </button>
            </>
          )}
        </div>
      ) : view === 'grid' ? (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3">
          {shown.map((record) => (
            <MemoryCard
              key={record.id}
              record={record}
              onOpen={() => open(record)}
              action={<MemoryCardMenu projects={projects} onAssign={(project) => assign(record, project)} onDelete={() => void remove(record)} />}
            />
          ))}
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          {shown.map((record) => (
            <MemoryRow key={record.id} record={record} onOpen={() => open(record)} onDelete={() => void remove(record)} />
          ))}
        </div>
      )}
      <NewMemoryDialog open={dialogOpen} onClose={() => setDialogOpen(false)} onCaptured={onCaptured} />
    </div>
  );
}
