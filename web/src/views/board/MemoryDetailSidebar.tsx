// The detail column of the memory card last clicked; mounted afresh for
// each record.
import { Loader2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import * as api from '../../lib/api';
import { useLatestRequest } from '../../lib/latest';
import { parse_tags } from '../../lib/records';
import type { Entity, MemoryRecord, RecordLink } from '../../lib/types';
import { kindLabel } from './board-types';
import { SideColumn } from './PanelHeader';
import { texts } from './texts';

const LINK_KIND_STYLES: Readonly<Record<string, string>> = {
  depends_on: 'border-amber-500 text-amber-600',
  followup: 'border-blue-500 text-blue-600',
  follow_up: 'border-blue-500 text-blue-600',
  contradicts: 'border-red-500 text-red-600',
  supports: 'border-emerald-500 text-emerald-600',
  related_to: 'border-violet-500 text-violet-600',
};

const linkKindStyle = (kind: string): string =>
  Object.prototype.hasOwnProperty.call(LINK_KIND_STYLES, kind) ? (LINK_KIND_STYLES[kind] ?? '') : 'border-transparent bg-muted';

interface Detail {
  record: MemoryRecord | null;
  entities: Entity[] | null;
  links: [RecordLink, MemoryRecord][] | null;
  error: string | null;
}

const empty: Detail = { record: null, entities: null, links: null, error: null };

const heading = 'mb-1 mt-4 text-[11px] font-semibold uppercase text-muted-foreground';

export function MemoryDetailSidebar({ recordId, onClose }: { recordId: string; onClose: () => void }) {
  const navigate = useNavigate();
  const latest = useLatestRequest();
  const [loading, setLoading] = useState(true);
  const [detail, setDetail] = useState<Detail>(empty);

  const show = useCallback((answer: Detail) => {
    setDetail(answer);
    setLoading(false);
  }, []);

  // The record shows as soon as it comes; its entities and links follow.
  // Nothing applies once a newer load has started.
  const fetchDetail = useCallback((): Promise<void> => {
    const current = latest.begin();
    return api.getRecord(recordId).then(
      async (record) => {
        if (!current()) return;
        show({ ...empty, record });
        const [entities, links] = await Promise.all([
          api.getRecordEntities(recordId).catch(() => null),
          api.getRecordLinks(recordId).catch(() => null),
        ]);
        if (current()) show({ record, entities, links, error: null });
      },
      (error: unknown) => {
        console.error(texts.detailLoadFailed, recordId, error);
        if (current()) show({ ...empty, error: error instanceof Error ? error.message : String(error) });
      },
    );
  }, [latest, recordId, show]);

  useEffect(() => {
    void fetchDetail();
  }, [fetchDetail]);

  const load = () => {
    setLoading(true);
    setDetail(empty);
    void fetchDetail();
  };

  const open = (id: string) => {
    onClose();
    void navigate(`/memories/${id}`);
  };

  const { record, entities, links, error } = detail;
  return (
    <SideColumn title={texts.memoryDetails} onClose={onClose} testId="memory-detail" className="w-[320px]">
      <div className="min-h-0 flex-1 overflow-y-auto p-3">
        {loading ? (
          <div className="flex justify-center p-6">
            <Loader2 aria-label="Loading" className="h-5 w-5 animate-spin text-muted-foreground" />
          </div>
        ) : record === null ? (
          <div className="flex flex-col items-center gap-2 p-6 text-center text-sm">
            <p className="font-medium">{texts.memoryNotFound}</p>
            {error !== null && <p className="text-xs text-muted-foreground">{error}</p>}
            <button type="button" onClick={load} className="rounded-md border px-3 py-1 text-sm hover:bg-muted">
              {texts.tryAgain}
            </button>
          </div>
        ) : (
          <>
            <span className="rounded bg-muted px-1.5 py-0.5 text-[10px] font-medium">{record.type}</span>
            <h2 className="mt-2 break-words text-base font-semibold">{record.title}</h2>
            {record.summary !== null && <p className="mt-1 whitespace-pre-wrap break-words text-sm text-muted-foreground">{record.summary}</p>}
            {record.confidence !== null && (
              <div className="mt-3 text-xs">
                <p>
                  {texts.confidence}
                  {Math.round(record.confidence * 100)}%
                </p>
                <div className="mt-1 h-1 rounded bg-muted">
                  <div className="h-1 rounded bg-primary" style={{ width: `${Math.round(record.confidence * 100)}%` }} />
                </div>
              </div>
            )}
            <p className={heading}>{texts.tags}</p>
            <div className="flex flex-wrap gap-1">
              {parse_tags(record.tags).map((tag) => (
                <span key={tag} className="rounded border px-1.5 py-0.5 text-[11px]">
                  {tag}
                </span>
              ))}
            </div>
            {entities !== null && (
              <>
                <p className={heading}>{texts.entities}</p>
                <div className="flex flex-wrap gap-1">
                  {entities.map((entity) => (
                    <span key={entity.id} className="rounded bg-muted px-1.5 py-0.5 text-[11px]">
                      {entity.name}
                    </span>
                  ))}
                </div>
              </>
            )}
            {links !== null && (
              <>
                <p className={heading}>{texts.linkedMemories(links.length)}</p>
                {links.map(([link, other]) => (
                  <button
                    key={link.id}
                    type="button"
                    onClick={() => open(other.id)}
                    className="mb-1 flex w-full items-center gap-2 rounded-md border p-2 text-left text-xs hover:bg-muted"
                  >
                    <span className={`shrink-0 rounded border px-1.5 py-0.5 text-[10px] ${linkKindStyle(link.kind)}`}>{kindLabel(link.kind)}</span>
                    <span className="truncate">{other.title}</span>
                  </button>
                ))}
              </>
            )}
            <button
              type="button"
              onClick={() => open(record.id)}
              className="mt-4 w-full rounded-md bg-primary px-3 py-1.5 text-sm font-medium text-primary-foreground"
            >
              {texts.openFullMemory}
            </button>
          </>
        )}
      </div>
    </SideColumn>
  );
}
