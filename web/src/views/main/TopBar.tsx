import { Bell, Command, Loader2, Moon, Sun, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';
import { dragRegion } from '../../lib/drag-region';
import { usePanelFocus } from '../../lib/keyboard';
import { useLatestRequest } from '../../lib/latest';
import { isMac, pageShortcut } from '../../lib/platform';
import type { Notification } from '../../lib/types';
import { toggleTheme } from '../../lib/use-theme';
import { badgeText, notificationTypes, shownNotifications, unreadRequest } from './notifications';
import { texts } from './texts';

const countInterval = 30_000;

function fetchShown(): Promise<Notification[]> {
  return api.getNotifications(unreadRequest.status, unreadRequest.limit).then(shownNotifications);
}

interface NotificationPanelProps {
  onDone: () => void;
  onClose: () => void;
}

function NotificationPanel({ onDone, onClose }: NotificationPanelProps) {
  const navigate = useNavigate();
  const setOpen = useAppStore((state) => state.setNotificationsOpen);
  const [items, setItems] = useState<Notification[]>([]);
  const [loading, setLoading] = useState(true);
  const latest = useLatestRequest();
  const panel = usePanelFocus<HTMLDivElement>(true);

  useEffect(() => {
    const isLatest = latest.begin();
    fetchShown()
      .then((list) => isLatest() && setItems(list))
      .catch(() => undefined)
      .finally(() => isLatest() && setLoading(false));
  }, [latest]);

  // A second click while the first is on its way would count the entry
  // off the badge twice.
  const markingDone = useRef(new Set<string>());
  const markDone = (id: string) => {
    if (markingDone.current.has(id)) return;
    markingDone.current.add(id);
    api
      .markNotificationDone(id)
      .then(() => {
        setItems((list) => list.filter((item) => item.id !== id));
        onDone();
      })
      .catch(() => undefined)
      .finally(() => markingDone.current.delete(id));
  };

  return (
    <div
      ref={panel}
      role="dialog"
      aria-label={texts.notifications}
      tabIndex={-1}
      data-testid="notification-panel"
      onKeyDown={(event) => {
        if (event.key !== 'Escape') return;
        event.stopPropagation();
        onClose();
      }}
      className="fixed top-12 right-0 bottom-0 z-40 flex w-80 flex-col border-l bg-popover text-popover-foreground shadow-xl outline-none"
    >
      <div className="flex h-11 shrink-0 items-center justify-between border-b px-4">
        <h2 className="text-sm font-semibold">{texts.notifications}</h2>
        <button
          type="button"
          aria-label={texts.close}
          onClick={onClose}
          className="rounded p-1 text-muted-foreground hover:bg-muted"
        >
          <X className="h-4 w-4" />
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {loading ? (
          <div className="flex justify-center py-8">
            <Loader2 className="h-5 w-5 animate-spin text-muted-foreground" />
          </div>
        ) : items.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-12 text-muted-foreground">
            <Bell className="h-8 w-8 opacity-30" />
            <p className="text-sm">{texts.noNotifications}</p>
          </div>
        ) : (
          items.map((item) => {
            const kind = notificationTypes[item.type];
            const Icon = kind?.icon ?? Bell;
            const target = item.object_type === 'record' && item.object_id ? item.object_id : null;
            const open = () => {
              if (target === null) return;
              setOpen(false);
              void navigate(`/memories/${target}`);
            };
            return (
              <div
                key={item.id}
                data-testid="notification"
                onClick={open}
                className={`flex gap-3 border-b px-4 py-3 ${target !== null ? 'cursor-pointer hover:bg-muted/50' : ''}`}
              >
                <Icon className={`mt-0.5 h-4 w-4 shrink-0 ${kind?.colour ?? ''}`} />
                <div className="min-w-0 flex-1">
                  {/* A title or body of one long word breaks inside the panel. */}
                  <p className="text-sm font-medium [overflow-wrap:anywhere]">{item.title}</p>
                  {item.body !== null && <p className="line-clamp-2 text-xs text-muted-foreground [overflow-wrap:anywhere]">{item.body}</p>}
                  {target !== null && (
                    <button
                      type="button"
                      onClick={(event) => {
                        event.stopPropagation();
                        open();
                      }}
                      className="mt-1 block rounded text-xs text-primary hover:underline"
                    >
                      {texts.viewMemory}
                    </button>
                  )}
                </div>
                <button
                  type="button"
                  onClick={(event) => {
                    event.stopPropagation();
                    markDone(item.id);
                  }}
                  className="h-6 shrink-0 rounded border px-2 text-xs text-muted-foreground hover:bg-muted"
                >
                  {texts.done}
                </button>
              </div>
            );
          })
        )}
      </div>
    </div>
  );
}

export function TopBar() {
  const theme = useAppStore((state) => state.theme);
  const notificationsOpen = useAppStore((state) => state.notificationsOpen);
  const setNotificationsOpen = useAppStore((state) => state.setNotificationsOpen);
  const setCommandOpen = useAppStore((state) => state.setCommandOpen);
  const [count, setCount] = useState(0);

  useEffect(() => {
    let mounted = true;
    const recount = () => {
      fetchShown()
        .then((list) => mounted && setCount(list.length))
        .catch(() => undefined);
    };
    recount();
    const timer = setInterval(recount, countInterval);
    return () => {
      mounted = false;
      clearInterval(timer);
    };
  }, []);

  const badge = badgeText(count);
  return (
    <>
      <header
        {...dragRegion}
        className="sticky top-0 z-30 flex h-12 shrink-0 items-center justify-between border-b bg-background/80 px-4 backdrop-blur"
      >
        <p className="text-xs text-muted-foreground italic">{texts.subconscious}</p>
        <div className="flex items-center gap-1.5">
          <button
            type="button"
            onClick={() => setCommandOpen(true)}
            className="flex h-8 items-center gap-2 rounded-md border px-2.5 text-xs text-muted-foreground hover:bg-muted"
          >
            {isMac() && <Command className="h-3.5 w-3.5" />}
            {texts.quickSave}
            <kbd className="rounded border bg-muted px-1.5 py-0.5 text-[10px]">{pageShortcut('K')}</kbd>
          </button>
          <button
            type="button"
            aria-label={texts.notifications}
            title={texts.unreadNotifications(count)}
            aria-pressed={notificationsOpen}
            onClick={() => setNotificationsOpen(!notificationsOpen)}
            className={`relative rounded-md p-2 hover:bg-muted ${notificationsOpen ? 'bg-muted' : ''}`}
          >
            <Bell className="h-4 w-4 text-amber-500" />
            {badge !== null && (
              <span
                aria-hidden
                data-testid="notification-badge"
                className="absolute -top-0.5 -right-0.5 flex h-4 min-w-4 items-center justify-center rounded-full bg-red-600 px-1 text-[10px] font-semibold text-white"
              >
                {badge}
              </span>
            )}
          </button>
          <button
            type="button"
            aria-label={texts.toggleTheme}
            onClick={toggleTheme}
            className="rounded-md p-2 hover:bg-muted"
          >
            {theme === 'dark' ? <Sun className="h-4 w-4 text-amber-400" /> : <Moon className="h-4 w-4 text-indigo-500" />}
          </button>
        </div>
      </header>
      {notificationsOpen && (
        <NotificationPanel
          onDone={() => setCount((value) => Math.max(0, value - 1))}
          onClose={() => setNotificationsOpen(false)}
        />
      )}
    </>
  );
}
