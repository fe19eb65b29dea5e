// Virtual scrolling: the canvas keeps the whole list's height while only the rows in view,
// plus up to 8 above and 8 below, exist in one block placed at the first of them.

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
  const firstVisible = Math.floor(scrollTop / rowHeight);
  // The spare rows lie on each side of the view: at the top of the list none are above it, and
  // the rows below stay 8, not 16.
  const first = Math.max(0, firstVisible - OVERSCAN);
  const last = firstVisible + Math.ceil(viewportHeight / rowHeight) + OVERSCAN;
  return { first, last: Math.max(first, Math.min(count, last)) };
}

/** A viewport's vertical offset and height, as last read or as the caller knows them. */
export interface ViewportExtent {
  top: number;
  height: number;
}

export interface Virtualizer {
  /**
   * Rebuilds the visible block for the viewport's current offset, or for `known` when the
   * caller has it: reading the viewport lays the page out, and a fresh grid would do so once
   * more than it needs.
   */
  paint(known?: ViewportExtent): void;
  /** The height last read from the viewport, or null before any read. */
  height(): number | null;
  stop(): void;
}

export interface RowSource {
  readonly count: number;
  build(index: number): HTMLElement;
  /** Whether a row built earlier still shows its item as it is now; rows that do not are built again. */
  current?(row: HTMLElement, index: number): boolean;
}

/**
 * The rows of one block, kept by index. A scroll builds only the rows that came into view and
 * removes those that left it; rows that stay are the same elements, so nothing about them is
 * formatted, styled or laid out again.
 */
class RowBlock {
  readonly element = h('div', { class: 'grid-block' });
  private rows: HTMLElement[] = [];
  private first = 0;

  constructor(private readonly source: RowSource) {}

  /** Builds every row of the window anew. */
  rebuild(range: RowWindow): void {
    this.rows = [];
    for (let index = range.first; index < range.last; index += 1) this.rows.push(this.source.build(index));
    this.first = range.first;
    this.element.replaceChildren(...this.rows);
    this.place(range.first);
  }

  /** Moves the block to a new window, keeping the rows both windows share. */
  shift(range: RowWindow): void {
    const last = this.first + this.rows.length;
    if (range.last <= this.first || range.first >= last) {
      this.rebuild(range);
      return;
    }
    // Rows that left the window at either end.
    while (this.first < range.first) {
      this.rows.shift()!.remove();
      this.first += 1;
    }
    while (this.first + this.rows.length > range.last) this.rows.pop()!.remove();
    this.refreshStale();
    // Rows that came into view above, then below.
    if (range.first < this.first) {
      const above: HTMLElement[] = [];
      for (let index = range.first; index < this.first; index += 1) above.push(this.source.build(index));
      this.element.prepend(...above);
      this.rows.unshift(...above);
      this.first = range.first;
    }
    const below: HTMLElement[] = [];
    for (let index = this.first + this.rows.length; index < range.last; index += 1) below.push(this.source.build(index));
    if (below.length > 0) {
      this.element.append(...below);
      this.rows.push(...below);
    }
    this.place(range.first);
  }

  private refreshStale(): void {
    const { current } = this.source;
    if (!current) return;
    this.rows.forEach((row, offset) => {
      const index = this.first + offset;
      if (current(row, index)) return;
      const fresh = this.source.build(index);
      row.replaceWith(fresh);
      this.rows[offset] = fresh;
    });
  }

  private place(first: number): void {
    this.element.style.transform = `translateY(${first * ROW_HEIGHT}px)`;
  }
}

export function virtualize(viewport: HTMLElement, canvas: HTMLElement, source: RowSource, sync: () => void): Virtualizer {
  canvas.style.height = `${source.count * ROW_HEIGHT}px`;
  const block = new RowBlock(source);
  canvas.replaceChildren(block.element);
  let painted: RowWindow | null = null;
  let readHeight: number | null = null;
  const paint = (force: boolean, known?: ViewportExtent) => {
    if (!known) readHeight = viewport.clientHeight;
    const range = known ? rowWindow(source.count, known.top, known.height) : rowWindow(source.count, viewport.scrollTop, readHeight!);
    if (force || !painted) block.rebuild(range);
    else if (painted.first !== range.first || painted.last !== range.last) block.shift(range);
    painted = range;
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
    paint: (known) => paint(true, known),
    height: () => readHeight,
    stop: () => {
      observer?.disconnect();
      viewport.removeEventListener('scroll', onScroll);
    },
  };
}
