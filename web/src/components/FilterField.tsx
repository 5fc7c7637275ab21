import { Search } from 'lucide-react';

interface FilterFieldProps {
  value: string;
  label: string;
  placeholder: string;
  onChange: (value: string) => void;
}

// A text field that narrows a list already loaded.
export function FilterField({ value, label, placeholder, onChange }: FilterFieldProps) {
  return (
    <div className="relative">
      <Search className="absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
      <input
        aria-label={label}
        value={value}
        placeholder={placeholder}
        className="w-full rounded-md border bg-background py-2 pl-9 pr-3 text-sm outline-none focus:ring-2 focus:ring-ring"
        onChange={(event) => onChange(event.target.value)}
      />
    </div>
  );
}
