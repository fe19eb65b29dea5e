// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { ROW_HEIGHT, rowWindow, virtualize } from './virtualize';

const VIEWPORT_HEIGHT = 10 * ROW_HEIGHT;

/** A viewport whose offset the test sets (the test document lays nothing out). */
function scrollingViewport() {
  const viewport = document.createElement('div');
  const canvas = document.createElement('div');
  viewport.appendChild(canvas);
  let top = 0;
  Object.defineProperty(viewport, 'scrollTop', { get: () => top, set: (value: number) => { top = value; } });
  Object.defineProperty(viewport, 'clientHeight', { get: () => VIEWPORT_HEIGHT });
  const scrollTo = (offset: number) => {
    viewport.scrollTop = offset;
    viewport.dispatchEvent(new Event('scroll'));
  };
  return { viewport, canvas, scrollTo };
}

function rowsOf(canvas: HTMLElement): HTMLElement[] {
  return [...canvas.querySelectorAll<HTMLElement>('.row')];
}

function setUp(count: number, busy: Set<number> = new Set()) {
  const { viewport, canvas, scrollTo } = scrollingViewport();
  let built = 0;
  const virtual = virtualize(
    viewport,
    canvas,
    {
      count,
      build: (index) => {
        built += 1;
        const row = document.createElement('div');
        row.className = 'row';
        row.dataset.index = String(index);
        row.dataset.busy = String(busy.has(index));
        return row;
      },
      current: (row, index) => row.dataset.busy === String(busy.has(index)),
    },
    () => undefined,
  );
  virtual.paint();
  return { canvas, scrollTo, virtual, builtSoFar: () => built };
}

/** The painted rows must be exactly the window for the offset, in order, in a block placed at its first row. */
function expectWindow(canvas: HTMLElement, count: number, offset: number): void {
  const { first, last } = rowWindow(count, offset, VIEWPORT_HEIGHT);
  expect(rowsOf(canvas).map((row) => Number(row.dataset.index))).toEqual(Array.from({ length: last - first }, (_, i) => first + i));
  expect(canvas.querySelector<HTMLElement>('.grid-block')!.style.transform).toBe(`translateY(${first * ROW_HEIGHT}px)`);
}

describe('rowWindow', () => {
  // A viewport of ten rows: eight spare rows on each side of the view, as many as the list has.
  it.each([
    ['at the top: the view and eight below', 1000, 0, { first: 0, last: 18 }],
    ['a few rows down: the rows above it, the view and eight below', 1000, 3 * ROW_HEIGHT, { first: 0, last: 21 }],
    ['in the middle: eight, the view, eight', 1000, 100 * ROW_HEIGHT + 5, { first: 92, last: 118 }],
    ['at the end: eight above the view, nothing below the last row', 1000, 990 * ROW_HEIGHT, { first: 982, last: 1000 }],
    ['a list shorter than the view', 4, 0, { first: 0, last: 4 }],
    ['an empty list', 0, 0, { first: 0, last: 0 }],
  ])('%s', (_case, count, offset, expected) => {
    expect(rowWindow(count, offset, VIEWPORT_HEIGHT)).toEqual(expected);
  });
});

describe('virtual scrolling', () => {
  it('paints the window for every offset reached by small steps, jumps and steps back', () => {
    const count = 1000;
    const { canvas, scrollTo } = setUp(count);
    expectWindow(canvas, count, 0);
    const offsets = [3 * ROW_HEIGHT, 7 * ROW_HEIGHT + 5, 20 * ROW_HEIGHT, 19 * ROW_HEIGHT, 5 * ROW_HEIGHT, 500 * ROW_HEIGHT, 492 * ROW_HEIGHT,
      count * ROW_HEIGHT, 990 * ROW_HEIGHT, 0];
    for (const offset of offsets) {
      scrollTo(offset);
      expectWindow(canvas, count, offset);
      expect(rowsOf(canvas).length).toBeLessThanOrEqual(Math.ceil(VIEWPORT_HEIGHT / ROW_HEIGHT) + 16);
    }
  });

  it('keeps the rows that stay in view and builds only those that came into it', () => {
    const { canvas, scrollTo, builtSoFar } = setUp(1000);
    scrollTo(40 * ROW_HEIGHT);
    const before = new Map(rowsOf(canvas).map((row) => [row.dataset.index, row]));
    const built = builtSoFar();
    scrollTo(43 * ROW_HEIGHT);
    expect(builtSoFar() - built).toBe(3);
    for (const row of rowsOf(canvas)) {
      const earlier = before.get(row.dataset.index);
      if (earlier) expect(row).toBe(earlier);
    }
  });

  it('builds again a kept row whose item changed state, and every row on a forced paint', () => {
    const busy = new Set<number>();
    const { canvas, scrollTo, virtual } = setUp(1000, busy);
    const kept = rowsOf(canvas)[12]!;
    busy.add(12);
    scrollTo(ROW_HEIGHT * 10);
    const redrawn = rowsOf(canvas).find((row) => row.dataset.index === '12')!;
    expect(redrawn).not.toBe(kept);
    expect(redrawn.dataset.busy).toBe('true');
    expectWindow(canvas, 1000, ROW_HEIGHT * 10);

    const shown = rowsOf(canvas);
    virtual.paint();
    expect(rowsOf(canvas).some((row) => shown.includes(row))).toBe(false);
  });

  it('paints all rows of a list shorter than the viewport, and none of an empty one', () => {
    for (const count of [0, 1, 4]) {
      const { canvas, scrollTo } = setUp(count);
      scrollTo(ROW_HEIGHT);
      expect(rowsOf(canvas)).toHaveLength(count);
      expect(canvas.style.height).toBe(`${count * ROW_HEIGHT}px`);
    }
  });
});
