// Key names as the user's system writes them.

export function isMac(userAgent: string = navigator.userAgent): boolean {
  return userAgent.includes('Mac');
}

// A key pressed with Command (Mac) or Control (elsewhere) inside a page.
export function pageShortcut(key: string, userAgent?: string): string {
  return isMac(userAgent) ? `⌘${key}` : `Ctrl+${key}`;
}

// The desktop's global shortcuts: Command+Shift on a Mac, Super+Shift here.
export function globalShortcut(key: string, userAgent?: string): string {
  return isMac(userAgent) ? `⌘⇧${key}` : `Super+Shift+${key}`;
}

// Command on a Mac, Control elsewhere; either counts, as both are how users
// reach the page's shortcuts.
export function hasShortcutModifier(event: { metaKey: boolean; ctrlKey: boolean }): boolean {
  return event.metaKey || event.ctrlKey;
}
