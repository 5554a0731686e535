import { PASSWORD_PLACEHOLDER, RARITY_HINTS } from '../lib/entry.js';
import { strengthBarColor, strengthLabel } from '../lib/scoring.js';

const BARS = [1, 2, 3, 4];

const RARITIES = [
  { value: 'S', label: 'S 级 核心' },
  { value: 'A', label: 'A 级 重要' },
  { value: 'B', label: 'B 级 普通' },
];

export default function AddTab({
  editing, site, user, password, group, note, rarity, siteTip, score, saving,
  suggestions, suggestOpen,
  onSite, onUser, onPassword, onGenerate, onGroup, onGroupFocus, onGroupBlur, onPickGroup, onNote, onRarity,
  onCancel, onSave,
}) {
  const hasPassword = password !== PASSWORD_PLACEHOLDER && password !== '';
  let saveLabel = editing ? '保存修改' : '保存条目';
  if (saving) saveLabel = '保存中...';
  return (
    <div className="add-form">
      <div className="add-form-title">
        {editing ? '编辑条目' : '添加新条目'} <span className="ai-tag">Secure Entry</span>
      </div>

      <div className="fl">
        <label className="fl-label">网站 / 应用</label>
        <input className="fl-input" type="text" placeholder="例如 https://github.com" value={site}
          onChange={(event) => onSite(event.target.value)} />
        <div className="fl-hint">{siteTip || '输入常见站点后会显示安全提示。'}</div>
      </div>

      <div className="fl">
        <label className="fl-label">账号</label>
        <input className="fl-input" type="text" placeholder="邮箱、用户名或手机号" value={user}
          onChange={(event) => onUser(event.target.value)} />
      </div>

      <div className="fl">
        <label className="fl-label">密码</label>
        <div className="gen-row">
          <input className="gen-display" type="text" placeholder={PASSWORD_PLACEHOLDER} autoComplete="off"
            spellCheck={false} value={password === PASSWORD_PLACEHOLDER ? '' : password}
            onChange={(event) => onPassword(event.target.value)} />
          <button type="button" className="gen-btn" onClick={onGenerate}>生成</button>
        </div>
        <div className="str-mini">
          {BARS.map((n) => (
            <span key={n} className="str-minibar" style={{ background: strengthBarColor(n, score) }} />
          ))}
        </div>
        <div className="str-lbl">{hasPassword ? `密码强度：${strengthLabel(score)}` : '尚未生成密码'}</div>
      </div>

      <div className="fl">
        <label className="fl-label">分组</label>
        <div className="group-suggest-wrap">
          <input className="fl-input" type="text" placeholder="例如 工作 / 金融 / 社交" value={group}
            onChange={(event) => onGroup(event.target.value)} onFocus={onGroupFocus} onBlur={onGroupBlur} />
          {suggestOpen && suggestions.length > 0 ? (
            <div className="group-suggest-list">
              {suggestions.map((name) => (
                <button key={name} type="button" className="group-suggest-item"
                  onMouseDown={(event) => { event.preventDefault(); onPickGroup(name); }}>
                  {name}
                </button>
              ))}
            </div>
          ) : null}
        </div>
      </div>

      <div className="fl">
        <label className="fl-label">备注</label>
        <textarea className="fl-input" rows={4} placeholder="补充说明、恢复码位置等" value={note}
          onChange={(event) => onNote(event.target.value)} />
      </div>

      <div className="fl">
        <label className="fl-label">稀有度</label>
        <div className="rarity-pick">
          {RARITIES.map((r) => (
            <button key={r.value} type="button"
              className={rarity === r.value ? `rp active-${r.value.toLowerCase()}` : 'rp'}
              onClick={() => onRarity(r.value)}>
              {r.label}
            </button>
          ))}
        </div>
        <div className="fl-hint">{RARITY_HINTS[rarity] ?? ''}</div>
      </div>

      <div className="btn-row">
        <button type="button" className="btn-cancel" onClick={onCancel}>取消</button>
        <button type="button" className="btn-save" disabled={saving} onClick={onSave}>{saveLabel}</button>
      </div>
    </div>
  );
}
