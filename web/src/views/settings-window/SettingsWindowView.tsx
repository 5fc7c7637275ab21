// A small form for the service address and the account token, and the
// global shortcuts.
import { useEffect, useState, type FormEvent, type KeyboardEvent } from 'react';
import { Check, Key, Settings } from 'lucide-react';
import { getConfigValue } from '../../lib/api';
import { closeWindow } from '../../ipc';
import { globalShortcut } from '../../lib/platform';
import { TOKEN_PREFIX, WEB_BASE_URL } from '../../lib/constants';
import { Spinner } from '../../components/Spinner';
import { PanelHeader, SmallPanel } from '../../components/SmallPanel';
import { useTimeouts } from '../../lib/use-timeouts';
import { saveConnection } from './save-connection';
import { texts } from './texts';

type Status = 'idle' | 'saving' | 'saved' | 'error';

const statusShownMs = 2000;

export default function SettingsWindowView() {
  const [loading, setLoading] = useState(true);
  const [storedUrl, setStoredUrl] = useState<string | null>(null);
  const [shownUrl, setShownUrl] = useState(WEB_BASE_URL);
  const [url, setUrl] = useState(WEB_BASE_URL);
  const [token, setToken] = useState('');
  const [status, setStatus] = useState<Status>('idle');
  const later = useTimeouts();
  const close = () => void closeWindow().catch(() => undefined);

  useEffect(() => {
    getConfigValue('server_url')
      .then((value) => {
        setStoredUrl(value);
        const shown = value === null || value === '' ? WEB_BASE_URL : value;
        setShownUrl(shown);
        setUrl(shown);
      })
      .catch(() => undefined)
      .finally(() => setLoading(false));
  }, []);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (status === 'saving') return;
    setStatus('saving');
    try {
      await saveConnection({ url, token }, shownUrl, storedUrl);
      const saved = url.trim();
      setStoredUrl(saved);
      setShownUrl(saved);
      setStatus('saved');
    } catch (error) {
      console.error(error);
      setStatus('error');
    }
    later(() => setStatus('idle'), statusShownMs);
  }

  function onKeyDown(event: KeyboardEvent) {
    if (event.key === 'Escape') close();
  }

  if (loading) {
    return (
      <SmallPanel>
        <div className="flex flex-1 items-center justify-center">
          <Spinner />
        </div>
      </SmallPanel>
    );
  }
  return (
    <SmallPanel onKeyDown={onKeyDown}>
      <PanelHeader icon={<Settings className="h-4 w-4 text-gray-600" />} title={texts.title} onClose={close} />
      <form noValidate onSubmit={(event) => void submit(event)} className="flex flex-col gap-2 px-4 pt-3">
        <label className="flex flex-col gap-1 text-xs font-medium text-gray-600">
          {texts.apiUrl}
          <input
            type="url"
            value={url}
            onChange={(event) => setUrl(event.target.value)}
            className="rounded-lg border border-gray-200 bg-white px-3 py-1.5 text-sm text-gray-900 outline-none focus:border-indigo-400"
          />
        </label>
        <label className="flex flex-col gap-1 text-xs font-medium text-gray-600">
          <span className="flex items-center gap-1">
            <Key className="h-3 w-3" />
            {texts.apiToken}
          </span>
          <input
            type="password"
            value={token}
            onChange={(event) => setToken(event.target.value)}
            placeholder={`${TOKEN_PREFIX}...`}
            className="rounded-lg border border-gray-200 bg-white px-3 py-1.5 font-mono text-sm text-gray-900 outline-none placeholder:text-gray-500 focus:border-indigo-400"
          />
          <span className="text-[11px] font-normal text-gray-600">{texts.tokenHint}</span>
        </label>
        <div className="flex items-center justify-end gap-3">
          {status === 'saved' && <span className="text-xs text-green-700">{texts.saved}</span>}
          {status === 'error' && <span className="text-xs text-red-600">{texts.failed}</span>}
          <button
            type="submit"
            disabled={status === 'saving'}
            className="flex items-center gap-1.5 rounded-lg bg-[#4F46E5] px-3 py-1.5 text-sm font-medium text-white hover:bg-[#4338CA] disabled:opacity-50"
          >
            {status === 'saving' && <Spinner className="h-4 w-4 text-white" />}
            {status === 'saved' && <Check className="h-4 w-4" />}
            {texts.save}
          </button>
        </div>
      </form>
      <div className="mx-4 mt-3 rounded-lg border border-gray-100 bg-gray-50 px-3 py-2">
        <p className="mb-1 text-[10px] font-semibold tracking-wide text-gray-600">{texts.shortcutsHeading}</p>
        <ul className="flex flex-col text-[11px] leading-4 text-gray-600">
          {texts.shortcuts.map(([name, key]) => (
            <li key={key} className="flex justify-between">
              <span>{name}</span>
              <kbd className="font-mono text-gray-600">{globalShortcut(key)}</kbd>
            </li>
          ))}
        </ul>
      </div>
    </SmallPanel>
  );
}
