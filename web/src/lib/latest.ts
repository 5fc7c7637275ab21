// A list or panel applies only the answer to its latest request, and none
// after it has gone: an older, slower answer must not overwrite a newer one.
import { useEffect, useState } from 'react';

export class LatestRequest {
  private sequence = 0;
  private closed = false;

  // Starts a request; the returned check says whether it is still the latest.
  begin(): () => boolean {
    const mine = ++this.sequence;
    return () => !this.closed && mine === this.sequence;
  }

  // After this no answer applies (the view went away).
  close(): void {
    this.closed = true;
  }
}

// One LatestRequest for the life of a component.
export function useLatestRequest(): LatestRequest {
  const [latest] = useState(() => new LatestRequest());
  useEffect(() => () => latest.close(), [latest]);
  return latest;
}
