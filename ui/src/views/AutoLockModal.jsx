import { AUTO_LOCK_CHOICES } from '../lib/idle.js';

export default function AutoLockModal({ minutes, onChoose, onClose }) {
  return (
    <>
      <div className="security-title">自动锁定</div>
      <div className="security-text">在指定时间内没有操作时，保管库会自动锁定。</div>
      <div className="option-grid">
        {AUTO_LOCK_CHOICES.map((m) => (
          <button type="button" key={m} className={m === minutes ? 'option-btn active' : 'option-btn'}
            onClick={() => onChoose(m)}>
            {`${m} 分钟`}
          </button>
        ))}
      </div>
      <div className="btn-row">
        <button type="button" className="btn-cancel" onClick={onClose}>关闭</button>
      </div>
    </>
  );
}
