import { beforeEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../lib/app-store';
import { followNavigate } from './router';

describe('"navigate" events', () => {
  beforeEach(() => useAppStore.getState().setPendingNavFilter('earlier'));

  it.each([
    [{ path: '/memories', filter: 'decision' }, ['/memories'], 'decision'],
    [{ path: '/inbox' }, ['/inbox'], 'earlier'],
    [{ path: '/inbox', filter: 7 }, ['/inbox'], 'earlier'],
    [{ filter: 'idea' }, [], 'earlier'],
    [null, [], 'earlier'],
  ])('%j goes to %j and leaves the filter %s', (payload, paths, filter) => {
    const visited: string[] = [];
    let filterWhenRouting: string | null = null;
    followNavigate(payload, (path) => {
      filterWhenRouting = useAppStore.getState().pendingNavFilter;
      visited.push(path);
    });
    expect(visited).toEqual(paths);
    expect(useAppStore.getState().pendingNavFilter).toBe(filter);
    if (paths.length > 0) expect(filterWhenRouting).toBe(filter);
  });
});
