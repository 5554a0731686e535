// The page's single road to the backend and to the shell. Settled once at module load: a page is
// either wholly inside the shell or wholly in the browser preview for its whole life.
import { mockInvoke } from './preview.js';

const shellBridge = typeof window !== 'undefined' ? window.__SHELL__ : undefined;

/** True when the shell injected its bridge before any page script ran. */
export const HAS_BRIDGE = Boolean(shellBridge);

function readWindowLabel() {
  try {
    const label = shellBridge.metadata.currentWindow.label;
    return typeof label === 'string' && label ? label : null;
  } catch {
    return null;
  }
}

/** The page's own window ("main"), or null outside the shell: window operations are then skipped. */
export const WINDOW_LABEL = readWindowLabel();

// Shown when a failure cannot even be turned into text (its own toString throws).
const UNREADABLE_FAILURE = '未知错误';

function failureText(err) {
  if (typeof err === 'string') return err;
  try {
    return String(err);
  } catch {
    return UNREADABLE_FAILURE;
  }
}

/**
 * Sends one of the backend's commands; resolves with its result, rejects with its message as text.
 * Never throws, whatever the name and arguments do when they are read or serialised.
 */
export function invokeCommand(name, args) {
  let pending;
  try {
    pending = HAS_BRIDGE ? shellBridge.invoke(name, args ?? {}) : mockInvoke(name, args);
  } catch (err) {
    pending = Promise.reject(err);
  }
  return Promise.resolve(pending).then(undefined, (err) => {
    throw failureText(err);
  });
}

// Shell operations go straight to the bridge. Without it the call fails with the browser's own
// error (there is no bridge object to call), which callers show or ignore.
function shellCall(cmd, args) {
  return new Promise((resolve) => resolve(shellBridge.invoke(cmd, args)));
}

export function writeClipboardText(text) {
  return shellCall('clipboard.write_text', { text });
}

export function revealInFolder(path) {
  return shellCall('opener.reveal_item_in_dir', { paths: [path] });
}

/** Opens the save-file dialog; the dialog's client is a separate module fetched on first use. */
export async function saveFileDialog(options) {
  const { save } = await import('./dialogClient.js');
  return save(options);
}

function windowCall(op, extra) {
  if (!WINDOW_LABEL) return Promise.resolve(null);
  return shellCall(`window.${op}`, { label: WINDOW_LABEL, ...extra });
}

export const windowOps = {
  startDragging: () => windowCall('start_dragging'),
  minimize: () => windowCall('minimize'),
  close: () => windowCall('close'),
  maximize: () => windowCall('maximize'),
  unmaximize: () => windowCall('unmaximize'),
  center: () => windowCall('center'),
  setSize: (width, height) => windowCall('set_size', { value: { width, height } }),
};
