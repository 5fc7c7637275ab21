import { Camera, Check, Loader2 } from 'lucide-react';
import { useRef, useState, type ChangeEvent } from 'react';
import { useTimeouts } from '../../lib/use-timeouts';
import { AccountCard } from './AccountCard';
import { AVATAR_TYPES, checkAvatar, readDataUrl } from './avatar';
import { Card, fieldClass, primaryButton } from './Card';
import { saveProfile, type Profile } from './profile';
import { texts } from './texts';

const savedShownMs = 2000;

function Avatar({ profile, onPick }: { profile: Profile; onPick: () => void }) {
  const initial = profile.name.charAt(0).toUpperCase() || 'U';
  return (
    <button
      type="button"
      aria-label={texts.uploadPhoto}
      onClick={onPick}
      className="group relative h-16 w-16 shrink-0 overflow-hidden rounded-full"
      data-testid="avatar"
    >
      {profile.avatar !== null ? (
        <img src={profile.avatar} alt="" className="h-full w-full object-cover" />
      ) : (
        <span className="brand-gradient flex h-full w-full items-center justify-center text-2xl font-semibold text-white">
          {initial}
        </span>
      )}
      <span className="absolute inset-0 hidden items-center justify-center bg-black/40 text-white group-hover:flex">
        <Camera className="h-5 w-5" />
      </span>
    </button>
  );
}

interface ProfileTabProps {
  profile: Profile;
  onChange: (profile: Profile) => void;
  connected: boolean;
  onConnectedChange: (connected: boolean) => void;
}

export function ProfileTab({ profile, onChange, connected, onConnectedChange }: ProfileTabProps) {
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  const later = useTimeouts();

  const pickFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (file === undefined) return;
    const check = checkAvatar(file);
    if (check === 'too-large') window.alert(texts.imageTooLarge);
    if (check !== 'ok') return;
    try {
      onChange({ ...profile, avatar: await readDataUrl(file) });
    } catch {
      // An unreadable file leaves the avatar as it was.
    }
  };

  const save = async () => {
    setSaving(true);
    try {
      await saveProfile(profile);
      setSaved(true);
      later(() => setSaved(false), savedShownMs);
    } catch {
      // The keys written so far stay; no check mark.
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <Card>
        <div className="flex items-center gap-4">
          <Avatar profile={profile} onPick={() => chooser.current?.click()} />
          <div className="flex flex-col gap-0.5">
            <h2 className="text-base font-semibold">{texts.yourProfile}</h2>
            <p className="text-sm text-muted-foreground">{texts.localProfile}</p>
            <button
              type="button"
              onClick={() => chooser.current?.click()}
              className="self-start text-sm font-medium text-primary hover:underline"
            >
              {texts.uploadPhoto}
            </button>
          </div>
          <input
            ref={chooser}
            type="file"
            accept={AVATAR_TYPES}
            className="hidden"
            data-testid="avatar-file"
            onChange={(event) => void pickFile(event)}
          />
        </div>
        <label className="flex flex-col gap-1.5 text-sm font-medium">
          {texts.name}
          <input
            value={profile.name}
            placeholder={texts.namePlaceholder}
            onChange={(event) => onChange({ ...profile, name: event.target.value })}
            className={fieldClass}
          />
        </label>
        <label className="flex flex-col gap-1.5 text-sm font-medium">
          {texts.email}
          <input
            type="email"
            value={profile.email}
            placeholder={texts.emailPlaceholder}
            onChange={(event) => onChange({ ...profile, email: event.target.value })}
            className={fieldClass}
          />
        </label>
        <button type="button" disabled={saving} onClick={() => void save()} className={`${primaryButton} self-start`}>
          {saving && <Loader2 className="h-4 w-4 animate-spin" />}
          {saved && <Check className="h-4 w-4" data-testid="profile-saved" />}
          {texts.saveProfile}
        </button>
      </Card>
      <AccountCard
        profile={profile}
        connected={connected}
        onConnectedChange={onConnectedChange}
        onSignedOut={() => onChange({ name: '', email: '', avatar: null })}
      />
    </>
  );
}
