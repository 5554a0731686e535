// Small line drawings in the theme's colours; the page carries no pictures.

export function PadlockIcon() {
  return (
    <svg width="15" height="15" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <rect x="4" y="11" width="16" height="10" rx="2.5" />
      <path d="M8 11V7.5a4 4 0 0 1 8 0V11" />
    </svg>
  );
}

export function FingerprintIcon({ size = 15 }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8"
      strokeLinecap="round" aria-hidden="true">
      <path d="M6.5 6.2A8 8 0 0 1 19.4 9" />
      <path d="M4.3 10.5A8 8 0 0 1 5 8.4" />
      <path d="M8 19.5c1-2 1.5-4.2 1.5-6.5a2.5 2.5 0 0 1 5 0c0 1.2-.1 2.4-.3 3.5" />
      <path d="M12 13c0 3-.7 5.7-2 8" />
      <path d="M5.2 16.5c.5-1.1.8-2.3.8-3.5a6 6 0 0 1 12 0c0 2-.2 4-.7 6" />
      <path d="M16.7 20.5c.2-.6.4-1.3.5-2" />
    </svg>
  );
}

export function WindowIcon() {
  return (
    <svg width="13" height="13" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.4"
      aria-hidden="true">
      <rect x="1.5" y="2.5" width="13" height="11" rx="2" />
      <path d="M1.5 5.5h13" />
    </svg>
  );
}

/** The fingerprint of the demonstration scanner: violet arcs around a centre. */
export function ScannerPrint() {
  return (
    <svg className="bio-fp" width="64" height="64" viewBox="0 0 64 64" fill="none" stroke="#6e6cf6"
      strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <path d="M18 14a22 22 0 0 1 32 4" opacity=".55" />
      <path d="M12 26a21 21 0 0 1 3-6" opacity=".55" />
      <path d="M14 44c1.5-3 2-6.5 2-10a16 16 0 0 1 32 0c0 5-.6 10-2 14" opacity=".75" />
      <path d="M22 52c2.5-5 4-11 4-18a6 6 0 0 1 12 0c0 3-.3 6-.9 9" />
      <path d="M32 34c0 8-1.6 15-5 21" />
      <path d="M40 51c.8-2 1.4-4.2 1.8-6.5" opacity=".85" />
      <path d="M20 38c.2-1.3.3-2.6.3-4a11.7 11.7 0 0 1 23.4 0" opacity=".65" />
    </svg>
  );
}

export function SuccessCheck() {
  return (
    <svg width="42" height="42" viewBox="0 0 42 42" fill="none" aria-hidden="true">
      <path className="succ-check" d="M11 22l7 7 14-15" stroke="#34c759" strokeWidth="3.5" strokeLinecap="round"
        strokeLinejoin="round" pathLength="60" />
    </svg>
  );
}
