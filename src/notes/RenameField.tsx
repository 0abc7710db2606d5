import { useEffect, useRef } from 'react';

interface RenameFieldProps {
  value: string;
  error: string | null;
  onChange: (value: string) => void;
  onSubmit: () => void;
  onCancel: () => void;
  fieldKey: string;
}

export function RenameField({ value, error, onChange, onSubmit, onCancel, fieldKey }: RenameFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  // Escape closes the field; the blur that follows must not submit it.
  const cancelled = useRef(false);
  useEffect(() => {
    cancelled.current = false;
    const frame = requestAnimationFrame(() => {
      input.current?.focus();
      input.current?.select();
    });
    return () => cancelAnimationFrame(frame);
  }, [fieldKey]);
  useEffect(() => {
    if (error === null) return;
    const frame = requestAnimationFrame(() => input.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [error]);
  return (
    <div className="flex min-w-0 flex-col">
      <input
        ref={input}
        aria-label="Note filename"
        className="settings-input py-1 text-sm"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            onSubmit();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            cancelled.current = true;
            onCancel();
          }
        }}
        onBlur={() => {
          if (!cancelled.current) onSubmit();
        }}
      />
      {error ? <span className="mt-1 text-xs text-red-600 dark:text-red-400">{error}</span> : null}
    </div>
  );
}
