import * as Switch from '@radix-ui/react-switch';
import { Moon, Sun } from 'lucide-react';
import { useTheme } from '../../lib/use-theme';
import { Card } from './Card';
import { texts } from './texts';

function Toggle({ label, checked, disabled = false, onChange }: { label: string; checked: boolean; disabled?: boolean; onChange?: () => void }) {
  return (
    <Switch.Root
      aria-label={label}
      checked={checked}
      disabled={disabled}
      onCheckedChange={onChange}
      className="relative h-6 w-11 shrink-0 rounded-full bg-input transition-colors data-[state=checked]:bg-primary disabled:opacity-60"
    >
      <Switch.Thumb className="block h-5 w-5 translate-x-0.5 rounded-full bg-white shadow transition-transform data-[state=checked]:translate-x-[22px]" />
    </Switch.Root>
  );
}

function Row({ title, line, children }: { title: string; line: string; children: React.ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="flex flex-col gap-0.5">
        <span className="text-sm font-medium">{title}</span>
        <span className="text-xs text-muted-foreground">{line}</span>
      </div>
      {children}
    </div>
  );
}

export function PreferencesTab() {
  const { theme, toggleTheme } = useTheme();
  const ThemeIcon = theme === 'dark' ? Moon : Sun;
  return (
    <>
      <Card>
        <Row title={texts.darkMode} line={texts.darkModeLine}>
          <div className="flex items-center gap-2">
            <ThemeIcon className="h-4 w-4 text-muted-foreground" />
            <Toggle label={texts.darkMode} checked={theme === 'dark'} onChange={toggleTheme} />
          </div>
        </Row>
      </Card>
      <Card title={texts.aiBehavior}>
        {/* Both always run; the switches only say so. */}
        <Row title={texts.autoTriage} line={texts.autoTriageLine}>
          <Toggle label={texts.autoTriage} checked disabled />
        </Row>
        <Row title={texts.autoLink} line={texts.autoLinkLine}>
          <Toggle label={texts.autoLink} checked disabled />
        </Row>
      </Card>
    </>
  );
}
