import { describe, expect, it } from 'vitest';
import {
  createController,
  createState,
  DEFAULT_BALANCE_WIDTHS,
  DEFAULT_COMBINED_HOLDING_WIDTHS,
  DEFAULT_HOLDING_WIDTHS,
  parseWidths,
  PREFERENCE_KEYS,
} from './state';
import { MemoryStore } from './testing/test-app';

const VALID_8 = [48, 600, 100, 100, 100, 100, 100, 99.5];

describe('state at start', () => {
  it('uses the defaults when nothing is stored', () => {
    const store = new MemoryStore();
    const state = createState(store);
    const control = createController(store);
    expect(Object.keys(state)).toEqual([
      'session', 'portfolio', 'localSummary', 'currencies', 'languages', 'brokerages', 'classifications',
      'transactions', 'performanceRange', 'performanceByRange', 'performanceHistory', 'performanceLoading',
      'moneyComparisonByRange', 'trendScale', 'transactionSaving', 'reportingCurrency', 'language', 'activeTab', 'holdingViewMode', 'statsExpanded',
      'busy', 'loginBrowserOpened', 'emailSent', 'email', 'emailCode', 'emailBusy', 'saving', 'status', 'error',
    ]);
    expect(state).toMatchObject({
      reportingCurrency: 'USD',
      language: 'en-US',
      holdingViewMode: 'separate',
      performanceRange: '1m',
      performanceHistory: { revision: 0, snapshots: [], benchmark: [] },
      statsExpanded: { holdings: true, balances: true, transactions: true },
    });
    expect(control.holdingWidths).toEqual(DEFAULT_HOLDING_WIDTHS);
    expect(control.combinedHoldingWidths).toEqual(DEFAULT_COMBINED_HOLDING_WIDTHS);
    expect(control.balanceWidths).toEqual(DEFAULT_BALANCE_WIDTHS);
    expect(DEFAULT_COMBINED_HOLDING_WIDTHS).toEqual([64, 130, 135, 72, 100, 76, 96, 112, 104, 116, 132, 142, 128]);
  });

  it('reads the stored preferences', () => {
    const store = new MemoryStore({
      [PREFERENCE_KEYS.reportingCurrency]: 'HKD',
      [PREFERENCE_KEYS.language]: 'ja-JP',
      [PREFERENCE_KEYS.holdingViewMode]: 'combined',
      [PREFERENCE_KEYS.balanceWidths]: JSON.stringify(VALID_8),
    });
    expect(createState(store)).toMatchObject({ reportingCurrency: 'HKD', language: 'ja-JP', holdingViewMode: 'combined' });
    expect(createController(store).balanceWidths).toEqual(VALID_8);
  });

  it.each(['Combined', 'separate', ''])('view mode %j reads as separate', (stored) => {
    const store = new MemoryStore({ [PREFERENCE_KEYS.holdingViewMode]: stored });
    expect(createState(store).holdingViewMode).toBe('separate');
  });

  it('reads a store that refuses access as empty', () => {
    const refusing = {
      getItem(): string | null {
        throw new Error('denied');
      },
      setItem() {},
    };
    expect(createState(refusing).language).toBe('en-US');
    expect(createController(refusing).balanceWidths).toEqual(DEFAULT_BALANCE_WIDTHS);
  });
});

describe('stored column widths', () => {
  it.each([
    ['seven elements', JSON.stringify(VALID_8.slice(1))],
    ['nine elements', JSON.stringify([...VALID_8, 100])],
    ['an element of 47', JSON.stringify([47, ...VALID_8.slice(1)])],
    ['an element of 601', JSON.stringify([601, ...VALID_8.slice(1)])],
    ['an element stored as text', JSON.stringify(['100', ...VALID_8.slice(1)])],
    ['an element that is null', JSON.stringify([null, ...VALID_8.slice(1)])],
    ['an infinite element', `[1e999,${VALID_8.slice(1).join(',')}]`],
    ['an object', '{"length":8}'],
    ['text that is not JSON', '[100, 100'],
  ])('fall back to the defaults with %s', (_case, stored) => {
    expect(parseWidths(stored, DEFAULT_BALANCE_WIDTHS)).toEqual(DEFAULT_BALANCE_WIDTHS);
  });

  it('accept exactly the bounds', () => {
    expect(parseWidths(JSON.stringify(VALID_8), DEFAULT_BALANCE_WIDTHS)).toEqual(VALID_8);
  });

  it('check each array on its own', () => {
    const store = new MemoryStore({
      [PREFERENCE_KEYS.holdingWidths]: JSON.stringify(Array(14).fill(100)),
      [PREFERENCE_KEYS.combinedHoldingWidths]: JSON.stringify(Array(13).fill(90)),
    });
    const control = createController(store);
    expect(control.holdingWidths).toEqual(DEFAULT_HOLDING_WIDTHS);
    expect(control.combinedHoldingWidths).toEqual(Array(13).fill(90));
  });

  it('give each caller its own copy of the defaults', () => {
    const widths = parseWidths(null, DEFAULT_BALANCE_WIDTHS);
    widths[0] = 300;
    expect(DEFAULT_BALANCE_WIDTHS[0]).toBe(160);
  });
});
