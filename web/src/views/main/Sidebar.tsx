import * as ScrollArea from '@radix-ui/react-scroll-area';
import {
  Brain,
  Compass,
  FolderKanban,
  Inbox,
  LayoutGrid,
  MessageSquare,
  Mic,
  PanelLeftClose,
  PanelLeftOpen,
  Plus,
  Search,
  Settings,
  Trash2,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router';
import { LoadError } from '../../components/LoadError';
import { Tip } from '../../components/Tip';
import { appVersion } from '../../ipc';
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';
import { useChatStore } from '../../lib/chat-store';
import { dragRegion } from '../../lib/drag-region';
import { groupThreadsByDate } from './group-threads';
import { navItems, texts } from './texts';

const navIcons: Record<(typeof navItems)[number]['icon'], LucideIcon> = {
  compass: Compass,
  'folder-kanban': FolderKanban,
  inbox: Inbox,
  brain: Brain,
  mic: Mic,
  'layout-grid': LayoutGrid,
};

const rowBase = 'flex h-9 w-full items-center gap-2.5 rounded-md px-2.5 text-sm transition-colors';
const rowIdle = 'text-sidebar-foreground/80 hover:bg-sidebar-accent/60 hover:text-sidebar-foreground';
const rowActive = 'bg-sidebar-accent font-medium text-sidebar-accent-foreground';

function useSidebarData(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let mounted = true;
    void useChatStore.getState().loadThreads();
    appVersion()
      .then((value) => mounted && setVersion(value))
      .catch(() => undefined);
    const store = useAppStore.getState();
    api
      .getConfigValue('user_name')
      .then((name) => mounted && name && store.setUserName(name))
      .catch(() => undefined);
    api
      .getConfigValue('user_avatar')
      .then((avatar) => mounted && avatar && store.setUserAvatar(avatar))
      .catch(() => undefined);
    return () => {
      mounted = false;
    };
  }, []);
  return version;
}

function TopStrip({ collapsed }: { collapsed: boolean }) {
  const setCollapsed = useAppStore((state) => state.setSidebarCollapsed);
  // Collapse and expand are two buttons: the one that appears takes the
  // focus from the one that was pressed and went.
  const toggle = useRef<HTMLButtonElement>(null);
  const pressed = useRef(false);
  useEffect(() => {
    if (!pressed.current) return;
    pressed.current = false;
    toggle.current?.focus();
  }, [collapsed]);
  const press = (next: boolean) => {
    pressed.current = true;
    setCollapsed(next);
  };
  if (collapsed) {
    return (
      <div {...dragRegion} className="flex h-12 shrink-0 items-center justify-center">
        <Tip label={texts.expandSidebar}>
          <button
            ref={toggle}
            type="button"
            aria-label={texts.expandSidebar}
            onClick={() => press(false)}
            className="rounded-md p-1.5 text-sidebar-foreground/70 hover:bg-sidebar-accent"
          >
            <PanelLeftOpen className="h-4 w-4" />
          </button>
        </Tip>
      </div>
    );
  }
  return (
    <div {...dragRegion} className="flex h-12 shrink-0 items-center justify-between px-3">
      <Link to="/" className="flex items-center gap-2">
        <img src="/logo.svg" alt="" className="h-6 w-6 dark:invert" />
        <span className="text-sm font-semibold tracking-tight">{texts.productName}</span>
      </Link>
      <Tip label={texts.collapse}>
        <button
          ref={toggle}
          type="button"
          aria-label={texts.collapse}
          onClick={() => press(true)}
          className="rounded-md p-1.5 text-sidebar-foreground/70 hover:bg-sidebar-accent"
        >
          <PanelLeftClose className="h-4 w-4" />
        </button>
      </Tip>
    </div>
  );
}

function Actions({ collapsed }: { collapsed: boolean }) {
  const navigate = useNavigate();
  const newChat = () => {
    useChatStore.getState().clearActiveThread();
    void navigate('/');
  };
  const newChatButton = (
    <button
      type="button"
      aria-label={texts.newChat}
      data-new-chat
      onClick={newChat}
      className={`brand-gradient flex h-9 items-center justify-center gap-2 rounded-md text-sm font-medium text-white shadow-sm ${collapsed ? 'w-9' : 'w-full'}`}
    >
      <Plus className="h-4 w-4" />
      {!collapsed && texts.newChat}
    </button>
  );
  const searchButton = (
    <button
      type="button"
      aria-label={texts.search}
      onClick={() => void navigate('/search')}
      className={`flex h-9 items-center justify-center gap-2 rounded-md border border-sidebar-border text-sm text-sidebar-foreground/80 hover:bg-sidebar-accent/60 ${collapsed ? 'w-9' : 'w-full'}`}
    >
      <Search className="h-4 w-4" />
      {!collapsed && texts.search}
    </button>
  );
  return (
    <div className={`flex flex-col gap-2 px-3 pb-2 ${collapsed ? 'items-center' : ''}`}>
      {collapsed ? <Tip label={texts.newChat}>{newChatButton}</Tip> : newChatButton}
      {collapsed ? <Tip label={texts.search}>{searchButton}</Tip> : searchButton}
    </div>
  );
}

function Navigation({ collapsed }: { collapsed: boolean }) {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  return (
    <nav className={`flex flex-col gap-0.5 px-3 py-2 ${collapsed ? 'items-center' : ''}`}>
      {navItems.map((item) => {
        const Icon = navIcons[item.icon];
        const active = pathname.startsWith(item.path);
        const icon = <Icon className={`h-4 w-4 shrink-0 ${active ? 'text-primary' : ''}`} />;
        if (collapsed) {
          return (
            <Tip key={item.path} label={item.label}>
              <Link
                to={item.path}
                aria-label={item.label}
                className={`flex h-9 w-9 items-center justify-center rounded-md ${active ? rowActive : rowIdle}`}
              >
                {icon}
              </Link>
            </Tip>
          );
        }
        return (
          <div key={item.path} className="group relative">
            <Link to={item.path} className={`${rowBase} ${active ? rowActive : rowIdle}`}>
              {icon}
              <span className="truncate">{item.label}</span>
            </Link>
            {item.plus && (
              <button
                type="button"
                aria-label={`${item.label} +`}
                onClick={() => void navigate(item.path)}
                className="absolute top-1/2 right-1.5 hidden -translate-y-1/2 rounded p-1 text-sidebar-foreground/60 group-focus-within:block group-hover:block hover:bg-sidebar-accent"
              >
                <Plus className="h-3.5 w-3.5" />
              </button>
            )}
          </div>
        );
      })}
    </nav>
  );
}

function ChatHistory({ collapsed }: { collapsed: boolean }) {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const threads = useChatStore((state) => state.threads);
  const activeThreadId = useChatStore((state) => state.activeThreadId);
  const failed = useChatStore((state) => state.threadsFailed);

  if (collapsed) {
    return (
      <div className="flex flex-1 justify-center px-3 pt-2">
        <Tip label={texts.chat}>
          <Link
            to="/"
            aria-label={texts.chat}
            className={`flex h-9 w-9 items-center justify-center rounded-md ${pathname === '/' ? rowActive : rowIdle}`}
          >
            <MessageSquare className="h-4 w-4" />
          </Link>
        </Tip>
      </div>
    );
  }

  const groups = groupThreadsByDate(threads);
  // The focus was on the row that goes: it moves to the next row (the one
  // before at the end), or to "New chat" once none is left.
  const removeThread = async (threadId: string) => {
    const order = groups.flatMap((group) => group.threads.map((thread) => thread.id));
    const at = order.indexOf(threadId);
    const neighbour = order[at + 1] ?? order[at - 1];
    await useChatStore.getState().deleteThread(threadId);
    const next = neighbour === undefined ? null : document.querySelector<HTMLElement>(`[data-thread-id="${CSS.escape(neighbour)}"]`);
    (next ?? document.querySelector<HTMLElement>('[data-new-chat]'))?.focus();
  };
  return (
    <ScrollArea.Root className="min-h-0 flex-1 overflow-hidden">
      <ScrollArea.Viewport className="h-full w-full px-3 pt-2 [&>div]:!block">
        {failed && (
          <div className="mb-2">
            <LoadError message={texts.conversationsFailed} onRetry={() => void useChatStore.getState().loadThreads()} />
          </div>
        )}
        {failed && groups.length === 0 ? null : groups.length === 0 ? (
          <p className="px-2.5 py-2 text-xs text-muted-foreground">{texts.noConversations}</p>
        ) : (
          groups.map((group) => (
            <section key={group.label} className="mb-3">
              <h3 className="px-2.5 pb-1 text-[11px] font-medium tracking-wide text-muted-foreground [font-variant:small-caps]">
                {group.label}
              </h3>
              {group.threads.map((thread) => {
                const active = thread.id === activeThreadId && pathname === '/';
                return (
                  <div key={thread.id} className="group relative">
                    <button
                      type="button"
                      data-thread-id={thread.id}
                      onClick={() => {
                        void useChatStore.getState().setActiveThread(thread.id);
                        void navigate('/');
                      }}
                      className={`${rowBase} pr-8 text-left ${active ? rowActive : rowIdle}`}
                    >
                      <MessageSquare className="h-3.5 w-3.5 shrink-0" />
                      <span className="truncate">{thread.title}</span>
                    </button>
                    <button
                      type="button"
                      aria-label={texts.delete}
                      onClick={() => void removeThread(thread.id)}
                      className="absolute top-1/2 right-1.5 hidden -translate-y-1/2 rounded p-1 text-muted-foreground group-focus-within:block group-hover:block hover:text-destructive"
                    >
                      <Trash2 className="h-3.5 w-3.5" />
                    </button>
                  </div>
                );
              })}
            </section>
          ))
        )}
      </ScrollArea.Viewport>
      <ScrollArea.Scrollbar orientation="vertical" className="w-[5px]">
        <ScrollArea.Thumb className="rounded-[3px] bg-muted-foreground/30 hover:bg-muted-foreground/50" />
      </ScrollArea.Scrollbar>
    </ScrollArea.Root>
  );
}

function Footer({ collapsed, version }: { collapsed: boolean; version: string | null }) {
  const { pathname } = useLocation();
  const userName = useAppStore((state) => state.userName);
  const userAvatar = useAppStore((state) => state.userAvatar);
  const settingsActive = pathname.startsWith('/settings');
  const settingsLink = (
    <Tip label={texts.settings}>
      <Link
        to="/settings"
        aria-label={texts.settings}
        className={`flex h-8 w-8 items-center justify-center rounded-md ${settingsActive ? rowActive : rowIdle}`}
      >
        <Settings className="h-4 w-4" />
      </Link>
    </Tip>
  );
  if (collapsed) return <div className="flex justify-center border-t border-sidebar-border py-3">{settingsLink}</div>;
  const initial = userName.charAt(0).toUpperCase() || 'U';
  return (
    <div className="border-t border-sidebar-border px-3 py-3">
      <div className="flex items-center gap-2.5">
        {userAvatar ? (
          <img src={userAvatar} alt="" className="h-8 w-8 shrink-0 rounded-full object-cover" />
        ) : (
          <div className="brand-gradient flex h-8 w-8 shrink-0 items-center justify-center rounded-full text-sm font-semibold text-white">
            {initial}
          </div>
        )}
        <div className="min-w-0 flex-1">
          <p className="truncate text-sm font-medium">{userName || texts.localUser}</p>
          <p className="truncate text-xs text-muted-foreground">{texts.tagline}</p>
        </div>
        {settingsLink}
      </div>
      {version !== null && (
        <p className="mt-2 px-0.5 text-[11px] text-muted-foreground">
          {texts.versionPrefix}
          {version}
        </p>
      )}
    </div>
  );
}

export function Sidebar() {
  const collapsed = useAppStore((state) => state.sidebarCollapsed);
  const version = useSidebarData();
  return (
    <aside
      data-testid="sidebar"
      className="flex h-full shrink-0 flex-col border-r border-sidebar-border bg-sidebar text-sidebar-foreground transition-[width] duration-200"
      style={{ width: collapsed ? 64 : 240 }}
    >
      <TopStrip collapsed={collapsed} />
      <Actions collapsed={collapsed} />
      <Navigation collapsed={collapsed} />
      <ChatHistory collapsed={collapsed} />
      <Footer collapsed={collapsed} version={version} />
    </aside>
  );
}
