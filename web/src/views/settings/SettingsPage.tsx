// The settings page: profile and account, theme, permissions, chat
// history, background jobs and the application's version, one tab each.
import { Info, MessageSquare, Settings, Shield, User, Zap, type LucideIcon } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useLocation } from 'react-router';
import { CentredSpinner } from '../../components/Spinner';
import { listen } from '../../ipc';
import { tabs as tabRow } from '../../lib/keyboard';
import { AboutTab } from './AboutTab';
import { AgentLogsTab, initialJobsState, type JobsState } from './AgentLogsTab';
import { ChatTab } from './ChatTab';
import { PermissionsTab } from './PermissionsTab';
import { PreferencesTab } from './PreferencesTab';
import { emptyProfile, readProfile, type Profile } from './profile';
import { ProfileTab } from './ProfileTab';
import { tabs, texts, type Tab } from './texts';

const tabValues = tabs.map(({ value }) => value);

const tabIcons: Record<(typeof tabs)[number]['icon'], LucideIcon> = {
  user: User,
  settings: Settings,
  shield: Shield,
  'message-square': MessageSquare,
  zap: Zap,
  info: Info,
};

function useStoredProfile() {
  const [loading, setLoading] = useState(true);
  const [profile, setProfile] = useState<Profile>(emptyProfile);
  const [connected, setConnected] = useState(false);
  useEffect(() => {
    let current = true;
    void readProfile().then((stored) => {
      if (!current) return;
      setProfile(stored.profile);
      setConnected((already) => already || stored.connected);
      setLoading(false);
    });
    // The browser sign-in ends in the back end, which announces it.
    const stop = listen('auth-complete', () => setConnected(true));
    return () => {
      current = false;
      stop();
    };
  }, []);
  return { loading, profile, setProfile, connected, setConnected };
}

// The tab a link asks for (the permission banner's asks for Permissions).
function askedTab(state: unknown): Tab | null {
  const asked = (state as { tab?: unknown } | null)?.tab;
  return tabValues.find((value) => value === asked) ?? null;
}

export default function SettingsPage() {
  const location = useLocation();
  const [tab, setTab] = useState<Tab>(askedTab(location.state) ?? 'profile');
  // Asked again while the page is open: each visit is a new location.
  const [visit, setVisit] = useState(location.key);
  if (location.key !== visit) {
    setVisit(location.key);
    const asked = askedTab(location.state);
    if (asked !== null) setTab(asked);
  }
  const { loading, profile, setProfile, connected, setConnected } = useStoredProfile();
  const [jobs, setJobs] = useState<JobsState>(initialJobsState);
  const updateJobs = useCallback((update: (state: JobsState) => JobsState) => setJobs(update), []);

  const settingsTabs = tabRow('settings', tabValues, tab, setTab);

  if (loading) return <CentredSpinner />;
  return (
    <div className="mx-auto flex w-full max-w-[672px] flex-col gap-5 px-4 py-6">
      <h1 className="flex items-center gap-2 text-2xl font-semibold">
        <Settings className="h-6 w-6" />
        {texts.heading}
      </h1>
      <div {...settingsTabs.list} className="flex flex-wrap gap-1 rounded-lg bg-muted p-1">
        {tabs.map(({ value, label, icon }) => {
          const Icon = tabIcons[icon];
          const selected = tab === value;
          return (
            <button
              key={value}
              type="button"
              {...settingsTabs.tab(value)}
              className={`flex flex-1 items-center justify-center gap-1.5 rounded-md px-2 py-1.5 text-sm font-medium whitespace-nowrap ${selected ? 'bg-background text-foreground shadow-sm' : 'text-muted-foreground hover:text-foreground'}`}
            >
              <Icon className="h-4 w-4" />
              {label}
            </button>
          );
        })}
      </div>
      <div {...settingsTabs.panel}>
      {tab === 'profile' && (
        <ProfileTab profile={profile} onChange={setProfile} connected={connected} onConnectedChange={setConnected} />
      )}
      {tab === 'preferences' && <PreferencesTab />}
      {tab === 'permissions' && <PermissionsTab />}
      {tab === 'chat' && <ChatTab />}
      {tab === 'agent' && <AgentLogsTab state={jobs} onChange={updateJobs} />}
      {tab === 'about' && <AboutTab />}
      </div>
    </div>
  );
}
