import { describe, expect, it } from 'vitest';
import type { Holding, LocalSummary } from '../records';
import { flush } from '../testing/fake-bridge';
import { holding, signedInApp } from '../testing/test-app';
import { readClassification } from './classification';
import { mapLimit } from './map-limit';
import { refreshPrices } from './refresh-prices';
import { updateQuotes } from './update-quotes';

const SUMMARY = { total_market_value_usd: 1 } as LocalSummary;

describe('mapLimit', () => {
  it('starts the seventh item only after the first one finished', async () => {
    const started: number[] = [];
    const finish: Array<() => void> = [];
    const done = mapLimit([0, 1, 2, 3, 4, 5, 6], 6, (item) => {
      started.push(item);
      return new Promise<void>((resolve) => (finish[item] = resolve));
    });
    await flush();
    expect(started).toEqual([0, 1, 2, 3, 4, 5]);
    finish[3]!();
    await flush();
    expect(started).toEqual([0, 1, 2, 3, 4, 5, 6]);
    for (const resolve of finish) resolve();
    await done;
  });

  it('completes at once without items', async () => {
    await expect(mapLimit([], 6, async () => undefined)).resolves.toBeUndefined();
  });
});

describe('updateQuotes', () => {
  it('has at most six requests out and starts the seventh when the first answer is handled', async () => {
    const rows = ['A', 'B', 'C', 'D', 'E', 'F', 'G'].map((code, index) => holding(`h${index}`, code));
    const test = signedInApp(rows);
    const result = updateQuotes(test.app, rows, 'token-a');
    await flush();
    expect(test.bridge.pending('fetch_stock_quote').map((call) => call.args.symbol)).toEqual(['A', 'B', 'C', 'D', 'E', 'F']);
    test.bridge.answer('fetch_stock_quote', { price: 1 });
    await flush();
    expect(test.bridge.pending('fetch_stock_quote').map((call) => call.args.symbol)).toEqual(['B', 'C', 'D', 'E', 'F', 'G']);
    for (let index = 0; index < 6; index += 1) test.bridge.answer('fetch_stock_quote', { price: 1 });
    await expect(result).resolves.toEqual({ updated: 7, failures: [] });
  });

  it.each([
    ['a zero price', { price: 0 }, { current_price: 0, market_value_usd: 0 }, 'day_change_percent'],
    ['a change from the previous close', { price: 105, previous_close: 100 }, { current_price: 105, day_change_percent: 5, market_value_usd: 315 }, null],
    ['the given change over the previous close', { price: 105, change_percent: 1, previous_close: 100 }, { day_change_percent: 1 }, null],
    ['no change with a previous close of 0', { price: 105, previous_close: 0 }, { current_price: 105 }, 'day_change_percent'],
    ['no change without a previous close', { price: 105, change_percent: null }, { current_price: 105 }, 'day_change_percent'],
  ])('applies %s', async (_case, quote, expected, cleared) => {
    const row = holding('h1', ' aapl ', { quantity: 3, fx_to_usd: 1, day_change_percent: 7 });
    const test = signedInApp([row]);
    const result = updateQuotes(test.app, [row], 'token-a');
    expect(test.bridge.answer('fetch_stock_quote', quote).args).toEqual({ token: 'token-a', symbol: 'aapl', market: 'US' });
    await expect(result).resolves.toEqual({ updated: 1, failures: [] });
    expect(row).toMatchObject(expected);
    if (cleared) expect(cleared in row).toBe(false);
  });

  it('skips blank tickers and lists failures in the order they happened', async () => {
    const rows = [holding('h1', 'AAA'), holding('h2', '  '), holding('h3', 'BBB'), holding('h4', 'CCC')];
    const test = signedInApp(rows);
    const result = updateQuotes(test.app, rows, 'token-a');
    await flush();
    const [first, second, third] = test.bridge.pending('fetch_stock_quote');
    third!.resolve({ price: -1 });
    await flush();
    second!.reject('The market data service did not return a price.');
    await flush();
    first!.resolve({ price: 'ten' });
    await expect(result).resolves.toEqual({
      updated: 0,
      failures: [
        'CCC: The market service returned an invalid price.',
        'BBB: The market data service did not return a price.',
        'AAA: The market service returned an invalid price.',
      ],
    });
  });

  it('drops answers silently once the flow is no longer current', async () => {
    const row = holding('h1', 'AAPL', { current_price: 10 });
    const test = signedInApp([row]);
    let current = true;
    const result = updateQuotes(test.app, [row], 'token-a', () => current);
    current = false;
    test.bridge.answer('fetch_stock_quote', { price: 50 });
    await expect(result).resolves.toEqual({ updated: 0, failures: [] });
    expect(row.current_price).toBe(10);
  });
});

describe('refreshPrices', () => {
  it('prices every holding, analyses, saves and resets its flags', async () => {
    const test = signedInApp([holding('h1', 'AAPL'), holding('h2', 'MSFT')]);
    const { app, bridge } = test;
    const refresh = refreshPrices(app);
    expect(app.state).toMatchObject({ saving: true, status: 'Refreshing 0/2' });
    bridge.answer('fetch_stock_quote', { price: 11 });
    bridge.fail('fetch_stock_quote', 'No quote.');
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await flush();
    expect(app.state.error).toBe('MSFT: No quote.');
    const payload = bridge.answer('save_portfolio', { holdings: app.state.portfolio!.holdings, cash_balances: [] }).args
      .payload as { holdings: Holding[] };
    expect(payload.holdings[0]!.current_price).toBe(11);
    await refresh;
    expect(app.state.saving).toBe(false);
    expect(app.control.refreshingToken).toBeNull();
  });

  it.each([
    ['a save runs', (test: ReturnType<typeof signedInApp>) => (test.app.state.saving = true)],
    ['another refresh runs', (test: ReturnType<typeof signedInApp>) => (test.app.control.refreshingToken = 'token-a')],
    ['no portfolio is loaded', (test: ReturnType<typeof signedInApp>) => (test.app.state.portfolio = null)],
  ])('does nothing while %s', async (_case, arrange) => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    arrange(test);
    await refreshPrices(test.app);
    expect(test.bridge.calls).toHaveLength(0);
  });

  it('writes quotes into the portfolio shown when they arrive', async () => {
    const test = signedInApp([holding('h1', 'AAPL'), holding('h2', 'MSFT')]);
    const { app, bridge } = test;
    const refresh = refreshPrices(app);
    // A save's answer replaced the portfolio (and dropped h1) while the quotes were out.
    app.state.portfolio = { holdings: [holding('h2', 'MSFT', { note: 'saved' })], cash_balances: [] };
    bridge.answer('fetch_stock_quote', { price: 99 });
    bridge.answer('fetch_stock_quote', { price: 77 });
    await flush();
    const analysed = bridge.next('analyze_holdings');
    expect((analysed.args.holdings as Holding[]).map((row) => [row.id, row.current_price, row.note])).toEqual([
      ['h2', 77, 'saved'],
    ]);
    analysed.resolve(SUMMARY);
    await flush();
    const payload = bridge.next('save_portfolio').args.payload as { holdings: Holding[] };
    expect(payload.holdings.map((row) => row.current_price)).toEqual([77]);
    bridge.answer('save_portfolio', { holdings: payload.holdings, cash_balances: [] });
    await refresh;
  });

  it('shows and passes on a failed analysis', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const refresh = refreshPrices(test.app);
    test.bridge.answer('fetch_stock_quote', { price: 11 });
    await flush();
    test.bridge.fail('analyze_holdings', 'Analysis failed.');
    await expect(refresh).rejects.toBe('Analysis failed.');
    expect(test.app.state).toMatchObject({ error: 'Analysis failed.', saving: false });
  });

  it('leaves the next session alone when the session changes meanwhile', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app } = test;
    const refresh = refreshPrices(app);
    app.control.refreshingToken = null;
    app.state.session = { access_token: 'token-b', name: '', email: '', picture: '' };
    app.state.saving = true;
    test.bridge.answer('fetch_stock_quote', { price: 11 });
    await refresh;
    expect(app.state.saving).toBe(true);
    expect(test.bridge.callsOf('analyze_holdings')).toHaveLength(0);
  });
});

describe('readClassification', () => {
  it.each([
    ['names only inside profile', { profile: { sectorName: 'Tech', subIndustryName: 'Chips' } }, 'Tech', 'Chips'],
    ['top level before data', { sector: 'Top', data: { sector_name: 'Nested' } }, 'Top', ''],
    ['a blank member passes to the next', { sector: '  ', sector_name: 'Energy', industry: 'Oil' }, 'Energy', 'Oil'],
    ['values kept untrimmed', { classification: { sector: ' Health ', industry_name: ' Pharma' } }, ' Health ', ' Pharma'],
    ['no members at all', { symbol: 'X' }, '', ''],
    ['a list is not an object', { data: [{ sector: 'X' }] }, '', ''],
    ['not an object', null, '', ''],
    ['non-text values are skipped', { sector: 5, data: { sector: 'Utilities' } }, 'Utilities', ''],
  ])('%s', (_case, answer, sector, industry) => {
    expect(readClassification(answer)).toEqual({ sector, industry });
  });
});
