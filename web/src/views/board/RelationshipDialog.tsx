// Asks for the kind (and label) of a relationship the user drew.
import * as Dialog from '@radix-ui/react-dialog';
import { useState } from 'react';
import { radios } from '../../lib/keyboard';
import { RELATIONSHIP_KINDS, relationColor } from './colors';
import { texts } from './texts';

const kinds = RELATIONSHIP_KINDS.map((option) => option.kind);

export function RelationshipDialog({
  open,
  onCreate,
  onCancel,
}: {
  open: boolean;
  onCreate: (kind: string, label: string) => void;
  onCancel: () => void;
}) {
  const [kind, setKind] = useState<string>('same_topic');
  const [label, setLabel] = useState('');
  const kindRadios = radios('relationship', kinds, kind, setKind);
  const create = () => {
    onCreate(kind, label);
    setKind('same_topic');
    setLabel('');
  };
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onCancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-50 w-[420px] -translate-x-1/2 -translate-y-1/2 rounded-xl border bg-background p-5 text-foreground shadow-xl">
          <Dialog.Title className="text-base font-semibold">{texts.createRelationship}</Dialog.Title>
          <Dialog.Description className="mt-1 text-sm text-muted-foreground">{texts.relationshipExplain}</Dialog.Description>
          {/* A heading, not a label: a click on it must not choose the first kind. */}
          <div className="mt-4 block text-sm font-medium">
            {texts.relationshipType}
            <div {...kindRadios.group} aria-label={texts.relationshipType} className="mt-1.5 grid grid-cols-2 gap-1">
              {RELATIONSHIP_KINDS.map((option) => (
                <button
                  key={option.kind}
                  type="button"
                  {...kindRadios.radio(option.kind)}
                  className={`flex items-center gap-2 rounded-md border px-2 py-1.5 text-left text-sm ${
                    kind === option.kind ? 'border-primary bg-accent' : 'hover:bg-muted'
                  }`}
                >
                  <span className="h-0.5 w-4 shrink-0" style={{ background: relationColor(option.kind) }} />
                  {option.label}
                </button>
              ))}
            </div>
          </div>
          <label className="mt-4 block text-sm font-medium">
            {texts.labelOptional}
            <input
              value={label}
              onChange={(event) => setLabel(event.target.value)}
              placeholder={texts.labelPlaceholder}
              className="mt-1.5 w-full rounded-md border bg-background px-3 py-1.5 text-sm font-normal outline-none focus:ring-2 focus:ring-ring/40"
            />
          </label>
          <div className="mt-5 flex justify-end gap-2">
            <button type="button" onClick={onCancel} className="rounded-md border px-3 py-1.5 text-sm hover:bg-muted">
              {texts.cancel}
            </button>
            <button type="button" onClick={create} className="rounded-md bg-primary px-3 py-1.5 text-sm font-medium text-primary-foreground">
              {texts.create}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
