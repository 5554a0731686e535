import { FingerprintIcon, PadlockIcon } from './Icons.jsx';
import { isPlainEnter } from '../lib/keys.js';

function EyeButton({ shown, onToggle }) {
  return (
    <button type="button" className="eye" onClick={onToggle} aria-label={shown ? '隐藏密码' : '显示密码'}>
      {shown ? '🙈' : '👁'}
    </button>
  );
}

function matchLine(password, confirm) {
  if (password === '' && confirm === '') return { cls: 'setup-match', text: '' };
  if (password === confirm) return { cls: 'setup-match ok', text: '两次输入一致' };
  return { cls: 'setup-match err', text: '两次输入不一致' };
}

const onEnter = (action) => (e) => {
  if (isPlainEnter(e)) action();
};

export default function LockScreen(props) {
  const {
    hidden, setupMode, showMasterPassword, onToggleShow,
    setupPassword, setSetupPassword, setupConfirm, setSetupConfirm, setupError, creatingVault, onCreate,
    unlockPassword, setUnlockPassword, unlockError, unlocking, onUnlock, onBio,
  } = props;
  const inputType = showMasterPassword ? 'text' : 'password';
  const match = matchLine(setupPassword, setupConfirm);
  const setupCls = setupError ? 'pwd-input err' : 'pwd-input';
  const unlockCls = unlockError ? 'pwd-input err' : 'pwd-input';
  return (
    <div className={hidden ? 'page lock-page hidden' : 'page lock-page'} inert={hidden}>
      <div className="shield-wrap">
        <div className="ring r1"><div className="rdot" /></div>
        <div className="ring r2"><div className="rdot2" /></div>
        <div className="ring r3" />
        <div className="shield-core">⛨</div>
      </div>
      <div className="pg-title">CINDREL</div>
      <div className="pg-sub">{setupMode ? '创建一个强密码来保护你的保管库' : '输入主密码以解锁本地保管库'}</div>
      {setupMode === true ? (
        <>
          <div className="app-badge">🔐 主密码仅保存在本机，不上传任何服务器</div>
          <div className="input-wrap">
            <input className={setupCls} type={inputType} placeholder="设置主密码" value={setupPassword}
              autoComplete="new-password" onChange={(e) => setSetupPassword(e.target.value)} onKeyDown={onEnter(onCreate)} />
            <EyeButton shown={showMasterPassword} onToggle={onToggleShow} />
          </div>
          <div className="input-wrap input-wrap-confirm">
            <input className={setupCls} type={inputType} placeholder="再次确认主密码" value={setupConfirm}
              autoComplete="new-password" onChange={(e) => setSetupConfirm(e.target.value)} onKeyDown={onEnter(onCreate)} />
            <div className={match.cls}>{match.text}</div>
          </div>
          <button type="button" className="unlock-btn" disabled={creatingVault} onClick={onCreate}>
            {creatingVault ? '创建中...' : '创建保管库'}
          </button>
          <div className="err-msg">{setupError}</div>
        </>
      ) : (
        <>
          <div className="input-wrap">
            <input className={unlockCls} type={inputType} placeholder="输入主密码" value={unlockPassword}
              autoComplete="current-password" onChange={(e) => setUnlockPassword(e.target.value)}
              onKeyDown={onEnter(onUnlock)} />
            <EyeButton shown={showMasterPassword} onToggle={onToggleShow} />
          </div>
          <div className="err-msg">{unlockError}</div>
          <button type="button" className="unlock-btn" disabled={unlocking} onClick={onUnlock}>
            {unlocking ? '解锁中...' : (<><PadlockIcon /> 解锁保管库</>)}
          </button>
          <div className="divider">或</div>
          <button type="button" className="bio-btn" onClick={onBio}>
            <FingerprintIcon /> 使用生物识别
          </button>
        </>
      )}
      <div className="sys-bar">
        <span className="sys-stat"><span className="sdot" style={{ color: 'var(--green)' }} />AES-256-GCM</span>
        <span className="sys-stat">
          <span className="sdot" style={{ color: 'var(--cyan)', animationDelay: '.6s' }} />PBKDF2 · 310,000 次
        </span>
        <span className="sys-stat">
          <span className="sdot" style={{ color: 'var(--purple)', animationDelay: '1.2s' }} />本地加密
        </span>
        <span className="sys-ver">v1.0.1</span>
      </div>
    </div>
  );
}
