// One record: header in its type's colours, editing of title and summary,
// content, meeting notes, links, details, project and sharing.
import { ArrowLeft, ArrowRight, Check, Circle, Loader2, Pencil, Sparkles, Square, Tag, Trash2, User, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate, useParams } from 'react-router';
import { FailureNote } from '../../components/FailureNote';
import { CentredSpinner } from '../../components/Spinner';
import * as api from '../../lib/api';
import { errorText } from '../../lib/error-text';
import { useDropDown } from '../../lib/keyboard';
import { useLatestRequest } from '../../lib/latest';
import { recordTypeStyle } from '../../lib/record-type-styles';
import { formatDate, meetingLists, parse_meta, parse_tags } from '../../lib/records';
import type { Entity, MemoryRecord, Project, RecordLink } from '../../lib/types';
import { useLoad } from '../../lib/use-load';
import { linkKindLabel, linkKindStyle } from './link-kinds';
import { ShareSection } from './ShareSection';
import { texts } from './texts';

function Section({ title, count, children }: { title: string; count?: number; children: ReactNode }) {
  return (
    <section className="rounded-xl border bg-card p-4">
      <h2 className="mb-3 flex items-center gap-2 text-sm font-semibold">
        {title}
        {count !== undefined && <span className="rounded-full bg-muted px-2 text-xs text-muted-foreground">{count}</span>}
      </h2>
      {children}
    </section>
  );
}

// One paragraph a line; an empty line stays as a line break.
function Content({ text }: { text: string }) {
  return (
    <div className="space-y-1 break-words text-sm leading-relaxed">
      {text.split('\n').map((line, index) => (line === '' ? <br key={index} /> : <p key={index}>{line}</p>))}
    </div>
  );
}

function ItemList({ items, marker }: { items: string[]; marker: ReactNode }) {
  return (
    <ul className="space-y-1.5 text-sm">
      {items.map((item, index) => (
        <li key={index} className="flex items-start gap-2 break-words">
          <span className="mt-0.5 shrink-0 text-muted-foreground">{marker}</span>
          <span className="min-w-0">{item}</span>
        </li>
      ))}
    </ul>
  );
}

function MeetingSections({ record, entities }: { record: MemoryRecord; entities: Entity[] }) {
  const lists = meetingLists(parse_meta(record.meta));
  const people = entities.filter((entity) => entity.kind === 'person');
  return (
    <>
      {people.length > 0 && (
        <Section title={texts.participants}>
          <div className="flex flex-wrap gap-2">
            {people.map((person) => (
              <span key={person.id} className="flex items-center gap-1.5 rounded-full bg-muted px-2.5 py-1 text-xs">
                <User className="h-3 w-3" />
                {person.name}
              </span>
            ))}
          </div>
        </Section>
      )}
      {lists.action_items.length > 0 && (
        <Section title={texts.actionItems} count={lists.action_items.length}>
          <ItemList items={lists.action_items} marker={<Square className="h-4 w-4" />} />
        </Section>
      )}
      {lists.decisions.length > 0 && (
        <Section title={texts.decisions} count={lists.decisions.length}>
          <ItemList items={lists.decisions} marker={<Check className="h-4 w-4 text-emerald-500" />} />
        </Section>
      )}
      {lists.key_points.length > 0 && (
        <Section title={texts.keyPoints} count={lists.key_points.length}>
          <ItemList items={lists.key_points} marker={<Circle className="h-2 w-2 fill-current" />} />
        </Section>
      )}
      <ShareSection record={record} entities={entities} />
    </>
  );
}

function LinkedMemories({ links, onOpen }: { links: [RecordLink, MemoryRecord][]; onOpen: (id: string) => void }) {
  return (
    <Section title={texts.linkedMemories} count={links.length}>
      <div className="flex flex-col gap-2">
        {links.map(([link, other]) => {
          const style = recordTypeStyle(other.type);
          const Icon = style.icon;
          return (
            <button key={link.id} type="button" className="flex min-w-0 items-center gap-3 rounded-lg border px-3 py-2 text-left hover:bg-muted/50" onClick={() => onOpen(other.id)}>
              <span className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-md ${style.tint}`}>
                <Icon className={`h-4 w-4 ${style.text}`} />
              </span>
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-medium">{other.title}</span>
                {link.explanation && <span className="block truncate text-xs text-muted-foreground">{link.explanation}</span>}
              </span>
              <span data-testid="link-kind" className={`shrink-0 rounded-full px-2 py-0.5 text-xs ${linkKindStyle(link.kind)}`}>
                {linkKindLabel(link.kind)}
              </span>
              <ArrowRight className="h-4 w-4 shrink-0 text-muted-foreground" />
            </button>
          );
        })}
      </div>
    </Section>
  );
}

function DetailRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-3 py-1.5 text-sm">
      <span className="shrink-0 text-muted-foreground">{label}</span>
      <span className="flex min-w-0 items-center gap-1.5 text-right">{children}</span>
    </div>
  );
}

interface ProjectChoiceProps {
  record: MemoryRecord;
  initial: Project | null;
  projects: Project[];
}

// Moving a record: out of its project first, then into the chosen one; a
// failure at either step leaves the shown project as it was.
function ProjectChoice({ record, initial, projects }: ProjectChoiceProps) {
  const [project, setProject] = useState<Project | null>(initial);
  const { open, setOpen, box } = useDropDown<HTMLDivElement>();
  const choose = async (chosen: Project | null) => {
    setOpen(false);
    try {
      if (project !== null) await api.removeRecordFromProject(project.id, record.id);
      if (chosen !== null) await api.addRecordToProject(chosen.id, record.id);
      setProject(chosen);
    } catch {
      // The shown project stays.
    }
  };
  return (
    <div ref={box} className="relative min-w-0">
      <button type="button" data-testid="project-choice" className="flex max-w-44 items-center gap-1.5 rounded px-1.5 py-0.5 hover:bg-muted" onClick={() => setOpen(!open)}>
        {project !== null && <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: project.color }} />}
        <span className="truncate">{project === null ? texts.unassigned : project.name}</span>
      </button>
      {open && (
        <div role="listbox" className="absolute right-0 z-20 mt-1 max-h-56 w-52 overflow-y-auto rounded-md border bg-popover p-1 text-left shadow-md">
          <button type="button" role="option" aria-selected={project === null} className="w-full rounded px-2 py-1.5 text-left hover:bg-muted" onClick={() => void choose(null)}>
            {texts.noProject}
          </button>
          {projects.map((each) => (
            <button key={each.id} type="button" role="option" aria-selected={project?.id === each.id} className={`flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-muted ${project?.id === each.id ? 'font-bold' : ''}`} onClick={() => void choose(each)}>
              <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: each.color }} />
              <span className="truncate">{each.name}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

interface SideColumnProps {
  record: MemoryRecord;
  entities: Entity[];
  project: { value: Project | null; loading: boolean };
  projects: Project[];
}

function SideColumn({ record, entities, project, projects }: SideColumnProps) {
  const style = recordTypeStyle(record.type);
  const tags = parse_tags(record.tags);
  return (
    <div className="flex min-w-0 flex-col gap-4">
      <Section title={texts.details}>
        {record.confidence !== null && (
          <div className="py-1.5 text-sm">
            <div className="flex justify-between">
              <span className="text-muted-foreground">{texts.confidence}</span>
              <span>{texts.percent(record.confidence)}</span>
            </div>
            <div className="mt-1 h-1.5 overflow-hidden rounded-full bg-muted">
              <div className={`h-full rounded-full bg-gradient-to-r ${style.gradient}`} style={{ width: texts.percent(record.confidence) }} />
            </div>
          </div>
        )}
        <DetailRow label={texts.created}>{formatDate(record.created_at)}</DetailRow>
        {record.updated_at !== record.created_at && <DetailRow label={texts.updated}>{formatDate(record.updated_at)}</DetailRow>}
        <DetailRow label={texts.createdBy}>
          {record.created_by === 'agent' ? (
            <>
              <Sparkles className="h-3.5 w-3.5 text-primary" />
              {texts.aiAgent}
            </>
          ) : (
            texts.you
          )}
        </DetailRow>
        <DetailRow label={texts.project}>
          {project.loading ? <Loader2 className="h-3.5 w-3.5 animate-spin" /> : <ProjectChoice record={record} initial={project.value} projects={projects} />}
        </DetailRow>
      </Section>
      {tags.length > 0 && (
        <Section title={texts.tags}>
          <div className="flex flex-wrap gap-1.5">
            {tags.map((tag, index) => (
              <span key={index} className={`flex max-w-full items-center gap-1 rounded-full px-2 py-0.5 text-xs ${style.tint} ${style.text}`}>
                <Tag className="h-3 w-3 shrink-0" />
                <span className="truncate">{tag}</span>
              </span>
            ))}
          </div>
        </Section>
      )}
      {entities.length > 0 && (
        <Section title={texts.entities}>
          <div className="flex flex-col gap-1.5">
            {entities.map((entity) => (
              <div key={entity.id} className="flex min-w-0 items-center gap-2 text-sm">
                <span className="shrink-0 text-[10px] font-semibold uppercase text-muted-foreground">{entity.kind}</span>
                <span className="min-w-0 flex-1 truncate">{entity.name}</span>
                {entity.mention_count > 1 && <span className="shrink-0 text-xs text-muted-foreground">{texts.mentions(entity.mention_count)}</span>}
              </div>
            ))}
          </div>
        </Section>
      )}
    </div>
  );
}

interface HeaderProps {
  record: MemoryRecord;
  onSaved: (record: MemoryRecord) => void;
  editing: boolean;
  onEnd: () => void;
}

function Header({ record, onSaved, editing, onEnd }: HeaderProps) {
  const style = recordTypeStyle(record.type);
  const Icon = style.icon;
  const [title, setTitle] = useState(record.title);
  const [summary, setSummary] = useState(record.summary ?? '');
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const save = async () => {
    setSaving(true);
    setFailure(null);
    // An emptied summary is sent as empty so the store forgets it too; a
    // summary that was empty already is left out.
    const storedSummary = record.summary ?? '';
    const sendSummary = summary !== '' || storedSummary !== '';
    try {
      await api.updateRecord({ id: record.id, title, ...(sendSummary ? { summary } : {}) });
      onSaved({ ...record, title, summary: summary === '' ? null : summary });
      onEnd();
    } catch (error) {
      // Stays in edit mode with the edited text, and says why.
      setFailure(errorText(error));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="overflow-hidden rounded-xl border bg-card">
      <div className={`h-1.5 bg-gradient-to-r ${style.gradient}`} />
      <div className="flex gap-4 p-5">
        <span className={`flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-gradient-to-br text-white ${style.gradient}`}>
          <Icon className="h-6 w-6" />
        </span>
        <div className="min-w-0 flex-1">
          <div className="mb-2 flex flex-wrap items-center gap-2">
            <span className={`flex items-center gap-1 rounded-full px-2 py-0.5 text-xs font-medium ${style.tint} ${style.text}`}>
              <Icon className="h-3 w-3" />
              {style.label}
            </span>
            {record.confidence !== null && <span className="rounded-full bg-muted px-2 py-0.5 text-xs">{texts.confidencePill(record.confidence)}</span>}
          </div>
          {editing ? (
            <div className="flex flex-col gap-2">
              {/* The title is what the user came to change. */}
              <input autoFocus aria-label={texts.titleLabel} value={title} className="rounded-md border bg-background px-3 py-2 text-lg font-semibold outline-none focus:ring-2 focus:ring-ring" onChange={(event) => setTitle(event.target.value)} />
              <textarea rows={3} aria-label={texts.summaryLabel} value={summary} placeholder={texts.summaryPlaceholder} className="resize-none rounded-md border bg-background px-3 py-2 text-sm outline-none focus:ring-2 focus:ring-ring" onChange={(event) => setSummary(event.target.value)} />
              {failure !== null && <FailureNote lead={texts.saveChangesFailed} reason={failure} />}
              <div className="flex gap-2">
                <button type="button" disabled={saving} className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-1.5 text-sm font-medium text-primary-foreground disabled:opacity-50" onClick={() => void save()}>
                  {saving && <Loader2 className="h-4 w-4 animate-spin" />}
                  {texts.saveChanges}
                </button>
                <button type="button" className="rounded-md border px-3 py-1.5 text-sm hover:bg-muted" onClick={onEnd}>
                  {texts.cancel}
                </button>
              </div>
            </div>
          ) : (
            <>
              <h1 data-testid="record-title" className="break-words text-xl font-semibold">{record.title}</h1>
              {record.summary && <p data-testid="record-summary" className="mt-1 whitespace-pre-wrap break-words text-sm text-muted-foreground">{record.summary}</p>}
            </>
          )}
        </div>
      </div>
    </div>
  );
}

function useRecordParts(id: string) {
  const entities = useLoad(useCallback(() => api.getRecordEntities(id), [id]), [] as Entity[]);
  const links = useLoad(useCallback(() => api.getRecordLinks(id), [id]), [] as [RecordLink, MemoryRecord][]);
  const projects = useLoad(api.getProjects, [] as Project[]);
  const project = useLoad(useCallback(() => api.getRecordProject(id), [id]), null as Project | null);
  return { entities: entities.value, links: links.value, projects: projects.value, project };
}

function RecordView({ initial }: { initial: MemoryRecord }) {
  const navigate = useNavigate();
  const [record, setRecord] = useState(initial);
  const [editing, setEditing] = useState(false);
  const { entities, links, projects, project } = useRecordParts(record.id);
  const back = useRef<HTMLButtonElement>(null);
  const editToggle = useRef<HTMLButtonElement>(null);

  // Opened from a card, whose going left the focus nowhere: Back is the
  // page's first control and the way to where the user came from.
  useEffect(() => {
    if (document.activeElement === null || document.activeElement === document.body) back.current?.focus();
  }, []);
  // Saved or cancelled: the fields go, and the focus returns to Edit.
  const endEditing = () => {
    setEditing(false);
    editToggle.current?.focus();
  };

  const remove = async () => {
    if (!window.confirm(texts.confirmDelete)) return;
    try {
      await api.deleteRecord(record.id);
      void navigate('/memories');
    } catch {
      // The record stays.
    }
  };
  const isMeeting = record.type === 'meeting' || record.type === 'transcript';
  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-6">
      <div className="flex items-center justify-between">
        <button ref={back} type="button" className="flex items-center gap-1.5 rounded-md px-2 py-1 text-sm text-muted-foreground hover:bg-muted" onClick={() => void navigate(-1)}>
          <ArrowLeft className="h-4 w-4" />
          {texts.back}
        </button>
        <div className="flex gap-1">
          <button ref={editToggle} type="button" aria-label={editing ? texts.cancelEdit : texts.edit} className="rounded-md p-2 text-muted-foreground hover:bg-muted" onClick={() => setEditing(!editing)}>
            {editing ? <X className="h-4 w-4" /> : <Pencil className="h-4 w-4" />}
          </button>
          <button type="button" aria-label={texts.delete} className="rounded-md p-2 text-muted-foreground hover:bg-muted hover:text-destructive" onClick={() => void remove()}>
            <Trash2 className="h-4 w-4" />
          </button>
        </div>
      </div>
      {/* Re-mounted when editing starts or ends, so the fields start from the record. */}
      <Header key={String(editing)} record={record} onSaved={setRecord} editing={editing} onEnd={endEditing} />
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-[minmax(0,1fr)_18rem]">
        <div className="flex min-w-0 flex-col gap-4">
          {record.content && (
            <Section title={texts.content}>
              <Content text={record.content} />
            </Section>
          )}
          {isMeeting && <MeetingSections record={record} entities={entities} />}
          {links.length > 0 && <LinkedMemories links={links} onOpen={(id) => void navigate(`/memories/${id}`)} />}
        </div>
        <SideColumn record={record} entities={entities} project={project} projects={projects} />
      </div>
    </div>
  );
}

export default function MemoryDetailPage() {
  const { id = '' } = useParams();
  const navigate = useNavigate();
  const latest = useLatestRequest();
  const [record, setRecord] = useState<MemoryRecord | null>(null);

  useEffect(() => {
    const isLatest = latest.begin();
    api.getRecord(id).then(
      (answer) => isLatest() && setRecord(answer),
      () => isLatest() && void navigate('/memories'),
    );
  }, [id, latest, navigate]);

  if (record === null || record.id !== id) return <CentredSpinner />;
  return <RecordView key={record.id} initial={record} />;
}
