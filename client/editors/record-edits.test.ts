import { describe, expect, it } from 'vitest';
import type { HoldingFields, BalanceFields } from './record-rules';
import type { PortfolioPayload } from '../records';
import { flush } from '../testing/fake-bridge';
import { holding, session, signedInApp } from '../testing/test-app';
import { createBrokerage, deleteHoldingById, saveBalance, saveHolding } from './record-edits';

const fields = (change: Partial<HoldingFields> = {}): HoldingFields => ({
  id: 'new', broker: 'Alpha', market: 'US', code: 'MSFT', currency: 'USD', sector: '', sub_sector: '',
  average_price: 5, quantity: 1, current_price: 0, fx_to_usd: 1, note: '', ...change,
});

function echoSave(test: ReturnType<typeof signedInApp>) {
  const call = test.bridge.next('save_portfolio');
  const payload = call.args.payload as PortfolioPayload;
  call.resolve({ holdings: payload.holdings, cash_balances: payload.cash_balances });
}

describe('holding edits', () => {
  it('adds a new holding at the end, saves it and asks a quote for it', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const saving = saveHolding(test.app, 'token-a', fields());
    expect(test.app.state.portfolio!.holdings.map((row) => row.id)).toEqual(['h1', 'new']);
    echoSave(test);
    await saving;
    test.clock.runTimers();
    await flush();
    test.bridge.answer('analyze_holdings', { positions: [] });
    await flush();
    expect(test.bridge.callsOf('fetch_stock_quote').map((call) => call.args.symbol)).toEqual(['MSFT']);
  });

  it('lays the fields over the record in place, keeping what the form does not read', async () => {
    const test = signedInApp([holding('h1', 'AAPL', { market_value_usd: 42 }), holding('h2', 'TSLA')]);
    const saving = saveHolding(test.app, 'token-a', fields({ id: 'h1', code: 'AAPL', quantity: 9 }));
    expect(test.app.state.portfolio!.holdings[0]).toMatchObject({ id: 'h1', quantity: 9, market_value_usd: 42 });
    echoSave(test);
    await saving;
  });

  it.each([
    ['same market, ticker and broker apart from case', fields({ code: 'AAPL', broker: ' alpha ' }), 'The same market, ticker and brokerage can only be added once.'],
  ])('refuses a duplicate: %s', async (_name, read, failure) => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    await expect(saveHolding(test.app, 'token-a', read)).rejects.toThrow(failure);
    expect(test.app.state.portfolio!.holdings).toHaveLength(1);
    expect(test.bridge.callsOf('save_portfolio')).toHaveLength(0);
  });

  it('never writes into another session', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    test.app.state.session = session('token-b');
    await expect(saveHolding(test.app, 'token-a', fields())).rejects.toThrow('Your session changed. Please reopen the editor.');
    await expect(deleteHoldingById(test.app, 'token-a', 'h1')).rejects.toThrow('Your session changed.');
    expect(test.app.state.portfolio!.holdings).toHaveLength(1);
  });

  it('a failed save in the dialog leaves the change in the list', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const saving = deleteHoldingById(test.app, 'token-a', 'h1');
    test.bridge.fail('save_portfolio', 'Tarnvelle API request failed (HTTP 500).');
    await expect(saving).rejects.toBe('Tarnvelle API request failed (HTTP 500).');
    expect(test.app.state.portfolio!.holdings).toHaveLength(0);
  });
});

describe('balance edits', () => {
  const balance = (change: Partial<BalanceFields> = {}): BalanceFields => ({
    id: 'c2', broker: 'Alpha', currency: 'HKD', original_cash: 100, fx_to_usd: 0.128, note: '', ...change,
  });

  it('computes the dollar value and refuses a second balance of the pair', async () => {
    const test = signedInApp();
    test.app.state.portfolio!.cash_balances = [{ id: 'c1', broker: 'alpha', currency: 'hkd', original_cash: 1, fx_to_usd: 0.128 }];
    await expect(saveBalance(test.app, 'token-a', balance())).rejects.toThrow(
      'Each brokerage and currency combination can only be added once.',
    );
    const saving = saveBalance(test.app, 'token-a', balance({ id: 'c1' }));
    expect(test.app.state.portfolio!.cash_balances[0]).toMatchObject({ id: 'c1', original_cash: 100, cash_usd: 12.8 });
    echoSave(test);
    await saving;
  });
});

describe('custom brokerage', () => {
  it('adds the returned brokerage once, sorted ignoring case and accents, and reports it', async () => {
    const test = signedInApp();
    test.app.state.brokerages = [{ id: 'b1', name: 'beta' }, { id: 'b3', name: 'Zed' }];
    const adding = createBrokerage(test.app, 'token-a', 'Ålpha');
    expect(test.bridge.next('create_brokerage').args).toEqual({ token: 'token-a', name: 'Ålpha' });
    test.bridge.answer('create_brokerage', { id: 'b2', name: 'Ålpha' });
    await adding;
    expect(test.app.state.brokerages.map((option) => option.name)).toEqual(['Ålpha', 'beta', 'Zed']);
    expect(test.app.state.status).toBe('Added Ålpha');
    expect(test.views.drawn.at(-1)).toBe('workspace');
  });

  it('shows the service failure and drops an answer for a session that ended', async () => {
    const test = signedInApp();
    const failing = createBrokerage(test.app, 'token-a', 'Gamma');
    test.bridge.fail('create_brokerage', 'A brokerage with this name already exists.');
    await expect(failing).rejects.toBe('A brokerage with this name already exists.');
    const late = createBrokerage(test.app, 'token-a', 'Gamma');
    test.app.state.session = session('token-b');
    test.bridge.answer('create_brokerage', { id: 'b9', name: 'Gamma' });
    await expect(late).rejects.toThrow('Your session changed.');
    expect(test.app.state.brokerages).toEqual([]);
  });
});
