import { memo, useRef } from 'react';
import { GlobeIcon, PersonIcon, LockIcon } from './EntryIcons.jsx';
import { useListWindow } from './listWindow.js';

function rarityClass(rarity) {
  return `r-${String(rarity ?? '').toLowerCase()}`;
}

// Memoised so that typing in the search field re-renders only rows whose props changed.
const RowCard = memo(function RowCard({ entry, active, onOpen, onCopy }) {
  const open = () => onOpen(entry);
  const onKeyDown = (event) => {
    // Keys pressed on the quick-action buttons belong to those buttons.
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open();
    }
  };
  return (
    <div className={active ? 'pc pc-active' : 'pc'} role="button" tabIndex={0} onClick={open} onKeyDown={onKeyDown}>
      <div className="pc-icon" style={{ background: entry.bg, color: entry.fg }}>{entry.icon}</div>
      <div className="pc-body">
        <div className="pc-name">{entry.name}</div>
        <div className="pc-sub">{entry.user || entry.domain}</div>
        {entry.note ? <div className="pc-note">{entry.note}</div> : null}
      </div>
      <div className="pc-actions" onClick={(event) => event.stopPropagation()}>
        {entry.domain ? (
          <button type="button" className="pc-qbtn" title="复制网址" onClick={() => onCopy(entry.domain, '网址')}>
            <GlobeIcon />
          </button>
        ) : null}
        {entry.user ? (
          <button type="button" className="pc-qbtn" title="复制账号" onClick={() => onCopy(entry.user, '账号')}>
            <PersonIcon />
          </button>
        ) : null}
        <button type="button" className="pc-qbtn" title="复制密码" onClick={() => onCopy(entry.pass, '密码')}>
          <LockIcon />
        </button>
      </div>
      <span className={`pc-rarity ${rarityClass(entry.rarity)}`} />
    </div>
  );
});

// The grid's own padding and gap, and first guesses of a row's height with and without a note.
const GRID_PAD = 8;
const ROW_GAP = 2;
const ROW_GUESS = { plain: 54, note: 70, tail: 50 };
const rowKind = (entry) => (entry.note ? 'note' : 'plain');

export default function PoolTab({
  entries, pills, activeGroup, searchText, selectedId, onSearch, onSelectGroup, onOpenCard, onCopy, onAdd,
}) {
  const gridRef = useRef(null);
  // Only the rows near the view are in the document; the "+" button follows the last row.
  const { from, to, padTop, padBottom } = useListWindow(entries, gridRef, {
    pad: GRID_PAD, gap: ROW_GAP, kindOf: rowKind, guess: ROW_GUESS, tail: true, fillsScroller: true,
  });
  return (
    <>
      <div className="vsearch">
        <input className="vs-input" type="text" placeholder="搜索账号、网站、备注..." value={searchText}
          onChange={(event) => onSearch(event.target.value)} />
        <span className="vs-ico">⌕</span>
      </div>
      <div className="group-pills">
        {pills.map((name) => (
          <button key={name} type="button" className={name === activeGroup ? 'gp gp-active' : 'gp'}
            onClick={() => onSelectGroup(name)}>
            {name}
          </button>
        ))}
      </div>
      <div className="pool-head">{`密码库 ${entries.length} 条`}</div>
      <div className="pool">
        <div className="pool-grid" ref={gridRef} style={{ paddingTop: padTop, paddingBottom: padBottom }}>
          {/* Keyed by place, not by entry: when a keystroke changes which entries are listed, the row
              elements are reused with new contents instead of being torn down and built again. */}
          {entries.slice(from, to).map((entry, i) => (
            <RowCard key={from + i} entry={entry} active={entry.id === selectedId} onOpen={onOpenCard} onCopy={onCopy} />
          ))}
          {to === entries.length ? <button type="button" className="pc-add" onClick={onAdd}>+</button> : null}
        </div>
        {entries.length === 0 ? (
          <div className="pool-hint">
            <div className="vhint">
              <div className="vhint-arrow">↑</div>
              <div className="vhint-text">点击上方添加第一张卡片</div>
            </div>
          </div>
        ) : null}
      </div>
    </>
  );
}
