import { Keyboard } from 'lucide-react';
import { useEffect, useState } from 'react';
import { appVersion } from '../../ipc';
import { pageShortcut } from '../../lib/platform';
import { Card } from './Card';
import { texts } from './texts';

export function AboutTab() {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    appVersion()
      .then((value) => current && setVersion(value))
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, []);

  const shortcuts = [
    [texts.quickCapture, pageShortcut('K')],
    [texts.boardDeleteNode, texts.backspace],
  ] as const;
  return (
    <>
      <Card>
        <div className="flex items-center gap-4">
          <img src="/logo.svg" alt="" className="h-12 w-12 dark:invert" />
          <div className="flex flex-col gap-0.5">
            <h2 className="text-base font-semibold">{texts.productName}</h2>
            <p className="text-sm text-muted-foreground">{texts.versionLine(version)}</p>
          </div>
        </div>
        <p className="text-sm text-muted-foreground">{texts.about}</p>
      </Card>
      <Card>
        <h2 className="text-xs font-semibold tracking-wide text-muted-foreground [font-variant:small-caps]">
          {texts.keyboardShortcuts}
        </h2>
        <ul className="flex flex-col gap-2">
          {shortcuts.map(([name, key]) => (
            <li key={name} className="flex items-center justify-between text-sm">
              <span className="flex items-center gap-2">
                <Keyboard className="h-4 w-4 text-muted-foreground" />
                {name}
              </span>
              <kbd className="rounded border border-border bg-muted px-1.5 py-0.5 font-mono text-xs">{key}</kbd>
            </li>
          ))}
        </ul>
      </Card>
    </>
  );
}
