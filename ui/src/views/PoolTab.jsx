import { memo, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { GlobeIcon, PersonIcon, LockIcon } from './EntryIcons.jsx';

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

// A vault may hold thousands of entries: only the rows near the visible part of the pool are in the
// document; the grid's padding stands in for the rows above and below, so a row's markup and the
// scroll height stay as if every row were there. Row heights are measured as rows are drawn.
const GRID_PAD = 8;
const ROW_GAP = 2;
const OVERSCAN_PX = 600;
const GUESS = { plain: 54, note: 70, add: 50 };

function useRowWindow(entries, poolRef, gridRef) {
  const heights = useRef(new Map());
  const guess = useRef({ ...GUESS });
  const [version, setVersion] = useState(0);
  const [view, setView] = useState({ top: 0, height: 0 });

  const heightOf = (e) => heights.current.get(e.id) ?? (e.note ? guess.current.note : guess.current.plain);

  // offsets[i]: distance from the top of the first row to the top of row i (n + 1 values).
  const offsets = useMemo(() => {
    const out = new Float64Array(entries.length + 1);
    for (let i = 0; i < entries.length; i += 1) out[i + 1] = out[i] + heightOf(entries[i]) + ROW_GAP;
    return out;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [entries, version]);

  const firstEndingAfter = (y) => {
    let lo = 0;
    let hi = entries.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (offsets[mid + 1] - ROW_GAP + GRID_PAD < y) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const from = firstEndingAfter(view.top - OVERSCAN_PX);
  let to = from;
  const bottom = view.top + view.height + OVERSCAN_PX;
  while (to < entries.length && offsets[to] + GRID_PAD < bottom) to += 1;

  const n = entries.length;
  const padTop = GRID_PAD + offsets[from];
  const padBottom = to < n ? GRID_PAD + (offsets[n] - offsets[to]) + guess.current.add : GRID_PAD;

  useLayoutEffect(() => {
    const pool = poolRef.current;
    if (!pool) return undefined;
    const read = () => setView((v) => (v.top === pool.scrollTop && v.height === pool.clientHeight
      ? v : { top: pool.scrollTop, height: pool.clientHeight }));
    read();
    pool.addEventListener('scroll', read, { passive: true });
    const observer = new ResizeObserver(read);
    observer.observe(pool);
    return () => {
      pool.removeEventListener('scroll', read);
      observer.disconnect();
    };
  }, [poolRef]);

  // Rows are measured by a resize observer, after layout, so drawing never waits for a forced
  // layout of the whole page; a height that differs from the guess redraws with corrected offsets.
  const observer = useRef(null);
  const observed = useRef(new Map()); // element -> entry, or null for the "+" button
  useLayoutEffect(() => {
    observer.current = new ResizeObserver((records) => {
      let changed = false;
      for (const r of records) {
        const h = r.borderBoxSize?.[0]?.blockSize ?? r.target.getBoundingClientRect().height;
        if (!h || !observed.current.has(r.target)) continue;
        const entry = observed.current.get(r.target);
        if (entry === null) {
          guess.current.add = h;
          continue;
        }
        guess.current[entry.note ? 'note' : 'plain'] = h;
        if (heights.current.get(entry.id) !== h) {
          heights.current.set(entry.id, h);
          changed = true;
        }
      }
      if (changed) setVersion((v) => v + 1);
    });
    return () => observer.current.disconnect();
  }, []);

  useLayoutEffect(() => {
    const grid = gridRef.current;
    const ro = observer.current;
    if (!grid || !ro) return;
    const now = new Map();
    for (let i = 0; i < grid.children.length; i += 1) {
      const el = grid.children[i];
      now.set(el, el.classList.contains('pc-add') ? null : entries[from + i]);
    }
    for (const el of observed.current.keys()) if (!now.has(el)) ro.unobserve(el);
    for (const el of now.keys()) if (!observed.current.has(el)) ro.observe(el);
    observed.current = now;
  });

  return { from, to, padTop, padBottom };
}

export default function PoolTab({
  entries, pills, activeGroup, searchText, selectedId, onSearch, onSelectGroup, onOpenCard, onCopy, onAdd,
}) {
  const poolRef = useRef(null);
  const gridRef = useRef(null);
  const { from, to, padTop, padBottom } = useRowWindow(entries, poolRef, gridRef);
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
      <div className="pool" ref={poolRef}>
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
