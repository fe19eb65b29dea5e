import { describe, expect, it } from 'vitest';
import { signOut } from '../account/session-flows';
import type { Holding, Portfolio, PortfolioPayload } from '../records';
import { flush, type BridgeCall } from '../testing/fake-bridge';
import { holding, signedInApp, type TestApp } from '../testing/test-app';
import type { App, SaveFinished } from '../state';
import { onSaveFinished, persist, portfolioData, retainQuoteFields, saveEditor } from './save-lane';

const SESSION_CHANGED = 'Your session changed. Please reopen the editor.';

function payloadOf(call: BridgeCall): PortfolioPayload {
  return call.args.payload as PortfolioPayload;
}

/** Answers a pending save the way the service does: the saved lists come back. */
function echoSave(test: TestApp, extra: (holding: Holding) => Partial<Holding> = () => ({})): BridgeCall {
  const call = test.bridge.next('save_portfolio');
  const payload = payloadOf(call);
  const saved: Portfolio = {
    holdings: payload.holdings.map((row) => ({ ...(row as Holding), ...extra(row as Holding) })),
    cash_balances: payload.cash_balances,
  };
  call.resolve(saved);
  return call;
}

describe('retainQuoteFields', () => {
  it.each([
    ['takes the submitted day change of the same id', [holding('a', 'X', { day_change_percent: 1.5 })], 1.5],
    ['clears the service value when the submitted row had none', [holding('a', 'X')], undefined],
    ['keeps a submitted null', [holding('a', 'X', { day_change_percent: null })], null],
    ['gives none to a row without a submitted match', [holding('b', 'X', { day_change_percent: 3 })], undefined],
  ])('%s', (_case, submitted, expected) => {
    const saved: Portfolio = { holdings: [holding('a', 'X', { day_change_percent: 9 })], cash_balances: [], total_cash_usd: 5 };
    const result = retainQuoteFields(saved, submitted);
    expect(result.holdings[0]!.day_change_percent).toBe(expected);
    expect('day_change_percent' in result.holdings[0]!).toBe(expected !== undefined);
    expect(result.total_cash_usd).toBe(5);
  });
});

describe('save lane', () => {
  it('sends a copy of the lists with the client tag and adopts the saved portfolio', async () => {
    const test = signedInApp([holding('h1', 'AAPL', { day_change_percent: 2 })]);
    const { app } = test;
    const saving = persist(app);
    expect(app.state.saving).toBe(true);
    const call = test.bridge.next('save_portfolio');
    expect(call.args.token).toBe('token-a');
    expect(payloadOf(call).snapshot_source).toBe('desktop-linux');
    expect(payloadOf(call).holdings[0]).not.toBe(app.state.portfolio!.holdings[0]);
    echoSave(test, () => ({ day_change_percent: 99, market_value_usd: 20 }));
    await saving;
    expect(app.state.portfolio!.holdings[0]).toMatchObject({ day_change_percent: 2, market_value_usd: 20 });
    expect(app.state).toMatchObject({ saving: false, status: 'Saved', localSummary: null });
    expect(test.clock.pendingTimers).toBe(1);
    expect(test.views.drawn.at(-1)).toBe('workspace');
  });

  it('folds every save asked for during a request into one more pass with the newest state', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app } = test;
    const first = persist(app);
    let firstDone = false;
    void first.then(() => (firstDone = true));
    for (const note of ['one', 'two', 'three']) {
      app.state.portfolio!.holdings[0]!.note = note;
      await persist(app);
    }
    expect(test.bridge.callsOf('save_portfolio')).toHaveLength(1);
    echoSave(test);
    await flush();
    expect(firstDone).toBe(false);
    expect(app.state.status).toBe('');
    const second = test.bridge.next('save_portfolio');
    expect(payloadOf(second).holdings[0]!.note).toBe('three');
    echoSave(test);
    await first;
    expect(test.bridge.callsOf('save_portfolio')).toHaveLength(2);
    expect(app.state.status).toBe('Saved');
  });

  it('discards the answer and sends again when prices were written while the request was out', async () => {
    const test = signedInApp([holding('h1', 'AAPL'), holding('h2', 'MSFT')]);
    const { app } = test;
    const saving = persist(app);
    app.state.portfolio!.holdings[0]!.current_price = 42;
    echoSave(test);
    await flush();
    expect(app.state.portfolio!.holdings[0]!.current_price).toBe(42);
    expect(app.state.status).toBe('');
    expect(payloadOf(test.bridge.next('save_portfolio')).holdings[0]!.current_price).toBe(42);
    echoSave(test);
    await saving;
    expect(app.state.status).toBe('Saved');
  });

  it('does not schedule a list refresh for a lane started without one', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const saving = persist(test.app, false);
    echoSave(test);
    await saving;
    expect(test.clock.pendingTimers).toBe(0);
  });

  it('keeps the refresh choice of the call that started the lane when a later call joins it', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app } = test;
    const saving = persist(app, false);
    app.state.portfolio!.holdings[0]!.note = 'edited';
    await persist(app);
    echoSave(test);
    await flush();
    expect(payloadOf(echoSave(test)).holdings[0]!.note).toBe('edited');
    await saving;
    expect(test.clock.pendingTimers).toBe(0);
  });

  it('does nothing without a portfolio', async () => {
    const test = signedInApp();
    test.app.state.portfolio = null;
    await persist(test.app);
    expect(test.bridge.calls).toHaveLength(0);
  });

  it('ends on a failure, drops a queued pass and shows the text', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app } = test;
    const saving = persist(app);
    app.state.portfolio!.holdings[0]!.note = 'edited';
    await persist(app);
    test.bridge.fail('save_portfolio', 'Tarnvelle API request failed (HTTP 503).');
    await expect(saving).rejects.toBe('Tarnvelle API request failed (HTTP 503).');
    expect(test.bridge.callsOf('save_portfolio')).toHaveLength(1);
    expect(app.state).toMatchObject({ saving: false, error: 'Tarnvelle API request failed (HTTP 503).' });
    expect(app.control.lastSaveError).toBe('Tarnvelle API request failed (HTTP 503).');
    expect(app.control.activeSave).toBeNull();
  });

  it.each([
    ['removes its own failure when the next lane starts', null, ''],
    ['keeps an unrelated text that replaced it', 'Quote failed.', 'Quote failed.'],
  ])('after a failed save, a successful one %s', async (_case, replacement, expected) => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app } = test;
    const failed = persist(app);
    test.bridge.fail('save_portfolio', 'Save failed.');
    await expect(failed).rejects.toBe('Save failed.');
    if (replacement !== null) app.state.error = replacement;
    const retried = persist(app);
    expect(app.state.error).toBe(expected);
    expect(app.control.lastSaveError).toBe('');
    echoSave(test);
    await retried;
    expect(app.state.error).toBe(expected);
  });
});

describe('saveEditor', () => {
  it('waits for the pass that carries its edit when it joins a running lane', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app } = test;
    const background = persist(app, false);
    app.state.portfolio!.holdings.push(holding('h2', 'NVDA'));
    let editorDone = false;
    const editor = saveEditor(app, 'token-a', ['h2']).then(() => (editorDone = true));
    await flush();
    expect(test.bridge.callsOf('save_portfolio')).toHaveLength(1);
    echoSave(test);
    await flush();
    expect(editorDone).toBe(false);
    expect(payloadOf(test.bridge.next('save_portfolio')).holdings.map((row) => row.id)).toEqual(['h1', 'h2']);
    echoSave(test);
    await Promise.all([background, editor]);
    expect(test.clock.pendingTimers).toBe(1);
  });

  it('fails with the session text and leaves no trace when the user signs out during the save', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app } = test;
    test.bridge.auto('logout_remote', () => null).auto('clear_session', () => null);
    const editor = saveEditor(app, 'token-a', ['h1']);
    await flush();
    await signOut(app);
    const drawnAtSignOut = test.views.drawn.length;
    test.bridge.fail('save_portfolio', 'Late failure.');
    await expect(editor).rejects.toThrow(SESSION_CHANGED);
    expect(app.state).toMatchObject({ session: null, portfolio: null, error: '', saving: false });
    expect(test.views.drawn).toHaveLength(drawnAtSignOut);
    expect(test.clock.pendingTimers).toBe(0);
  });

  it('drops a late answer of a save when another account signed in meanwhile', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app } = test;
    const editor = saveEditor(app, 'token-a');
    app.control.activeSave = null;
    app.state.session = { access_token: 'token-b', name: 'Bob', email: 'bob@example.com', picture: '' };
    const newPortfolio: Portfolio = { holdings: [], cash_balances: [] };
    app.state.portfolio = newPortfolio;
    echoSave(test);
    await expect(editor).rejects.toThrow(SESSION_CHANGED);
    expect(app.state.portfolio).toBe(newPortfolio);
    expect(app.state.status).toBe('');
  });

  it('fails at once for a dialog of an earlier session', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    await expect(saveEditor(test.app, 'token-old')).rejects.toThrow(SESSION_CHANGED);
    expect(test.bridge.calls).toHaveLength(0);
  });

  it('passes on the failure of the save', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const editor = saveEditor(test.app, 'token-a', ['h1']);
    test.bridge.fail('save_portfolio', 'Conflict.');
    await expect(editor).rejects.toBe('Conflict.');
    expect(test.clock.pendingTimers).toBe(0);
  });
});

describe('save listeners', () => {
  it.each([
    ['a lane that refreshes the list', (app: App) => persist(app), [{ token: 'token-a', rowIDs: [] }]],
    ['a lane started without a refresh', (app: App) => persist(app, false), []],
    [
      'an editor save, after its lane',
      (app: App) => saveEditor(app, 'token-a', ['h1']),
      [{ token: 'token-a', rowIDs: [] }, { token: 'token-a', rowIDs: ['h1'] }],
    ],
  ])('are told of %s, each listener in the order added', async (_case, save, expected) => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const told: Array<[string, SaveFinished]> = [];
    onSaveFinished(test.app, (saved) => void told.push(['first', saved]));
    onSaveFinished(test.app, (saved) => void told.push(['second', saved]));
    const saving = save(test.app);
    echoSave(test);
    await saving;
    expect(told).toEqual(expected.flatMap((saved) => [['first', saved], ['second', saved]]));
  });

  it('are not told of a failed save', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const told: SaveFinished[] = [];
    onSaveFinished(test.app, (saved) => void told.push(saved));
    const editor = saveEditor(test.app, 'token-a', ['h1']);
    test.bridge.fail('save_portfolio', 'Conflict.');
    await expect(editor).rejects.toBe('Conflict.');
    expect(told).toEqual([]);
  });
});

describe('portfolioData', () => {
  it('compares the two lists only, leaving out absent fields', () => {
    const a: Portfolio = { holdings: [holding('h1', 'A')], cash_balances: [], total_cash_usd: 1 };
    const b: Portfolio = { holdings: [{ ...holding('h1', 'A'), day_change_percent: undefined }], cash_balances: [], total_cash_usd: 2 };
    expect(portfolioData(a)).toBe(portfolioData(b));
    expect(Object.keys(JSON.parse(portfolioData(a)))).toEqual(['holdings', 'cash_balances']);
  });
});
