// Virtual scrolling: the canvas keeps the whole list's height while only the rows in view,
// plus 8 above and 8 below, exist in one block placed at the first of them.

import { h } from '../dom';

export const ROW_HEIGHT = 34;
export const OVERSCAN = 8;

export interface RowWindow {
  first: number;
  /** Exclusive. */
  last: number;
}

/** Which rows to build for a scroll position and viewport height. */
export function rowWindow(count: number, scrollTop: number, viewportHeight: number, rowHeight = ROW_HEIGHT): RowWindow {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - OVERSCAN);
  const visible = Math.ceil(viewportHeight / rowHeight) + 2 * OVERSCAN;
  return { first, last: Math.min(count, first + visible) };
}

export interface Virtualizer {
  /** Rebuilds the visible block for the viewport's current offset. */
  paint(): void;
  stop(): void;
}

export function virtualize(
  viewport: HTMLElement,
  canvas: HTMLElement,
  count: number,
  buildRow: (index: number) => HTMLElement,
  sync: () => void,
): Virtualizer {
  canvas.style.height = `${count * ROW_HEIGHT}px`;
  let painted: RowWindow | null = null;
  const paint = (force = true) => {
    const range = rowWindow(count, viewport.scrollTop, viewport.clientHeight);
    if (!force && painted && painted.first === range.first && painted.last === range.last) return;
    painted = range;
    const block = h('div', { class: 'grid-block', style: `transform:translateY(${range.first * ROW_HEIGHT}px)` });
    for (let index = range.first; index < range.last; index += 1) block.appendChild(buildRow(index));
    canvas.replaceChildren(block);
  };
  const onScroll = () => {
    sync();
    paint(false);
  };
  viewport.addEventListener('scroll', onScroll, { passive: true });
  const observer = typeof ResizeObserver === 'function'
    ? new ResizeObserver(() => {
        sync();
        paint(false);
      })
    : null;
  observer?.observe(viewport);
  return {
    paint: () => paint(true),
    stop: () => {
      observer?.disconnect();
      viewport.removeEventListener('scroll', onScroll);
    },
  };
}
