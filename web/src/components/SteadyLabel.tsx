// A button's label that changes for a moment ("Copy", then "Copied") keeps
// the room of its longest form, so the buttons beside it neither move nor
// wrap to another line meanwhile.
export function SteadyLabel({ shown, forms }: { shown: string; forms: readonly string[] }) {
  return (
    <span className="inline-grid">
      {[shown, ...forms.filter((form) => form !== shown)].map((form) => (
        <span key={form} aria-hidden={form !== shown} className={`col-start-1 row-start-1 whitespace-nowrap ${form === shown ? '' : 'invisible'}`}>
          {form}
        </span>
      ))}
    </span>
  );
}
