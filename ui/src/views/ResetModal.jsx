import { isPlainEnter } from '../lib/keys.js';

export default function ResetModal({ text, onText, error, busy, onSubmit, onCancel }) {
  return (
    <>
      <div className="security-title">重置保管库</div>
      <div className="security-text">这会删除本地 `vault.dat`，所有条目都会被清空。输入 RESET 继续。</div>
      <input className="fl-input" type="text" placeholder="输入 RESET" value={text}
        onChange={(e) => onText(e.target.value)}
        onKeyDown={(e) => { if (isPlainEnter(e) && !busy) onSubmit(); }} />
      <div className="err-msg security-err">{error}</div>
      <div className="btn-row">
        <button type="button" className="btn-cancel" onClick={onCancel}>取消</button>
        <button type="button" className="btn-save danger-save" disabled={busy} onClick={onSubmit}>
          {busy ? '重置中...' : '确认重置'}
        </button>
      </div>
    </>
  );
}
