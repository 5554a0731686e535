import { SIZE_LABELS } from '../lib/prefs.js';
import { WindowIcon } from './Icons.jsx';

/** The page's own title bar: the window has no system frame. */
export default function TitleBar({ windowSize, fontScale, onDrag, onCycleSize, onCycleFont, onMinimize, onClose }) {
  const sizeLabel = SIZE_LABELS[windowSize];
  const fontLabel = SIZE_LABELS[fontScale];
  return (
    <div className="window-bar" onMouseDown={onDrag}>
      <div className="window-brand">
        <div className="window-brand-mark">C</div>
        <div className="window-title">Cindrel</div>
      </div>
      <div className="window-actions">
        <button type="button" className="window-action font-scale-btn" title={`界面大小：${sizeLabel}（点击切换）`}
          onClick={onCycleSize}>
          <WindowIcon />
          <span className="fz-label">{sizeLabel}</span>
        </button>
        <button type="button" className="window-action font-scale-btn" title={`字体大小：${fontLabel}（点击切换）`}
          onClick={onCycleFont}>
          <span className="fz-indicator">A</span>
          <span className="fz-label">{fontLabel}</span>
        </button>
        <button type="button" className="window-action" onClick={onMinimize}>−</button>
        <button type="button" className="window-action close" onClick={onClose}>×</button>
      </div>
    </div>
  );
}
