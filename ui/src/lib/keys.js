// Keyboard helpers shared by the frame's key rules.

/** Enter that is not just confirming an input-method composition. */
export function isPlainEnter(event) {
  if (event.key !== 'Enter') return false;
  const native = event.nativeEvent ?? event;
  return !native.isComposing && native.keyCode !== 229;
}

/** Ctrl+L or Meta+L, either case, with or without other modifiers. */
export function isLockShortcut(event) {
  return Boolean(event.ctrlKey || event.metaKey) && (event.key === 'l' || event.key === 'L');
}
