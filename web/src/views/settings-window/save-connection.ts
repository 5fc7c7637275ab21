// Where the Settings window stores its two fields: the service address as
// "server_url" and a new token through connect_token, which checks it with
// the service before storing it.
import { connectToken, setConfigValue } from '../../lib/api';

export interface ConnectionForm {
  url: string;
  token: string;
}

// https anywhere; plain http only to this machine, since the token travels
// to this address.
export function isAcceptedServiceUrl(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.protocol === 'https:') return true;
  return url.protocol === 'http:' && ['127.0.0.1', '[::1]', 'localhost'].includes(url.hostname);
}

// `shownUrl` is what the form started with, `storedUrl` the stored setting
// (null when there is none). Throws on any failure; a refused token puts the
// previous address back.
export async function saveConnection(form: ConnectionForm, shownUrl: string, storedUrl: string | null): Promise<void> {
  const url = form.url.trim();
  if (!isAcceptedServiceUrl(url)) throw new Error(`Not an accepted service address: ${url}`);
  const urlChanged = url !== shownUrl;
  if (urlChanged) await setConfigValue('server_url', url);
  const token = form.token.trim();
  if (token === '') return;
  try {
    await connectToken(token);
  } catch (error) {
    if (urlChanged && storedUrl !== null) await setConfigValue('server_url', storedUrl).catch(() => undefined);
    throw error;
  }
}
