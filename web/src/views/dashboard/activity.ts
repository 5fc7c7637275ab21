// The activity chart's labels: a day's date read as local midnight (never
// as UTC, which would show the day before west of Greenwich).

export function localMidnight(date: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (match === null) return null;
  const [, year, month, day] = match;
  return new Date(Number(year), Number(month) - 1, Number(day));
}

export function weekdayLabel(date: string): string {
  return localMidnight(date)?.toLocaleDateString('en-US', { weekday: 'short' }) ?? date;
}

export function tooltipTitle(date: string): string {
  return localMidnight(date)?.toLocaleDateString('en-US', { weekday: 'long', month: 'short', day: 'numeric' }) ?? date;
}

export function greetingForHour(hour: number): 'morning' | 'afternoon' | 'evening' {
  if (hour < 12) return 'morning';
  if (hour < 17) return 'afternoon';
  return 'evening';
}
