import { describe, expect, it } from 'vitest';
import { texts as dashboardTexts } from '../views/dashboard/texts';
import { texts as mainTexts } from '../views/main/texts';
import { quickCaptureSource, quickSaveSource, sourceName } from './capture-sources';

describe('capture sources', () => {
  it.each([
    ['vode_zed', 'Screen'],
    ['vari_vuravoduv', 'Clipboard'],
    ['dode_roraror', 'Writing'],
    ['selection', 'Selection'],
    ['meeting', 'Meeting'],
    [quickCaptureSource, 'Quick Capture'],
    [quickSaveSource, 'Quick Save'],
    ['', undefined],
    ['some_tool', undefined],
    ['toString', undefined],
  ])('%j is shown as %j', (source, name) => expect(sourceName(source)).toBe(name));
});

describe('counted texts', () => {
  it.each([
    [dashboardTexts.capturedRecently(1), '1 memory captured in the last 24 hours.'],
    [dashboardTexts.capturedRecently(2), '2 memories captured in the last 24 hours.'],
    [mainTexts.unreadNotifications(1), '1 unread notification'],
    [mainTexts.unreadNotifications(0), '0 unread notifications'],
  ])('%j', (shown, expected) => expect(shown).toBe(expected));
});
