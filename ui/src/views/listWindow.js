import { useLayoutEffect, useMemo, useRef, useState } from 'react';

// Long lists (the pool, the health check's lists) keep only the items near the visible part of their
// scrolling ancestor in the document. The list's padding stands in for the items above and below, so
// an item's markup and the scroll height stay as if every item were there. Item heights are measured
// as items are drawn; until then an item counts with the last height seen for its kind.
const OVERSCAN_PX = 600;

/**
 * items: the whole list. listRef: the element whose children are the drawn items, then at most one
 * element after them (`tail`). Options:
 * - scroller(list): the element that scrolls the list (its parent unless given);
 * - pad: the list's own padding at each end; gap: the space after each item (grid gap or margin);
 * - kindOf(item): a key for the height guess; guess: the first guess for each kind and for the tail;
 * - tail: whether an element follows the last item when it is drawn;
 * - fillsScroller: whether the list is all that scrolls (then a list that shrinks below the view is
 *   drawn where the scroller is about to be pulled back to, not empty until that scroll arrives).
 * Returns the drawn range [from, to) and the padding to put at each end of the list.
 */
export function useListWindow(items, listRef, {
  scroller = (list) => list.parentElement, pad = 0, gap = 0, kindOf = () => 'item', guess: firstGuess, tail = false,
  fillsScroller = false,
}) {
  const heights = useRef(new Map());
  const guess = useRef(null);
  if (guess.current === null) guess.current = { tail: 0, ...firstGuess };
  const [version, setVersion] = useState(0);
  // The visible band, relative to the top of the list element.
  const [view, setView] = useState({ top: 0, height: 0 });

  const heightOf = (item) => heights.current.get(item.id) ?? guess.current[kindOf(item)];

  // offsets[i]: distance from the top of the first item to the top of item i (n + 1 values).
  const offsets = useMemo(() => {
    const out = new Float64Array(items.length + 1);
    for (let i = 0; i < items.length; i += 1) out[i + 1] = out[i] + heightOf(items[i]) + gap;
    return out;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [items, version]);

  const n = items.length;
  const tailHeight = tail ? guess.current.tail : 0;
  const viewTop = fillsScroller
    ? Math.min(view.top, Math.max(0, 2 * pad + offsets[n] + tailHeight - view.height)) : view.top;
  let lo = 0;
  let hi = n;
  const top = viewTop - OVERSCAN_PX;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] - gap + pad < top) lo = mid + 1;
    else hi = mid;
  }
  const from = lo;
  let to = from;
  const bottom = viewTop + view.height + OVERSCAN_PX;
  while (to < n && offsets[to] + pad < bottom) to += 1;

  const padTop = pad + offsets[from];
  const padBottom = to < n ? pad + (offsets[n] - offsets[to]) + tailHeight : pad;

  // The band is read on scrolling and whenever the scroller or anything in it changes size, since
  // whatever stands above the list (the health check's other lists) moves it.
  useLayoutEffect(() => {
    const list = listRef.current;
    const box = list && scroller(list);
    if (!box) return undefined;
    const read = () => {
      const t = box.getBoundingClientRect().top + box.clientTop - list.getBoundingClientRect().top;
      const h = box.clientHeight;
      setView((v) => (v.top === t && v.height === h ? v : { top: t, height: h }));
    };
    read();
    box.addEventListener('scroll', read, { passive: true });
    const observer = new ResizeObserver(read);
    observer.observe(box);
    for (const child of box.children) observer.observe(child);
    return () => {
      box.removeEventListener('scroll', read);
      observer.disconnect();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [listRef]);

  // Items are measured by a resize observer, after layout, so drawing never waits for a forced
  // layout of the whole page; a height that differs from the guess redraws with corrected offsets.
  const observer = useRef(null);
  const observed = useRef(new Map()); // element -> item, or null for the tail
  useLayoutEffect(() => {
    observer.current = new ResizeObserver((records) => {
      let changed = false;
      for (const r of records) {
        const h = r.borderBoxSize?.[0]?.blockSize ?? r.target.getBoundingClientRect().height;
        if (!h || !observed.current.has(r.target)) continue;
        const item = observed.current.get(r.target);
        if (item === null) {
          guess.current.tail = h;
          continue;
        }
        guess.current[kindOf(item)] = h;
        if (heights.current.get(item.id) !== h) {
          heights.current.set(item.id, h);
          changed = true;
        }
      }
      if (changed) setVersion((v) => v + 1);
    });
    return () => observer.current.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useLayoutEffect(() => {
    const list = listRef.current;
    const ro = observer.current;
    if (!list || !ro) return;
    const now = new Map();
    for (let i = 0; i < list.children.length; i += 1) {
      now.set(list.children[i], i < to - from ? items[from + i] : null);
    }
    for (const el of observed.current.keys()) if (!now.has(el)) ro.unobserve(el);
    for (const el of now.keys()) if (!observed.current.has(el)) ro.observe(el);
    observed.current = now;
  });

  return { from, to, padTop, padBottom };
}
