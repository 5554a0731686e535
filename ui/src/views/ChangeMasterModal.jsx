import { isPlainEnter } from '../lib/keys.js';

function matchLine(next, confirm) {
  if (next === '' && confirm === '') return { cls: 'setup-match', text: '' };
  if (next === confirm) return { cls: 'setup-match ok', text: '两次输入一致' };
  return { cls: 'setup-match err', text: '两次输入不一致' };
}

export default function ChangeMasterModal({
  current, next, confirm, onCurrent, onNext, onConfirm, error, busy, onSubmit, onCancel,
}) {
  const match = matchLine(next, confirm);
  // A second Enter while the first request runs would send the change again.
  const onKeyDown = (e) => {
    if (isPlainEnter(e) && !busy) onSubmit();
  };
  return (
    <>
      <div className="security-title">修改主密码</div>
      <div className="security-text">更换主密码后，整个保管库会重新加密。</div>
      <input className="fl-input" type="password" placeholder="当前主密码" value={current}
        autoComplete="current-password" onChange={(e) => onCurrent(e.target.value)} onKeyDown={onKeyDown} />
      <input className="fl-input" type="password" placeholder="新主密码" value={next}
        autoComplete="new-password" onChange={(e) => onNext(e.target.value)} onKeyDown={onKeyDown} />
      <input className="fl-input" type="password" placeholder="确认新主密码" value={confirm}
        autoComplete="new-password" onChange={(e) => onConfirm(e.target.value)} onKeyDown={onKeyDown} />
      <div className={match.cls}>{match.text}</div>
      <div className="err-msg security-err">{error}</div>
      <div className="btn-row">
        <button type="button" className="btn-cancel" onClick={onCancel}>取消</button>
        <button type="button" className="btn-save" disabled={busy} onClick={onSubmit}>
          {busy ? '提交中...' : '确认修改'}
        </button>
      </div>
    </>
  );
}
