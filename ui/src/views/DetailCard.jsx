import { maskPassword, formatTimestamp } from '../lib/pool.js';
import { strengthBarColor } from '../lib/scoring.js';
import { rarityBadge } from '../lib/entry.js';

const BARS = [1, 2, 3, 4];

export default function DetailCard({
  entry, passwordShown, confirmingDelete, deleting,
  onClose, onTogglePassword, onCopy, onEdit, onAskDelete, onDelete,
}) {
  const rarity = String(entry.rarity ?? '');
  return (
    <div className="sc" onClick={(event) => event.stopPropagation()}>
      <button type="button" className="sc-close" onClick={onClose}>×</button>
      <div className="sc-top">
        <div className="sc-av" style={{ background: entry.bg, color: entry.fg }}>{entry.icon}</div>
        <div>
          <div className="sc-name">{entry.name}</div>
          <div className="sc-domain">{entry.domain || '未填写域名'}</div>
        </div>
        <span className={`sc-badge b${rarity.toLowerCase()}`}>{rarityBadge(rarity)}</span>
      </div>
      <div className="sc-group">
        <div className="sc-field">
          <div className="sc-lbl">账号</div>
          <div className="sc-val">
            <span>{entry.user || '未填写'}</span>
            <span>
              <button type="button" className="cbtn" onClick={() => onCopy(entry.user ?? '', '账号')}>复制</button>
            </span>
          </div>
        </div>
        <div className="sc-field">
          <div className="sc-lbl">密码</div>
          <div className="sc-val">
            {passwordShown
              ? <span>{entry.pass}</span>
              : <span className="masked">{maskPassword(entry.pass)}</span>}
            <span>
              <button type="button" className="cbtn" onClick={onTogglePassword}>{passwordShown ? '隐藏' : '显示'}</button>
              <button type="button" className="cbtn" onClick={() => onCopy(entry.pass, '密码')}>复制</button>
            </span>
          </div>
          <div className="str-row">
            {BARS.map((n) => (
              <span key={n} className="sbar" style={{ background: strengthBarColor(n, entry.strength) }} />
            ))}
          </div>
        </div>
        <div className="sc-field">
          <div className="sc-lbl">分组</div>
          <div className="sc-val"><span>{entry.group || '未分组'}</span></div>
        </div>
        <div className="sc-field">
          <div className="sc-lbl">最后更新</div>
          <div className="sc-val"><span>{formatTimestamp(entry.updated_at)}</span></div>
        </div>
      </div>
      {entry.note ? <div className="sc-note">{entry.note}</div> : null}
      <div className="sc-acts">
        <button type="button" className="abt" onClick={() => onEdit(entry)}>编辑</button>
        {confirmingDelete ? (
          <>
            <span className="del-confirm">确认删除这张卡片？</span>
            <button type="button" className="abt del del-confirm-btn" disabled={deleting} onClick={onDelete}>确认删除</button>
          </>
        ) : (
          <button type="button" className="abt del" onClick={onAskDelete}>删除</button>
        )}
      </div>
    </div>
  );
}
