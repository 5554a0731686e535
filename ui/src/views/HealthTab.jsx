import { memo, useRef } from 'react';
import { daysSince } from '../lib/health.js';
import { formatTimestamp } from '../lib/pool.js';
import { strengthLabel } from '../lib/scoring.js';
import { useListWindow } from './listWindow.js';

function HealthItem({ entry, reason, tagClass, tag, onEdit }) {
  return (
    <div className="h-item">
      <div className="h-icon" style={{ background: entry.bg, color: entry.fg }}>{entry.icon}</div>
      <div className="h-info">
        <div className="h-name">{entry.name}</div>
        <div className="h-reason">{reason}</div>
      </div>
      <div className="h-acts">
        <span className={`h-tag ${tagClass}`}>{tag}</span>
        <button type="button" className="h-edit-btn" onClick={() => onEdit(entry)}>编辑</button>
      </div>
    </div>
  );
}

// An item is 58px high with its 8px margin below; the tab panel scrolls all three lists.
const ITEM_GUESS = { item: 58 };
const ITEM_GAP = 8;
const tabPanel = (list) => list.closest('.tab-panel');

// A vault of thousands of entries lists thousands of items: only those near the view are drawn.
function HealthList({ entries, item }) {
  const listRef = useRef(null);
  const { from, to, padTop, padBottom } = useListWindow(entries, listRef, {
    scroller: tabPanel, gap: ITEM_GAP, guess: ITEM_GUESS,
  });
  return (
    <div ref={listRef} style={{ paddingTop: padTop, paddingBottom: padBottom }}>
      {entries.slice(from, to).map((entry) => <HealthItem key={entry.id} entry={entry} {...item(entry)} />)}
    </div>
  );
}

function HealthSection({ title, entries, empty, item }) {
  return (
    <>
      <div className="h-section">{title}</div>
      {entries.length === 0 ? <div className="backup-empty">{empty}</div> : <HealthList entries={entries} item={item} />}
    </>
  );
}

// Drawn only while its tab is shown: the lists can hold thousands of entries, and a hidden tab
// must not slow down typing elsewhere.
function HealthTab({ active, report, onEdit }) {
  if (!active) return null;
  const now = Date.now();
  return (
    <>
      <div className="h-summary">
        {report.cards.map((card) => (
          <div key={card.label} className="h-card">
            <div className="h-num">{card.count}</div>
            <div className="h-label">{card.label}</div>
            <div className="h-bar-wrap">
              <div className="h-bar" style={{ width: card.width, '--w': card.width, background: card.color }} />
            </div>
          </div>
        ))}
      </div>
      <div>
        <HealthSection title="弱密码" entries={report.weak} empty="目前没有弱密码条目。"
          item={(e) => ({ reason: `密码强度为 ${strengthLabel(e.strength)}`, tagClass: 'tag-weak', tag: '建议更换', onEdit })} />
      </div>
      <div>
        <HealthSection title="重复密码" entries={report.reused} empty="没有检测到重复密码。"
          item={() => ({ reason: '检测到与其他条目使用相同密码', tagClass: 'tag-dup', tag: '重复', onEdit })} />
      </div>
      <div>
        <HealthSection title="长期未更新" entries={report.stale} empty="近期没有长期未更新的条目。"
          item={(e) => ({
            reason: `上次更新于 ${formatTimestamp(e.updated_at)}`, tagClass: 'tag-old',
            tag: `${daysSince(e.updated_at, now)} 天`, onEdit,
          })} />
      </div>
    </>
  );
}

export default memo(HealthTab);
