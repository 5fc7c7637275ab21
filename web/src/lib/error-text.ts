// A failed command's reason as the user is shown it.
export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));
