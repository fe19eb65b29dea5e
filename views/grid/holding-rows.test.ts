import { describe, expect, it } from 'vitest';
import type { Holding, Portfolio } from '../../client/records';
import { combineHoldings, costReturnPercent, displayRows, HoldingRowsCache, holdingRows, type DisplayRow } from './holding-rows';

const collator = new Intl.Collator('en-US', { sensitivity: 'base', numeric: true });

function row(extra: Partial<DisplayRow>): DisplayRow {
  return {
    id: 'x',
    market: 'US',
    sector: 'Tech',
    sub_sector: '',
    code: 'AAPL',
    currency: 'USD',
    broker: 'Alpha',
    average_price: 10,
    quantity: 1,
    current_price: 10,
    fx_to_usd: 1,
    ...extra,
  };
}

function portfolio(holdings: Holding[]): Portfolio {
  return { holdings, cash_balances: [] };
}

describe('costReturnPercent', () => {
  it.each([
    ['a gain', 100, 150, 50],
    ['a loss', 200, 150, -25],
    ['an average of zero', 0, 150, undefined],
    ['a negative average', -5, 150, undefined],
    ['a missing price', 100, null, undefined],
    ['a missing average', null, 150, undefined],
  ])('%s', (_case, average_price, current_price, expected) => {
    expect(costReturnPercent({ average_price, current_price } as Holding)).toBe(expected);
  });
});

describe('combineHoldings', () => {
  it.each([
    [
      'tickers differing in case and blanks, markets in case, same currency: one row',
      [row({ code: ' aapl ', market: 'us', broker: 'A' }), row({ code: 'AAPL', market: 'US', broker: 'B' })],
      1,
    ],
    ['the same ticker in two currencies stays two rows', [row({ currency: 'USD' }), row({ currency: 'HKD' })], 2],
  ])('%s', (_case, rows, count) => {
    expect(combineHoldings(rows)).toHaveLength(count);
  });

  it('sums quantities and weights prices and costs', () => {
    const [combined] = combineHoldings([
      row({ quantity: 0.5, current_price: 100, average_price: 90, broker: 'A', hold_percent: 2 }),
      row({ quantity: 0.25, current_price: 40, average_price: 30, broker: 'B', hold_percent: 1 }),
    ]);
    expect(combined).toMatchObject({ broker: '', quantity: 0.75, id: 'combined:US:AAPL', hold_percent: 3 });
    expect(combined!.current_price).toBeCloseTo(80);
    expect(combined!.average_price).toBeCloseTo(70);
    // Values from quantity × price × rate when the rows carry none.
    expect(combined!.market_value_usd).toBeCloseTo(60);
    expect(combined!.bought_cost_usd).toBeCloseTo(52.5);
    expect(combined!.net_usd).toBeCloseTo(7.5);
    expect(combined!.return_percent).toBeCloseTo((7.5 / 52.5) * 100);
  });

  it.each([
    ['no row has a day change: absent', [undefined, null], undefined],
    ['only some rows: their weighted mean', [2, null], 2],
    ['weighted by absolute quantity', [1, 4], 3],
  ])('day change when %s', (_case, changes, expected) => {
    const rows = [
      row({ quantity: 1, day_change_percent: changes[0] }),
      row({ quantity: -2, day_change_percent: changes[1] }),
    ];
    expect(combineHoldings(rows)[0]!.day_change_percent).toBe(expected);
  });

  it('keeps the first price and a zero average when the quantities cancel out', () => {
    const [combined] = combineHoldings([row({ quantity: 2, current_price: 7 }), row({ quantity: -2, current_price: 9 })]);
    expect(combined).toMatchObject({ quantity: 0, average_price: 0, current_price: 7, return_percent: 0 });
  });

  it('orders groups by their first row', () => {
    const codes = combineHoldings([row({ code: 'B' }), row({ code: 'A' }), row({ code: 'B' })]).map((r) => r.code);
    expect(codes).toEqual(['B', 'A']);
  });
});

describe('displayRows', () => {
  it('takes the stored day change of the same id, the cost return, and each row\'s own id', () => {
    const stored = [row({ id: 'h1', day_change_percent: 4 }), row({ id: 'h2', day_change_percent: null })];
    const summary = {
      positions: [
        { ...row({ id: 'h1', average_price: 0 }), day_change_percent: undefined },
        { ...row({ id: '', average_price: 5, current_price: 10 }), day_change_percent: 1 },
      ],
    } as never;
    const { rows, ids } = displayRows(portfolio(stored), summary);
    expect(rows.map((r) => [r.day_change_percent, r.return_percent])).toEqual([
      [4, undefined],
      [1, 100],
    ]);
    // A position without an id is not the record at its index: it gets no id (no edit, no delete).
    expect(ids).toEqual(['h1', null]);
  });

  it('never names the record at the same position after the list changed under a summary', () => {
    // The summary was made before C was deleted; the live list is [D] now.
    const positions = (cId: string, dId: string) =>
      ({ positions: [row({ id: cId, code: 'C' }), row({ id: dId, code: 'D' })] }) as never;
    const cases: Array<[string, never, (string | null)[]]> = [
      ['positions without ids', positions('', ''), [null, null]],
      ['positions with ids', positions('c', 'd'), ['c', 'd']],
      ['one position with an id', positions('', 'd'), [null, 'd']],
    ];
    for (const [name, summary, expected] of cases) {
      expect([name, displayRows(portfolio([row({ id: 'd', code: 'D' })]), summary).ids]).toEqual([name, expected]);
    }
  });
});

describe('holdingRows sorting', () => {
  const rows = [
    row({ id: 'a', code: 'A10', quantity: 3 }),
    row({ id: 'b', code: 'a2', quantity: 1 }),
    row({ id: 'c', code: 'A2', quantity: 3 }),
    row({ id: 'd', code: 'B1', quantity: null as never, average_price: 0 }),
  ];
  it.each([
    ['unsorted keeps the stored order', null, ['a', 'b', 'c', 'd']],
    ['ticker: digit runs as numbers, letter case ignored, ties in source order', { column: 'code', descending: false }, ['b', 'c', 'a', 'd']],
    ['ticker descending keeps equal rows in source order', { column: 'code', descending: true }, ['d', 'a', 'b', 'c']],
    ['quantity: an absent value counts as 0', { column: 'quantity', descending: false }, ['d', 'b', 'a', 'c']],
    ['quantity descending keeps ties in source order', { column: 'quantity', descending: true }, ['a', 'c', 'b', 'd']],
    ['cost return: an average of 0 sorts as 0', { column: 'return_percent', descending: false }, ['a', 'b', 'c', 'd']],
  ])('%s', (_case, sort, ids) => {
    expect(holdingRows(portfolio(rows), null, false, sort, collator).map((pair) => pair.id)).toEqual(ids);
  });

  it('sorts a text column by collation when some rows lack the text', () => {
    const mixed = [row({ id: 'a', sub_sector: 'Zinc' }), row({ id: 'b', sub_sector: undefined }), row({ id: 'c', sub_sector: 'Banks' })];
    const ids = holdingRows(portfolio(mixed), null, false, { column: 'sub_sector', descending: false }, collator).map((pair) => pair.id);
    expect(ids).toEqual(['b', 'c', 'a']);
  });

  it('does not reorder the stored list', () => {
    const stored = portfolio([...rows]);
    holdingRows(stored, null, false, { column: 'code', descending: true }, collator);
    expect(stored.holdings.map((r) => r.id)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('gives combined rows no id, so they carry no actions', () => {
    const pairs = holdingRows(portfolio(rows), null, true, null, collator);
    expect(pairs.every((pair) => pair.id === null)).toBe(true);
  });
});

describe('HoldingRowsCache', () => {
  const ids = (pairs: { id: string | null }[]) => pairs.map((pair) => pair.id);
  const byBroker = { column: 'broker', descending: false };

  it('sorts again by the collator it is given: a language switch orders texts its own way', () => {
    // Swedish puts Ä after Z; English sorts it with A.
    const rows = [row({ id: 'z', broker: 'Zeta' }), row({ id: 'ae', broker: 'Ärla' }), row({ id: 'a', broker: 'Alpha' })];
    const cache = new HoldingRowsCache(portfolio(rows), null);
    expect(ids(cache.rows(false, byBroker, collator))).toEqual(['a', 'ae', 'z']);
    const swedish = new Intl.Collator('sv-SE', { sensitivity: 'base', numeric: true });
    expect(ids(cache.rows(false, byBroker, swedish))).toEqual(['a', 'z', 'ae']);
    expect(ids(cache.rows(false, byBroker, collator))).toEqual(['a', 'ae', 'z']);
  });

  it('gives the rows and orders holdingRows gives, in both views, sorted or not', () => {
    const rows = [
      row({ id: 'a', code: 'A10', broker: 'Beta', quantity: 3 }),
      row({ id: 'b', code: 'a2', quantity: 1, day_change_percent: 2 }),
      row({ id: 'c', code: 'A10', broker: 'Gamma', quantity: 3, day_change_percent: -1 }),
    ];
    const cache = new HoldingRowsCache(portfolio(rows), null);
    for (const combined of [false, true]) {
      for (const sort of [null, { column: 'code', descending: true }, { column: 'day_change_percent', descending: false }, { column: 'quantity', descending: true }]) {
        expect(cache.rows(combined, sort, collator), `${combined} ${JSON.stringify(sort)}`).toEqual(holdingRows(portfolio(rows), null, combined, sort, collator));
      }
    }
  });

  it.each([
    ['a quote landing in a stored holding', (stored: Holding[]) => { stored[0]!.day_change_percent = 9; }],
    ['a new price', (stored: Holding[]) => { stored[1]!.current_price = 99; }],
    ['a holding replaced at its index', (stored: Holding[]) => { stored[0] = { ...stored[0]! }; }],
    ['a holding added', (stored: Holding[]) => { stored.push(row({ id: 'd' })); }],
  ])('no longer holds the records after %s', (_case, change) => {
    const stored = portfolio([row({ id: 'a', day_change_percent: 1 }), row({ id: 'b', current_price: 12 })]);
    const cache = new HoldingRowsCache(stored, null);
    expect(cache.holds(stored, null)).toBe(true);
    change(stored.holdings);
    expect(cache.holds(stored, null)).toBe(false);
  });

  it('no longer holds the records for another portfolio or summary', () => {
    const stored = portfolio([row({ id: 'a' })]);
    const cache = new HoldingRowsCache(stored, null);
    expect(cache.holds(portfolio([...stored.holdings]), null)).toBe(false);
    expect(cache.holds(stored, { positions: [] } as never)).toBe(false);
  });
});
