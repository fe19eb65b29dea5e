// The grid frame shared by the holdings and balances grids: sortable header with grips, the
// scrolling viewport with its virtual canvas, and the footer. Clicks on sort headers and row
// actions are handled by the workspace's delegated handlers through the data attributes.

import { text } from '../../client/i18n/text';
import type { GridSort } from '../../client/state';
import { h } from '../dom';
import { drawing } from '../svg';
import { setupGridColumns } from './columns';
import { ROW_HEIGHT, virtualize } from './virtualize';
import './grid.css';

export type GridKind = 'holdings' | 'combined' | 'balances';

export interface Cell {
  readonly text?: string;
  /** Extra classes: value styles, bold, numeric. */
  readonly className?: string;
  readonly content?: Node;
}

export interface ColumnSpec<T> {
  /** Text key of the header; '' for the actions column. */
  readonly header: string;
  readonly sortKey?: string;
  readonly className?: string;
  cell(item: T): Cell;
}

export interface GridOptions<T> {
  readonly kind: GridKind;
  readonly language: string;
  readonly columns: readonly ColumnSpec<T>[];
  readonly items: readonly T[];
  readonly sort: Readonly<GridSort> | null;
  readonly widths: readonly number[];
  readonly defaults: readonly number[];
  resizeColumn(column: number, width: number): void;
  storeWidths(): void;
  /** The record id a row acts on, or null for a read-only row. */
  rowId(item: T): string | null;
  /** Whether the row's record is being deleted (its delete action shows as unavailable). */
  rowBusy?(item: T): boolean;
  readonly footer: HTMLElement;
}

/** A viewport's size and offsets. */
export interface GridExtent {
  readonly width: number;
  readonly height: number;
  readonly top: number;
  readonly left: number;
}

export interface BuiltGrid {
  readonly element: HTMLElement;
  readonly viewport: HTMLElement;
  /**
   * Applies the widths and paints the rows in view: for `known` when given (a grid built in
   * the place of another of the same size need not lay the page out to learn it), else for
   * what the viewport reads. A resize observer corrects a wrong guess before the next frame.
   */
  paint(known?: GridExtent): void;
  /** The viewport's size as last read, or null before any read. */
  size(): { width: number; height: number } | null;
  stop(): void;
}

const ARROWS = { none: '↕', ascending: '↑', descending: '↓' } as const;

function sortState(sort: Readonly<GridSort> | null, key: string): keyof typeof ARROWS {
  if (!sort || sort.column !== key) return 'none';
  return sort.descending ? 'descending' : 'ascending';
}

function headerCell<T>(kind: GridKind, column: ColumnSpec<T>, index: number, width: number, sort: Readonly<GridSort> | null, language: string): HTMLElement {
  const label = column.header ? text(column.header, language) : '';
  const gripName = `${label || text('edit', language)} · ${width}px`;
  const grip = h('span', { class: 'grid-grip', role: 'separator', 'aria-orientation': 'vertical', 'aria-label': gripName, 'data-column': index });
  if (!column.sortKey) {
    return h('div', { class: 'grid-head-cell', role: 'columnheader' }, h('span', { class: 'grid-head-text' }, label), grip);
  }
  const state = sortState(sort, column.sortKey);
  const button = h(
    'button',
    { type: 'button', class: 'grid-sort', title: label, 'data-sort-key': column.sortKey, 'data-focus': `sort:${kind}:${column.sortKey}` },
    `${label} ${ARROWS[state]}`,
  );
  return h('div', { class: 'grid-head-cell', role: 'columnheader', 'aria-sort': state }, button, grip);
}

const cellClass = (column: ColumnSpec<unknown>, cell: Cell): string => `grid-cell ${column.className ?? ''} ${cell.className ?? ''}`;

/**
 * Rows are copies of one empty row with the grid's cells: one native copy per row instead of
 * an element and its attributes per cell, then only what differs is written.
 */
function rowMaker<T>(options: GridOptions<T>): (item: T, position: number) => HTMLElement {
  const columns = options.columns as readonly ColumnSpec<unknown>[];
  const baseClasses = columns.map((column) => cellClass(column, {}));
  const template = h('div', { class: 'grid-row', role: 'row' }, ...baseClasses.map((name) => h('div', { class: name, role: 'gridcell' })));
  return (item, position) => {
    const row = template.cloneNode(true) as HTMLElement;
    if (position % 2 === 1) row.className = 'grid-row grid-row-even';
    row.setAttribute('aria-rowindex', String(position + 2));
    const id = options.rowId(item);
    if (id !== null) row.setAttribute('data-row-id', id);
    let element = row.firstElementChild as HTMLElement | null;
    for (let index = 0; index < columns.length && element; index += 1) {
      const column = columns[index]!;
      const cell = column.cell(item);
      if (cell.className) element.className = cellClass(column, cell);
      if (cell.content) element.appendChild(cell.content);
      else if (cell.text !== undefined) {
        element.textContent = cell.text;
        element.title = cell.text;
      }
      element = element.nextElementSibling as HTMLElement | null;
    }
    return row;
  };
}

export function buildGrid<T>(options: GridOptions<T>): BuiltGrid {
  const header = h(
    'div',
    { class: 'grid-header', role: 'row', 'aria-rowindex': 1 },
    ...options.columns.map((column, index) =>
      headerCell(options.kind, column, index, options.widths[index]!, options.sort, options.language),
    ),
  );
  const canvas = h('div', { class: 'grid-canvas' });
  // The scrolling body is the grid's row group: a grid owns rows or row groups only, and the
  // body stays focusable so the keyboard scrolls it.
  const viewport = h('div', { class: 'grid-viewport', role: 'rowgroup', tabindex: 0, 'data-focus': `viewport:${options.kind}` }, canvas);
  const element = h(
    'div',
    { class: `data-grid data-grid-${options.kind}`, role: 'grid', 'aria-rowcount': options.items.length + 1, 'data-grid': options.kind },
    h('div', { class: 'grid-header-clip', role: 'rowgroup' }, header),
    viewport,
    options.footer,
  );
  const sizing = setupGridColumns({
    grid: element,
    header,
    viewport,
    widths: options.widths,
    defaults: options.defaults,
    resize: options.resizeColumn,
    store: options.storeWidths,
  });
  // Rows stay in the document while they are in view; one drawn before its record's deletion
  // started or ended is drawn again.
  const busyWhenBuilt = new WeakMap<HTMLElement, boolean>();
  const busy = (index: number) => options.rowBusy?.(options.items[index]!) ?? false;
  const rowElement = rowMaker(options);
  const virtual = virtualize(
    viewport,
    canvas,
    {
      count: options.items.length,
      build: (index) => {
        const row = rowElement(options.items[index]!, index);
        busyWhenBuilt.set(row, busy(index));
        return row;
      },
      current: (row, index) => busyWhenBuilt.get(row) === busy(index),
    },
    sizing.sync,
  );
  return {
    element,
    viewport,
    paint: (known) => {
      if (known) {
        sizing.apply(known.width, known.left);
        virtual.paint({ top: known.top, height: known.height });
      } else {
        sizing.sync();
        virtual.paint();
      }
    },
    size: () => {
      const width = sizing.width();
      const height = virtual.height();
      return width === null || height === null ? null : { width, height };
    },
    stop: () => {
      sizing.stop();
      virtual.stop();
    },
  };
}

export { ROW_HEIGHT };

/** The edit or delete icon of a row: a stroked 16 × 16 drawing in the text colour. */
export function rowActionIcon(kind: 'edit' | 'delete'): SVGSVGElement {
  return actionIcon(kind).cloneNode(true) as SVGSVGElement;
}

const icons = new Map<string, SVGSVGElement>();

function actionIcon(kind: 'edit' | 'delete'): SVGSVGElement {
  let icon = icons.get(kind);
  if (!icon) {
    icon = drawnActionIcon(kind);
    icons.set(kind, icon);
  }
  return icon;
}

function drawnActionIcon(kind: 'edit' | 'delete'): SVGSVGElement {
  const d = kind === 'edit' ? 'M3 13l2.7-.6L13 5.1 10.9 3 3.6 10.3 3 13zM9.8 4.1l2.1 2.1' : 'M3 5h10M6 5V3h4v2M4 5l.7 9h6.6l.7-9M6.5 7v5M9.5 7v5';
  const stroke = { fill: 'none', stroke: 'currentColor', 'stroke-width': 1.3, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' };
  return drawing('0 0 16 16', [{ tag: 'path', attributes: { d, ...stroke } }], { 'aria-hidden': 'true', class: 'grid-action-icon' });
}

// One actions block per language and record kind, copied for each row.
const actionBlocks = new Map<string, HTMLElement>();

/** The actions cell of an editable row; the workspace handles the clicks by delegation. */
export function rowActions(language: string, record: 'holding' | 'balance', id: string, deleting: boolean): HTMLElement {
  const key = `${language}|${record}`;
  let block = actionBlocks.get(key);
  if (!block) {
    block = actionBlock(language, record);
    actionBlocks.set(key, block);
  }
  const copy = block.cloneNode(true) as HTMLElement;
  const edit = copy.firstElementChild!;
  const remove = copy.lastElementChild!;
  // Ids let a closing dialog give the focus back to the new button of the same row.
  edit.id = `edit-${record}-${id}`;
  remove.id = `delete-${record}-${id}`;
  if (deleting) remove.setAttribute('aria-disabled', 'true');
  return copy;
}

function actionBlock(language: string, record: 'holding' | 'balance'): HTMLElement {
  const label = (key: string) => text(key, language);
  return h(
    'div',
    { class: 'grid-actions' },
    h(
      'button',
      { type: 'button', class: 'grid-action grid-action-edit', 'data-action': `edit-${record}`, 'aria-label': label('edit'), title: label('edit') },
      rowActionIcon('edit'),
    ),
    h(
      'button',
      {
        type: 'button',
        class: 'grid-action grid-action-delete',
        'data-action': `delete-${record}`,
        'aria-label': label('delete'),
        title: label('delete'),
      },
      rowActionIcon('delete'),
    ),
  );
}
