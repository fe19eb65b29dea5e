// Column sizing: each column is at least its width and shares the free width in proportion to
// it; header and rows take the content width; grips resize (48 … 600 px) and reset.

import { MAX_COLUMN_WIDTH, MIN_COLUMN_WIDTH } from '../../client/state';

export function clampWidth(width: number): number {
  return Math.min(MAX_COLUMN_WIDTH, Math.max(MIN_COLUMN_WIDTH, Math.round(width)));
}

/**
 * The grid template for the widths within `available` px: each track is at least its width and
 * takes a share of the free width in proportion to it. Fixed pixel tracks give the same sizes
 * as flexible ones and let the rows lay out without resolving fractions.
 */
export function columnTemplate(widths: readonly number[], available = 0): string {
  const total = widths.reduce((sum, width) => sum + width, 0);
  const scale = total > 0 && available > total ? available / total : 1;
  return widths.map((width) => `${Math.round(width * scale * 100) / 100}px`).join(' ');
}

export interface ColumnSizing {
  /** Applies the current widths and the horizontal offset to header and rows. */
  sync(): void;
  /** The same for a viewport width and offset the caller knows (reading them lays the page out). */
  apply(available: number, scrollLeft: number): void;
  /** The viewport width last read, or null before any read. */
  width(): number | null;
  stop(): void;
}

export interface ColumnSizingOptions {
  grid: HTMLElement;
  header: HTMLElement;
  viewport: HTMLElement;
  /** The current widths: `resize` changes them, the sizing only reads them. */
  widths: readonly number[];
  defaults: readonly number[];
  /** Asks for a column's new width, within the limits. */
  resize(column: number, width: number): void;
  /** Called after a finished drag or a reset. */
  store(): void;
}

export function setupGridColumns(options: ColumnSizingOptions): ColumnSizing {
  const { grid, header, viewport, widths, defaults, resize, store } = options;
  // Only changed values are written: a scroll that moves nothing sideways restyles nothing.
  let applied = { template: '', width: '', shift: '' };
  let readWidth: number | null = null;
  const apply = (available: number, scrollLeft: number) => {
    const total = widths.reduce((sum, width) => sum + width, 0);
    const next = {
      template: columnTemplate(widths, available),
      width: `${Math.max(total, available)}px`,
      shift: `translateX(${-scrollLeft}px)`,
    };
    if (next.template !== applied.template) grid.style.setProperty('--grid-columns', next.template);
    if (next.width !== applied.width) grid.style.setProperty('--grid-width', next.width);
    if (next.shift !== applied.shift) header.style.transform = next.shift;
    applied = next;
  };
  const sync = () => {
    readWidth = viewport.clientWidth;
    apply(readWidth, viewport.scrollLeft);
  };

  let drag: { pointer: number; column: number; startX: number; startWidth: number; grip: HTMLElement } | null = null;
  const gripOf = (event: Event) => (event.target as Element | null)?.closest<HTMLElement>('.grid-grip') ?? null;
  const columnOf = (grip: HTMLElement) => Number(grip.dataset.column);

  const onDown = (event: PointerEvent) => {
    const grip = gripOf(event);
    if (!grip || event.button !== 0) return;
    event.preventDefault();
    const column = columnOf(grip);
    grip.setPointerCapture?.(event.pointerId);
    drag = { pointer: event.pointerId, column, startX: event.clientX, startWidth: widths[column]!, grip };
  };
  const onMove = (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointer) return;
    resize(drag.column, clampWidth(drag.startWidth + (event.clientX - drag.startX)));
    sync();
  };
  const onEnd = (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointer) return;
    drag.grip.releasePointerCapture?.(event.pointerId);
    drag = null;
    store();
  };
  const onDoubleClick = (event: MouseEvent) => {
    const grip = gripOf(event);
    if (!grip) return;
    event.preventDefault();
    event.stopPropagation();
    const column = columnOf(grip);
    resize(column, defaults[column]!);
    sync();
    store();
  };
  header.addEventListener('pointerdown', onDown);
  header.addEventListener('pointermove', onMove);
  header.addEventListener('pointerup', onEnd);
  header.addEventListener('pointercancel', onEnd);
  header.addEventListener('dblclick', onDoubleClick);
  // The widths alone, before the grid is in the document: a carried horizontal offset needs
  // the canvas at its width.
  apply(0, 0);
  return {
    sync,
    apply,
    width: () => readWidth,
    stop: () => {
      drag = null;
    },
  };
}
