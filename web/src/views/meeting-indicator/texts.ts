// Every text the recording pill shows.
export const texts = { stop: 'Stop', stopFailed: 'Failed to stop meeting:' };
