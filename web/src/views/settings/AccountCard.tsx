import { Loader2, User } from 'lucide-react';
import { useState } from 'react';
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';
import { TOKEN_PREFIX } from '../../lib/constants';
import { Card, fieldClass, outlinedButton, primaryButton } from './Card';
import type { Profile } from './profile';
import { texts } from './texts';

interface AccountCardProps {
  profile: Profile;
  connected: boolean;
  onConnectedChange: (connected: boolean) => void;
  onSignedOut: () => void;
}

function errorText(error: unknown): string {
  return error instanceof Error && error.message !== '' ? error.message : texts.connectFailed;
}

function ConnectForm({ onConnected }: { onConnected: () => void }) {
  const [token, setToken] = useState('');
  const [connecting, setConnecting] = useState(false);
  const [error, setError] = useState('');

  const connect = async () => {
    setConnecting(true);
    try {
      await api.connectToken(token.trim());
      setToken('');
      onConnected();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setConnecting(false);
    }
  };

  return (
    <Card title={texts.connectAccount} line={texts.connectHint}>
      <div className="flex flex-col gap-1.5">
        <div className="flex gap-2">
          <input
            value={token}
            aria-label={texts.tokenLabel}
            placeholder={texts.tokenPlaceholder(TOKEN_PREFIX)}
            onChange={(event) => {
              setToken(event.target.value);
              setError('');
            }}
            className={`${fieldClass} font-mono`}
          />
          <button
            type="button"
            disabled={connecting || token.trim() === ''}
            onClick={() => void connect()}
            className={primaryButton}
          >
            {connecting && <Loader2 className="h-4 w-4 animate-spin" />}
            {texts.connect}
          </button>
        </div>
        {error !== '' && <p className="text-sm text-red-500">{error}</p>}
      </div>
      <div className="flex items-center gap-3 text-xs text-muted-foreground">
        <span className="h-px flex-1 bg-border" />
        {texts.or}
        <span className="h-px flex-1 bg-border" />
      </div>
      <button type="button" onClick={() => void api.openLoginPage().catch(() => undefined)} className={outlinedButton}>
        <User className="h-4 w-4" />
        {texts.signInViaBrowser}
      </button>
    </Card>
  );
}

export function AccountCard({ profile, connected, onConnectedChange, onSignedOut }: AccountCardProps) {
  const [signingOut, setSigningOut] = useState(false);
  if (!connected) return <ConnectForm onConnected={() => onConnectedChange(true)} />;

  // A sign-out that failed leaves the account connected (the token may
  // still be stored), without a message.
  const signOut = async () => {
    setSigningOut(true);
    try {
      await api.signOut();
      onSignedOut();
      useAppStore.getState().setUserName('');
      useAppStore.getState().setUserAvatar(null);
      onConnectedChange(false);
    } catch {
      // nothing to undo
    } finally {
      setSigningOut(false);
    }
  };

  return (
    <Card>
      <div className="flex items-center justify-between gap-3">
        <p className="min-w-0 truncate text-sm">
          {texts.signedInAs}
          <span className="font-medium">{profile.email || profile.name || texts.someUser}</span>
        </p>
        <button type="button" disabled={signingOut} onClick={() => void signOut()} className={outlinedButton}>
          {signingOut && <Loader2 className="h-4 w-4 animate-spin" />}
          {texts.signOut}
        </button>
      </div>
    </Card>
  );
}
