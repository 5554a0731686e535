// Page-side client of the shell's save-file dialog; loaded on demand so the main module stays lean.
export function save(options) {
  return window.__SHELL__.invoke('dialog.save', { options });
}
