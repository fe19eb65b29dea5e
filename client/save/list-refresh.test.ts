import { describe, expect, it } from 'vitest';
import type { Holding, LocalSummary, Portfolio, PortfolioPayload } from '../records';
import { flush } from '../testing/fake-bridge';
import { holding, signedInApp, type TestApp } from '../testing/test-app';
import { scheduleListRefresh } from './list-refresh';
import { saveEditor } from './save-lane';

function summary(total: number): LocalSummary {
  return {
    total_market_value_usd: total,
    total_bought_cost_usd: 0,
    total_net_usd: 0,
    total_return_percent: 0,
    positions: [],
    by_market: [],
    by_sector: [],
    by_broker: [],
  };
}

function echoSave(test: TestApp): PortfolioPayload {
  const call = test.bridge.next('save_portfolio');
  const payload = call.args.payload as PortfolioPayload;
  call.resolve({ holdings: payload.holdings, cash_balances: payload.cash_balances } satisfies Portfolio);
  return payload;
}

describe('list refresh', () => {
  it('after a new holding is saved: analyses, prices the new row, analyses again and saves once more without another refresh', async () => {
    const test = signedInApp([holding('h1', 'AAPL'), holding('h2', 'NVDA', { quantity: 3 })]);
    const { app, bridge, clock, views } = test;
    const editor = saveEditor(app, 'token-a', ['h2']);
    echoSave(test);
    await editor;
    expect(clock.pendingTimers).toBe(1);
    clock.runTimers();

    const first = bridge.next('analyze_holdings');
    expect((first.args.holdings as Holding[]).map((row) => row.id)).toEqual(['h1', 'h2']);
    first.resolve(summary(1));
    await flush();
    expect(app.state.localSummary).toEqual(summary(1));
    expect(views.drawn.at(-1)).toBe('workspace');

    expect(bridge.pending('fetch_stock_quote').map((call) => call.args.symbol)).toEqual(['NVDA']);
    bridge.answer('fetch_stock_quote', { price: 12, change_percent: 1.5 });
    await flush();
    expect(app.state.portfolio!.holdings[1]).toMatchObject({ current_price: 12, day_change_percent: 1.5, market_value_usd: 36 });
    expect(app.state.localSummary).toBeNull();

    bridge.answer('analyze_holdings', summary(2));
    await flush();
    expect(app.state.localSummary).toEqual(summary(2));
    expect(echoSave(test).holdings[1]!.current_price).toBe(12);
    await flush();
    expect(bridge.callsOf('save_portfolio')).toHaveLength(2);
    expect(bridge.callsOf('analyze_holdings')).toHaveLength(2);
    expect(clock.pendingTimers).toBe(0);
    expect(app.state.status).toBe('Saved');
  });

  it('ends without applying its quotes when the lists are edited while it waits', async () => {
    const test = signedInApp([holding('h1', 'AAPL', { current_price: 10 })]);
    const { app, bridge, clock } = test;
    scheduleListRefresh(app, 'token-a', ['h1']);
    clock.runTimers();
    bridge.answer('analyze_holdings', summary(1));
    await flush();
    app.state.portfolio!.holdings[0]!.note = 'edited meanwhile';
    bridge.answer('fetch_stock_quote', { price: 99 });
    await flush();
    expect(app.state.portfolio!.holdings[0]!.current_price).toBe(10);
    expect(bridge.callsOf('analyze_holdings')).toHaveLength(1);
    expect(bridge.callsOf('save_portfolio')).toHaveLength(0);
  });

  it('runs only the newest of several schedules', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    scheduleListRefresh(test.app, 'token-a');
    scheduleListRefresh(test.app, 'token-a', ['h1']);
    expect(test.clock.pendingTimers).toBe(1);
    test.clock.runTimers();
    test.bridge.answer('analyze_holdings', summary(1));
    await flush();
    expect(test.bridge.pending('fetch_stock_quote')).toHaveLength(1);
  });

  it('adds quote failures to the banner and keeps the saved price', async () => {
    const test = signedInApp([holding('h1', 'AAPL', { current_price: 10 })]);
    const { app, bridge, clock } = test;
    app.state.error = 'Earlier text.';
    scheduleListRefresh(app, 'token-a', ['h1']);
    clock.runTimers();
    bridge.answer('analyze_holdings', summary(1));
    await flush();
    bridge.fail('fetch_stock_quote', 'The market data service did not return a price.');
    await flush();
    expect(app.state.error).toBe('Earlier text. · AAPL: The market data service did not return a price.');
    expect(app.state.portfolio!.holdings[0]!.current_price).toBe(10);
  });

  it('shows a failed analysis while still current', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    scheduleListRefresh(test.app, 'token-a');
    test.clock.runTimers();
    test.bridge.fail('analyze_holdings', 'invalid args `holdings`');
    await flush();
    expect(test.app.state.error).toBe('invalid args `holdings`');
  });

  it('is dropped by a sign-out before its timer fires', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    scheduleListRefresh(test.app, 'token-a');
    test.app.state.session = null;
    test.clock.runTimers();
    await flush();
    expect(test.bridge.calls).toHaveLength(0);
  });
});
