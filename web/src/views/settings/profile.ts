// The profile as the settings page edits it, and its writes.
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';

export interface Profile {
  name: string;
  email: string;
  avatar: string | null;
}

export const emptyProfile: Profile = { name: '', email: '', avatar: null };

export interface StoredProfile {
  profile: Profile;
  connected: boolean;
}

// The three profile keys are read together; any failure leaves the form
// empty. A stored token means the account is connected.
export async function readProfile(): Promise<StoredProfile> {
  const [profile, token] = await Promise.all([
    Promise.all(['user_name', 'user_email', 'user_avatar'].map((key) => api.getConfigValue(key)))
      .then(([name, email, avatar]) => ({ name: name ?? '', email: email ?? '', avatar: avatar || null }))
      .catch(() => emptyProfile),
    api.getConfigValue('auth_token').catch(() => null),
  ]);
  return { profile, connected: Boolean(token) };
}

// One key after the other; the first failure stops the rest (and throws).
export async function saveProfile(profile: Profile): Promise<void> {
  await api.setConfigValue('user_name', profile.name);
  await api.setConfigValue('user_email', profile.email);
  if (profile.avatar !== null) await api.setConfigValue('user_avatar', profile.avatar);
  useAppStore.getState().setUserName(profile.name);
  useAppStore.getState().setUserAvatar(profile.avatar);
}
