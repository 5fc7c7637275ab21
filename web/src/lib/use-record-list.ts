// A page's list of records: loaded by `load`, narrowed by a text filter over
// what is loaded, and left by a record once the store has deleted it.
import { useState } from 'react';
import * as api from './api';
import { matchesTextFilter } from './records';
import type { MemoryRecord } from './types';
import { useLoad } from './use-load';

export function useRecordList(load: () => Promise<MemoryRecord[]>, confirmDelete: string) {
  const { value: records, loading, failed, setValue: setRecords, reload } = useLoad(load, [] as MemoryRecord[]);
  const [textFilter, setTextFilter] = useState('');
  const shown = textFilter === '' ? records : records.filter((record) => matchesTextFilter(record, textFilter));

  const remove = async (record: MemoryRecord) => {
    if (!window.confirm(confirmDelete)) return;
    try {
      await api.deleteRecord(record.id);
      setRecords(records.filter(({ id }) => id !== record.id));
    } catch {
      // The record stays listed.
    }
  };
  return { shown, loading, failed, reload, textFilter, setTextFilter, remove };
}
