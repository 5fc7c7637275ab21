// Every text the insight popup shows.
export const texts = {
  label: 'Velmarin',
  snoozes: [
    ['30m', 30],
    ['2h', 120],
    ['8h', 480],
  ] as const,
  dismiss: 'Dismiss',
};
