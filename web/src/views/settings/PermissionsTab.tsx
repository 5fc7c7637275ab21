import { CircleCheck, CircleX, Loader2, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import * as api from '../../lib/api';
import { useLatestRequest } from '../../lib/latest';
import { Card, outlinedButton, primaryButton } from './Card';
import { micSteps, screenSteps, texts, type Step } from './texts';

interface Permissions {
  screen: boolean;
  mic: boolean;
}

// The screen's card is red while it is not granted, the microphone's amber.
const permissionCards = [
  {
    setting: 'screen',
    title: texts.screenRecording,
    grantedText: texts.screenGranted,
    deniedText: texts.screenDenied,
    tone: 'red',
    steps: screenSteps,
    stepsTitle: texts.howToRead,
    // Nothing to grant on a Wayland session: no settings to open.
    button: null,
  },
  {
    setting: 'mic',
    title: texts.microphone,
    grantedText: texts.micGranted,
    deniedText: texts.micDenied,
    tone: 'amber',
    steps: micSteps,
    stepsTitle: texts.howToEnable,
    button: texts.openMicSettings,
  },
] as const;

function Steps({ title, steps }: { title: string; steps: readonly Step[] }) {
  return (
    <div className="flex flex-col gap-0.5 text-xs text-muted-foreground">
      <span className="font-medium text-foreground">{title}</span>
      {steps.map(([before, emphasised, after]) => (
        <span key={before}>
          {before}
          {emphasised !== '' && <strong className="text-foreground">{emphasised}</strong>}
          {after}
        </span>
      ))}
    </div>
  );
}

interface PermissionCardProps {
  title: string;
  granted: boolean;
  grantedText: string;
  deniedText: string;
  tone: 'red' | 'amber';
  steps: readonly Step[];
  stepsTitle: string;
  button: string | null;
  setting: 'screen' | 'mic';
}

const tones = {
  red: { border: 'border-red-500/40 bg-red-500/5', text: 'text-red-700 dark:text-red-400', button: primaryButton },
  amber: { border: 'border-amber-500/40 bg-amber-500/5', text: 'text-amber-700 dark:text-amber-400', button: outlinedButton },
};

function PermissionCard({
  title,
  granted,
  grantedText,
  deniedText,
  tone,
  steps,
  stepsTitle,
  button,
  setting,
}: PermissionCardProps) {
  const style = tones[tone];
  return (
    <div
      data-testid={`permission-${setting}`}
      className={`flex flex-col gap-3 rounded-lg border p-4 ${granted ? 'border-green-500/40 bg-green-500/5' : style.border}`}
    >
      <span className="text-sm font-medium">{title}</span>
      {granted ? (
        <span className="flex items-center gap-1.5 text-sm text-green-600 dark:text-green-400">
          <CircleCheck className="h-4 w-4" />
          {grantedText}
        </span>
      ) : (
        <>
          <span className={`flex items-center gap-1.5 text-sm ${style.text}`}>
            <CircleX className="h-4 w-4" />
            {deniedText}
          </span>
          <Steps title={stepsTitle} steps={steps} />
          {button !== null && (
            <button
              type="button"
              onClick={() => void api.openPrivacySettings(setting).catch(() => undefined)}
              className={`${style.button} self-start`}
            >
              {button}
            </button>
          )}
        </>
      )}
    </div>
  );
}

// A check that fails counts as not granted.
const granted = (check: () => Promise<boolean>) => check().then((value) => value === true, () => false);

const readPermissions = async (): Promise<Permissions> => {
  const [screen, mic] = await Promise.all([granted(api.checkScreenPermission), granted(api.checkMicPermission)]);
  return { screen, mic };
};

export function PermissionsTab() {
  const [permissions, setPermissions] = useState<Permissions | null>(null);
  const [checking, setChecking] = useState(true);
  const latest = useLatestRequest();

  const check = useCallback(() => {
    const isLatest = latest.begin();
    void readPermissions().then((found) => {
      if (!isLatest()) return;
      setPermissions(found);
      setChecking(false);
    });
  }, [latest]);

  useEffect(() => {
    check();
  }, [check]);

  return (
    <Card title={texts.systemPermissions} line={texts.permissionsLine}>
      {checking && (
        <p className="flex items-center gap-2 text-sm text-muted-foreground">
          <Loader2 className="h-4 w-4 animate-spin" />
          {texts.checkingPermissions}
        </p>
      )}
      {permissions !== null && (
        <>
          {permissionCards.map((card) => (
            <PermissionCard key={card.setting} {...card} granted={permissions[card.setting]} />
          ))}
        </>
      )}
      <button type="button" disabled={checking} onClick={() => {
          setChecking(true);
          check();
        }} className={`${outlinedButton} self-start`}>
        <RefreshCw className={`h-4 w-4 ${checking ? 'animate-spin' : ''}`} />
        {texts.recheck}
      </button>
    </Card>
  );
}
