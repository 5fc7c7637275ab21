// How a link node reads and opens its address.
const withScheme = (url: string): string => (url.startsWith('http') ? url : `https://${url}`);

export function linkHost(url: string): string {
  try {
    return new URL(withScheme(url)).host;
  } catch {
    return url.replace(/^https?:\/\//, '').replace(/\/$/, '');
  }
}

export const linkHref = withScheme;

export const linkShownTitle = (url: string): string => url.replace(/^https?:\/\//, '').replace(/\/$/, '');
