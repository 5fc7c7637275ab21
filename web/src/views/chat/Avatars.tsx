import { User } from 'lucide-react';

export function AssistantAvatar() {
  return (
    <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-violet-100 dark:bg-violet-500/20">
      <img src="/logo.svg" alt="" className="h-4 w-4 dark:invert" />
    </div>
  );
}

export function UserAvatar() {
  return (
    <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-primary text-primary-foreground">
      <User className="h-4 w-4" />
    </div>
  );
}
