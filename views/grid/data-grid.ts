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

export interface BuiltGrid {
  readonly element: HTMLElement;
  readonly viewport: HTMLElement;
  paint(): void;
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

function rowElement<T>(options: GridOptions<T>, item: T, position: number): HTMLElement {
  const id = options.rowId(item);
  const row = h('div', {
    class: position % 2 === 1 ? 'grid-row grid-row-even' : 'grid-row',
    role: 'row',
    'aria-rowindex': position + 2,
    'data-row-id': id,
  });
  for (const column of options.columns) {
    const cell = column.cell(item);
    const element = h('div', { class: `grid-cell ${column.className ?? ''} ${cell.className ?? ''}`, role: 'gridcell' });
    if (cell.content) element.appendChild(cell.content);
    else if (cell.text !== undefined) {
      element.textContent = cell.text;
      element.title = cell.text;
    }
    row.appendChild(element);
  }
  return row;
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
  const virtual = virtualize(
    viewport,
    canvas,
    {
      count: options.items.length,
      build: (index) => {
        const row = rowElement(options, options.items[index]!, index);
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
    paint: () => {
      sizing.sync();
      virtual.paint();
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
  const d = kind === 'edit' ? 'M3 13l2.7-.6L13 5.1 10.9 3 3.6 10.3 3 13zM9.8 4.1l2.1 2.1' : 'M3 5h10M6 5V3h4v2M4 5l.7 9h6.6l.7-9M6.5 7v5M9.5 7v5';
  const stroke = { fill: 'none', stroke: 'currentColor', 'stroke-width': 1.3, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' };
  return drawing('0 0 16 16', [{ tag: 'path', attributes: { d, ...stroke } }], { 'aria-hidden': 'true', class: 'grid-action-icon' });
}

/** The actions cell of an editable row; the workspace handles the clicks by delegation. */
export function rowActions(language: string, record: 'holding' | 'balance', id: string, deleting: boolean): HTMLElement {
  const label = (key: string) => text(key, language);
  return h(
    'div',
    { class: 'grid-actions' },
    h(
      'button',
      // Ids let a closing dialog give the focus back to the new button of the same row.
      { type: 'button', id: `edit-${record}-${id}`, class: 'grid-action grid-action-edit', 'data-action': `edit-${record}`, 'aria-label': label('edit'), title: label('edit') },
      rowActionIcon('edit'),
    ),
    h(
      'button',
      {
        type: 'button',
        id: `delete-${record}-${id}`,
        class: 'grid-action grid-action-delete',
        'data-action': `delete-${record}`,
        'aria-label': label('delete'),
        title: label('delete'),
        'aria-disabled': deleting ? 'true' : null,
      },
      rowActionIcon('delete'),
    ),
  );
}
