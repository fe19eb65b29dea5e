import { describe, expect, it } from 'vitest';
import { DEFAULT_BALANCE_WIDTHS, DEFAULT_HOLDING_WIDTHS, MAX_COLUMN_WIDTH, MIN_COLUMN_WIDTH, PREFERENCE_KEYS } from './state';
import { createTestApp } from './testing/test-app';
import { workspaceIntents } from './workspace-intents';

function intents() {
  const test = createTestApp();
  return { ...test, on: workspaceIntents(test.app, () => test.views.drawn.push('grid')) };
}

describe('sortBy', () => {
  it('sorts ascending by a new column and flips the direction on the same column, per grid', () => {
    const { app, on } = intents();
    on.sortBy('holdings', 'code');
    expect(app.control.holdingsSort).toEqual({ column: 'code', descending: false });
    on.sortBy('holdings', 'code');
    expect(app.control.holdingsSort).toEqual({ column: 'code', descending: true });
    on.sortBy('holdings', 'code');
    expect(app.control.holdingsSort).toEqual({ column: 'code', descending: false });
    on.sortBy('balances', 'currency');
    on.sortBy('holdings', 'quantity');
    expect(app.control.holdingsSort).toEqual({ column: 'quantity', descending: false });
    expect(app.control.balancesSort).toEqual({ column: 'currency', descending: false });
  });
});

describe('column widths', () => {
  it('changes the list the grids read in place and stores it only when asked', () => {
    const { app, on, store } = intents();
    const widths = app.control.holdingWidths;
    on.resizeColumn(PREFERENCE_KEYS.holdingWidths, 2, 210);
    expect(app.control.holdingWidths).toBe(widths);
    expect(widths[2]).toBe(210);
    expect(store.getItem(PREFERENCE_KEYS.holdingWidths)).toBeNull();
    on.storeColumnWidths(PREFERENCE_KEYS.holdingWidths);
    expect(JSON.parse(store.getItem(PREFERENCE_KEYS.holdingWidths)!)).toEqual(widths);
    expect(app.control.combinedHoldingWidths[1]).toBe(DEFAULT_HOLDING_WIDTHS[2]);
  });

  it.each([
    ['below the minimum', 0, 1, [MIN_COLUMN_WIDTH]],
    ['above the maximum', 0, 5000, [MAX_COLUMN_WIDTH]],
    ['a column the list lacks', DEFAULT_BALANCE_WIDTHS.length, 100, []],
    ['a negative column', -1, 100, []],
    ['a width that is no number', 0, Number.NaN, []],
  ])('keeps the width list whole for %s', (_case, column, width, changed) => {
    const { app, on } = intents();
    on.resizeColumn(PREFERENCE_KEYS.balanceWidths, column, width);
    expect(app.control.balanceWidths).toEqual(
      changed.length === 0 ? DEFAULT_BALANCE_WIDTHS : [changed[0], ...DEFAULT_BALANCE_WIDTHS.slice(1)],
    );
  });

  it('keeps the widths for the session when the store refuses them', () => {
    const { app, on, store } = intents();
    store.failWrites = true;
    on.resizeColumn(PREFERENCE_KEYS.combinedHoldingWidths, 0, 300);
    expect(() => on.storeColumnWidths(PREFERENCE_KEYS.combinedHoldingWidths)).not.toThrow();
    expect(app.control.combinedHoldingWidths[0]).toBe(300);
  });
});
