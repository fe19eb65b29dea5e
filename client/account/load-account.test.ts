import { describe, expect, it } from 'vitest';
import type { CommandName } from '../commands';
import type { BrokerageOption, CurrencyOption, Holding, LocalSummary, Portfolio } from '../records';
import { saveEditor } from '../save/save-lane';
import { flush, type FakeBridge } from '../testing/fake-bridge';
import { createTestApp, holding, portfolio, session } from '../testing/test-app';
import { loadAccount } from './load-account';
import { onAuthenticated, signOut } from './session-flows';

const SUMMARY = { total_market_value_usd: 1 } as LocalSummary;
const CATALOGUES: CommandName[] = ['get_currencies', 'get_languages', 'get_brokerages', 'get_gics_classifications', 'get_transactions'];

function signedIn(store: Record<string, string> = {}) {
  const test = createTestApp({ store });
  test.app.state.session = session();
  return test;
}

function currency(code: string): CurrencyOption {
  return { code, name: code, symbol: '', flag: '', fx_to_usd: 1 };
}

function answerReads(bridge: FakeBridge, value: Portfolio, answers: Partial<Record<CommandName, unknown>> = {}) {
  bridge.answer('get_portfolio', value);
  for (const name of CATALOGUES) {
    if (bridge.pending(name).length > 0) bridge.answer(name, answers[name] ?? []);
  }
}

describe('loadAccount', () => {
  it('reads six things at once with the token, then analyses and draws before quotes arrive', async () => {
    const test = signedIn();
    const { app, bridge, views } = test;
    const loading = loadAccount(app);
    expect(app.state.busy).toBe(true);
    expect(bridge.pending().map((call) => [call.name, call.args.token])).toEqual(
      ['get_portfolio', ...CATALOGUES].map((name) => [name, 'token-a']),
    );
    answerReads(bridge, portfolio([holding('h1', 'AAPL', { quantity: 1 })]), { get_currencies: [currency('EUR')] });
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await flush();
    expect(views.drawn.at(-1)).toBe('workspace');
    expect(app.state.reportingCurrency).toBe('EUR');
    expect(bridge.pending('fetch_stock_quote')).toHaveLength(1);
    expect(bridge.pending('get_performance_history')).toHaveLength(1);

    bridge.answer('fetch_stock_quote', { price: 20 });
    await flush();
    bridge.answer('analyze_holdings', { ...SUMMARY, total_market_value_usd: 20 });
    await flush();
    const saved = bridge.next('save_portfolio');
    saved.resolve(saved.args.payload);
    await loading;
    expect(app.state).toMatchObject({ busy: false, error: '', localSummary: null });
    expect(app.state.portfolio!.holdings[0]!.current_price).toBe(20);
  });

  it('gives rows the service sent without ids an id before the first analysis', async () => {
    const test = signedIn();
    const { app, bridge } = test;
    const loading = loadAccount(app);
    answerReads(bridge, {
      holdings: [holding('', 'AAPL'), { ...holding('kept', 'MSFT') }, { ...holding('', 'NVDA'), id: undefined }],
      cash_balances: [{ broker: 'Alpha', currency: 'USD', original_cash: 1, fx_to_usd: 1, cash_usd: 1 }],
    } as Portfolio);
    await flush();
    const analysed = bridge.next('analyze_holdings');
    const ids = (analysed.args.holdings as Holding[]).map((row) => row.id);
    expect(ids[1]).toBe('kept');
    expect(ids.every((id) => typeof id === 'string' && id !== '')).toBe(true);
    expect(new Set(ids).size).toBe(3);
    expect(app.state.portfolio!.cash_balances[0]!.id).toMatch(/^[0-9a-f-]{36}$/);
    analysed.resolve(SUMMARY);
    await flush();
    for (const quote of bridge.pending('fetch_stock_quote')) quote.reject('offline');
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await loading;
  });

  it('uses the one-entry fallbacks, sorts brokerages ignoring case and accents, and keeps the stored currency key', async () => {
    const test = signedIn({ 'tarnvelle-reporting-currency': 'CHF' });
    const { app, bridge } = test;
    const brokerages: BrokerageOption[] = ['zeta', 'Éclair', 'apple', 'Banana'].map((name) => ({ id: name, name }));
    const loading = loadAccount(app);
    answerReads(bridge, portfolio(), { get_brokerages: brokerages });
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await loading;
    expect(app.state.currencies.map((item) => item.code)).toEqual(['USD']);
    expect(app.state.languages).toEqual([
      { code: 'en-US', name: 'English', native_name: 'English (US)', locale: 'en-US', flag: '🇺🇸' },
    ]);
    expect(app.state.brokerages.map((item) => item.name)).toEqual(['apple', 'Banana', 'Éclair', 'zeta']);
    expect(app.state.reportingCurrency).toBe('USD');
    expect(test.store.getItem('tarnvelle-reporting-currency')).toBe('CHF');
    expect(app.state.error).toBe('');
  });

  it('shows the five catalogue failures in their fixed order whatever order they fail in', async () => {
    const test = signedIn();
    const { app, bridge } = test;
    const loading = loadAccount(app);
    for (const name of [...CATALOGUES].reverse()) bridge.fail(name, `${name} failed`);
    bridge.answer('get_portfolio', portfolio([holding('h1', 'AAPL')]));
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await flush();
    expect(app.state.error).toBe(CATALOGUES.map((name) => `${name} failed`).join(' · '));
    bridge.fail('fetch_stock_quote', 'No price.');
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await loading;
    expect(app.state.error).toBe([...CATALOGUES.map((name) => `${name} failed`), 'AAPL: No price.'].join(' · '));
    expect(bridge.callsOf('save_portfolio')).toHaveLength(0);
  });

  it('keeps the loading state and shows the text when the portfolio cannot be read', async () => {
    const test = signedIn();
    const { app, bridge } = test;
    const loading = loadAccount(app);
    bridge.fail('get_portfolio', 'Tarnvelle API request failed (HTTP 401).');
    for (const name of CATALOGUES) bridge.answer(name, []);
    await loading;
    expect(app.state).toMatchObject({ portfolio: null, busy: false, error: 'Tarnvelle API request failed (HTTP 401).' });
    expect(bridge.callsOf('analyze_holdings')).toHaveLength(0);
  });

  it('replaces the collected texts with a failed second analysis', async () => {
    const test = signedIn();
    const { app, bridge } = test;
    const loading = loadAccount(app);
    bridge.fail('get_currencies', 'Currencies failed.');
    answerReads(bridge, portfolio([holding('h1', 'AAPL')]));
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await flush();
    bridge.answer('fetch_stock_quote', { price: 3 });
    await flush();
    bridge.fail('analyze_holdings', 'Analysis failed.');
    await loading;
    expect(app.state.error).toBe('Analysis failed.');
    expect(app.state.localSummary).toBe(SUMMARY);
  });

  it('drops every result of a load overtaken by a second sign-in, including its final reset and render', async () => {
    const test = signedIn();
    const { app, bridge, views } = test;
    const first = loadAccount(app);
    const firstCalls = bridge.pending();
    const second = onAuthenticated(app, session('token-b', 'bob@example.com'));
    await flush();
    expect(bridge.pending('get_portfolio').map((call) => call.args.token)).toEqual(['token-a', 'token-b']);
    const drawn = views.drawn.length;
    firstCalls[0]!.resolve(portfolio([holding('old', 'OLD')]));
    for (const call of firstCalls.slice(1)) call.resolve([currency('JPY')]);
    await first;
    expect(views.drawn).toHaveLength(drawn);
    expect(app.state).toMatchObject({ portfolio: null, busy: true, currencies: [] });
    expect(bridge.callsOf('analyze_holdings')).toHaveLength(0);

    answerReads(bridge, portfolio([holding('new', 'NEW')]));
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await flush();
    bridge.answer('fetch_stock_quote', { price: 1, change_percent: 0 });
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await flush();
    bridge.next('save_portfolio').resolve(portfolio([holding('new', 'NEW')]));
    await second;
    expect(app.state.portfolio!.holdings.map((row) => row.id)).toEqual(['new']);
    expect(app.state.busy).toBe(false);
  });

  it('stops at sign-out without writing into the signed-out state', async () => {
    const test = signedIn();
    const { app, bridge } = test;
    bridge.auto('logout_remote', () => null).auto('clear_session', () => null);
    const loading = loadAccount(app);
    answerReads(bridge, portfolio([holding('h1', 'AAPL')]));
    await flush();
    await signOut(app);
    bridge.answer('analyze_holdings', SUMMARY);
    await loading;
    expect(app.state).toMatchObject({ session: null, portfolio: null, localSummary: null, busy: false });
    expect(test.views.drawn.at(-1)).toBe('login');
  });
});

describe('quotes arriving after an editor save', () => {
  it('land in the saved portfolio that is shown, and one save sends them', async () => {
    const test = signedIn();
    const { app, bridge, clock } = test;
    const loading = loadAccount(app);
    answerReads(bridge, portfolio([holding('h1', 'AAPL'), holding('h2', 'MSFT')]));
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await flush();
    expect(bridge.pending('fetch_stock_quote')).toHaveLength(2);

    // An editor save completes while the quotes are out: the service's answer replaces the portfolio.
    app.state.portfolio!.holdings[0]!.note = 'edited';
    const editorSave = saveEditor(app, 'token-a');
    const firstSave = bridge.next('save_portfolio');
    firstSave.resolve(JSON.parse(JSON.stringify(firstSave.args.payload)));
    await editorSave;
    clock.runTimers();
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await flush();

    bridge.answer('fetch_stock_quote', { price: 99 });
    bridge.answer('fetch_stock_quote', { price: 77 });
    await flush();
    const priced = bridge.next('analyze_holdings');
    expect((priced.args.holdings as Holding[]).map((row) => row.current_price)).toEqual([99, 77]);
    priced.resolve(SUMMARY);
    await flush();

    const saves = bridge.callsOf('save_portfolio');
    expect(saves).toHaveLength(2);
    const payload = saves[1]!.args.payload as { holdings: Holding[] };
    expect(payload.holdings.map((row) => [row.current_price, row.note])).toEqual([
      [99, 'edited'],
      [77, ''],
    ]);
    saves[1]!.resolve(JSON.parse(JSON.stringify(payload)));
    await loading;
    expect(app.state.portfolio!.holdings.map((row) => row.current_price)).toEqual([99, 77]);
    expect(bridge.pending('save_portfolio')).toHaveLength(0);
  });

  it('skip a holding the save removed', async () => {
    const test = signedIn();
    const { app, bridge } = test;
    const loading = loadAccount(app);
    answerReads(bridge, portfolio([holding('h1', 'AAPL'), holding('h2', 'MSFT')]));
    await flush();
    bridge.answer('analyze_holdings', SUMMARY);
    await flush();
    app.state.portfolio = portfolio([holding('h2', 'MSFT')]);
    bridge.answer('fetch_stock_quote', { price: 99 });
    bridge.fail('fetch_stock_quote', 'No quote.');
    await flush();
    expect(app.state.portfolio.holdings.map((row) => row.current_price)).toEqual([10]);
    bridge.answer('analyze_holdings', SUMMARY);
    await loading;
    expect(app.state.error).toBe('MSFT: No quote.');
    expect(bridge.callsOf('save_portfolio')).toHaveLength(0);
  });
});
