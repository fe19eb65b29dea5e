// The editor dialogs and the transaction list in headless Chromium with a scripted host:
// adding, editing and deleting through the dialogs, their refusals, the save they wait for,
// and record texts that must stay text. Screenshots of open editors go to the test results.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  SCREENS, ScriptedHost, closeSuite, openInterface, openSuite, until,
} from './harness.mjs';
import { controls } from './editor-controls.mjs';

// The window's policy, with this server's origin standing in for the app scheme.
const POLICY = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'; font-src 'self' data:";
// A policy that would let injected markup run: the injection cases must hold without the policy's help.
const OPEN_POLICY = "default-src * 'unsafe-inline' 'unsafe-eval' data: blob:";

const SESSION = { access_token: 'test-access', name: 'Ada', email: 'ada@example.com', picture: '' };

function holding(id, code, extra = {}) {
  return {
    id, market: 'US', sector: 'Information Technology', sub_sector: 'Semiconductors', code, currency: 'USD',
    broker: 'Alpha', average_price: 100, quantity: 10, current_price: 150, day_change_percent: null, fx_to_usd: 1,
    note: '', ...extra,
  };
}

function transaction(id, extra = {}) {
  return {
    id, broker: 'Alpha', market: 'US', code: 'AAPL', transaction_type: 'BUY', quantity: 2, price: 150.5, commission: 1,
    currency: 'USD', sector: '', sub_sector: '', traded_at: '2025-03-05T14:30:00+00:00', reason: 'Earnings', ...extra,
  };
}

/** A signed-in account whose service keeps what is saved; `hold` lets a test hold a command's answer. */
function account(overrides = {}) {
  const held = {};
  const state = {
    portfolio: {
      holdings: [holding('h1', 'AAPL')],
      cash_balances: [{ id: 'c1', broker: 'Alpha', original_cash: 500, currency: 'USD', fx_to_usd: 1, note: '' }],
    },
    transactions: [transaction('t1')],
    brokerages: [{ id: 'b1', name: 'Alpha' }, { id: 'b2', name: 'Beta' }],
    classifications: [
      { sector_name: 'Information Technology', sub_industry_name: 'Semiconductors' },
      { sector_name: 'Energy', sub_industry_name: 'Integrated Oil & Gas' },
    ],
    currencies: [
      { code: 'USD', name: 'US Dollar', symbol: '$', flag: '🇺🇸', fx_to_usd: 1 },
      { code: 'HKD', name: 'Hong Kong Dollar', symbol: 'HK$', flag: '🇭🇰', fx_to_usd: 0.128 },
    ],
    saveFailure: null,
    transactionFailure: null,
  };
  const gate = (name, answer) => async (args) => {
    if (held[name]) await held[name].promise;
    return answer(args);
  };
  const commands = {
    load_session: () => SESSION,
    save_session: () => null,
    clear_session: () => null,
    logout_remote: () => null,
    get_portfolio: () => state.portfolio,
    get_currencies: () => state.currencies,
    get_languages: () => [],
    get_brokerages: () => state.brokerages,
    get_gics_classifications: () => state.classifications,
    get_transactions: () => state.transactions,
    get_performance_history: () => ({ revision: 1, snapshots: [], benchmark: [], status: 'no_transactions' }),
    calculate_performance_history: () => ({ account: [], spx: [] }),
    // One position per holding, as the host's analysis gives them; the grid lists these.
    analyze_holdings: ({ holdings }) => ({ total_market_value_usd: 0, total_bought_cost_usd: 0, total_net_usd: 0, total_return_percent: 0, positions: holdings, by_market: [], by_sector: [], by_broker: [] }),
    fetch_stock_quote: () => ({ price: 150, previous_close: 150 }),
    fetch_stock_classification: ({ symbol }) => (symbol === 'XOM' ? { profile: { sectorName: 'Energy', subIndustryName: 'Integrated Oil & Gas' } } : {}),
    save_portfolio: gate('save_portfolio', ({ payload }) => {
      if (state.saveFailure) throw state.saveFailure;
      state.portfolio = { holdings: payload.holdings, cash_balances: payload.cash_balances };
      return state.portfolio;
    }),
    create_brokerage: ({ name }) => ({ id: `b-${name}`, name }),
    create_transaction: gate('create_transaction', ({ payload }) => {
      if (state.transactionFailure) throw state.transactionFailure;
      const created = { ...payload, id: `t${state.transactions.length + 1}` };
      state.transactions = [...state.transactions, created];
      return created;
    }),
    ...overrides,
  };
  const host = new ScriptedHost(commands);
  return {
    host,
    state,
    /** Holds every later answer of `name` until the returned release is called. */
    hold(name) {
      let release;
      held[name] = { promise: new Promise((resolve) => (release = resolve)) };
      return () => {
        delete held[name];
        release();
      };
    },
  };
}

describe('editor dialogs in a browser', () => {
  let suite;
  let server;
  let openServer;
  let browser;
  const screens = SCREENS;

  before(async () => {
    suite = await openSuite(POLICY, OPEN_POLICY);
    [server, openServer] = suite.servers;
    ({ browser } = suite);
  });

  after(() => closeSuite(suite));

  async function signedIn(fixture, url = server.url) {
    const opened = await openInterface(browser, url, fixture.host);
    await opened.page.waitForSelector(controls.workspaceReady);
    // The account load saves once after its quotes; the tests count the saves after that one.
    await until(() => fixture.host.called('save_portfolio').length >= 1, 'the load to save its quotes');
    await new Promise((resolve) => setTimeout(resolve, 100));
    fixture.host.calls.length = 0;
    return opened;
  }

  const dialog = '.dialog';
  const errorLine = `${dialog} [role=alert]`;
  const field = (name) => `${dialog} [name="${name}"]`;
  const savedPayloads = (host) => host.called('save_portfolio').map((call) => call.args.payload);

  test('adds a holding: ticker upper-cased, classification filled from the lookup, focus back on the opener', async () => {
    const fixture = account();
    const { page, context, errors } = await signedIn(fixture);
    try {
      await controls.addHolding(page);
      await page.waitForSelector(dialog);
      assert.equal(await page.textContent(`${dialog} .dialog-title`), 'Holdings');
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('name')), 'broker');
      await page.fill(field('code'), 'xom');
      assert.equal(await page.inputValue(field('code')), 'XOM');
      await until(async () => (await page.inputValue(field('sector'))) === 'Energy', 'the sector from the ticker lookup');
      assert.equal(await page.inputValue(field('sub_sector')), 'Integrated Oil & Gas');
      assert.deepEqual(fixture.host.called('fetch_stock_classification').map((call) => call.args.symbol), ['XOM']);
      await page.fill(field('quantity'), '3');
      await page.fill(field('average_price'), '95.5');
      await page.screenshot({ path: join(screens, 'editor-holding-en-US-900x570.png') });
      // Where the focus is the moment the dialog leaves (later renders are the workspace's own).
      await page.evaluate(() => {
        const watcher = new MutationObserver(() => {
          if (document.querySelector('.dialog')) return;
          window.__focusAtClose = document.activeElement?.id;
          watcher.disconnect();
        });
        watcher.observe(document.body, { childList: true });
      });
      await page.press(field('quantity'), 'Enter');
      await page.waitForSelector(dialog, { state: 'detached' });
      const saved = savedPayloads(fixture.host).at(0);
      assert.deepEqual(
        saved.holdings.map((row) => [row.code, row.broker, row.quantity, row.average_price, row.sector]),
        [['AAPL', 'Alpha', 10, 100, 'Information Technology'], ['XOM', 'Alpha', 3, 95.5, 'Energy']],
      );
      assert.match(saved.holdings[1].id, /^[0-9a-f-]{36}$/);
      assert.equal(await page.evaluate(() => window.__focusAtClose), controls.addHoldingId);
      // The workspace's renders after the save keep it there.
      await until(() => fixture.host.called('fetch_stock_quote').length >= 1, 'the quote of the new row');
      await new Promise((resolve) => setTimeout(resolve, 200));
      assert.equal(await page.evaluate(() => document.activeElement?.id), controls.addHoldingId);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('refuses a duplicate and a quantity of zero, and keeps Tab inside the dialog', async () => {
    const fixture = account();
    const { page, context } = await signedIn(fixture);
    try {
      await controls.addHolding(page);
      await page.fill(field('code'), ' aapl ');
      await page.fill(field('quantity'), '0');
      await page.click(`${dialog} .dialog-save`);
      // The control's own constraint stops a zero quantity before the save runs.
      assert.equal(await page.evaluate((s) => document.querySelector(s).validity.rangeUnderflow, field('quantity')), true);
      assert.equal(await page.textContent(errorLine), '');
      await page.fill(field('quantity'), '1');
      await page.click(`${dialog} .dialog-save`);
      await until(async () => (await page.textContent(errorLine)) !== '', 'the duplicate failure');
      assert.equal(await page.textContent(errorLine), 'The same market, ticker and brokerage can only be added once.');
      assert.equal(fixture.host.called('save_portfolio').length, 0);
      // Another broker is accepted.
      await page.selectOption(field('broker'), 'Beta');
      await page.focus(`${dialog} .dialog-save`);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.className), 'dialog-close');
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Enter');
      await page.waitForSelector(dialog, { state: 'detached' });
      assert.equal(savedPayloads(fixture.host).at(-1).holdings.at(-1).broker, 'Beta');
    } finally {
      await context.close();
    }
  });

  test('Escape and the close button are refused while a save runs; the dialog closes when it ends', async () => {
    const fixture = account();
    const { page, context } = await signedIn(fixture);
    try {
      await controls.editHolding(page, 'h1');
      await page.waitForSelector(dialog);
      await page.fill(field('quantity'), '12');
      const release = fixture.hold('save_portfolio');
      await page.click(`${dialog} .dialog-save`);
      await until(() => fixture.host.called('save_portfolio').length === 1, 'the save to be sent');
      await page.keyboard.press('Escape');
      await page.click(`${dialog} .dialog-close`, { force: true }).catch(() => undefined);
      assert.equal(await page.isVisible(dialog), true);
      assert.equal(await page.isDisabled(`${dialog} .dialog-save`), true);
      await page.screenshot({ path: join(screens, 'editor-holding-saving-en-US-900x570.png') });
      release();
      await page.waitForSelector(dialog, { state: 'detached' });
      assert.equal(savedPayloads(fixture.host)[0].holdings[0].quantity, 12);
    } finally {
      await context.close();
    }
  });

  test('a failed save shows in the dialog, which stays open; a failed delete keeps the row out', async () => {
    const fixture = account();
    const { page, context } = await signedIn(fixture);
    try {
      fixture.state.saveFailure = 'Tarnvelle API request failed (HTTP 500).';
      await controls.editBalance(page, 'c1');
      await page.waitForSelector(dialog);
      assert.equal(await page.textContent(`${dialog} .dialog-title`), 'Account');
      await page.fill(field('original_cash'), '750');
      await page.click(`${dialog} .dialog-save`);
      await until(async () => (await page.textContent(errorLine)) !== '', 'the save failure in the dialog');
      assert.equal(await page.textContent(errorLine), 'Tarnvelle API request failed (HTTP 500).');
      await page.click(`${dialog} .dialog-delete`);
      await page.waitForSelector('.confirm');
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Cancel');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.confirm', { state: 'detached' });
      assert.equal(await page.isVisible(dialog), true);
      await page.click(`${dialog} .dialog-delete`);
      await page.click('.confirm .confirm-delete');
      await until(() => fixture.host.called('save_portfolio').length === 2, 'the delete save');
      await until(async () => (await page.textContent(errorLine)) !== '', 'the delete failure');
      assert.deepEqual(fixture.host.called('save_portfolio')[1].args.payload.cash_balances, []);
      fixture.state.saveFailure = null;
      await page.click(`${dialog} .dialog-cancel`);
      await page.waitForSelector(dialog, { state: 'detached' });
    } finally {
      await context.close();
    }
  });

  test('a grid delete whose save fails puts the row back and shows the failure in the banner', async () => {
    const fixture = account();
    fixture.state.portfolio.holdings.push(holding('h2', 'MSFT'));
    const { page, context } = await signedIn(fixture);
    try {
      fixture.state.saveFailure = 'Tarnvelle API request failed (HTTP 502).';
      await controls.deleteHolding(page, 'h1');
      await page.waitForSelector('.confirm');
      await page.click('.confirm .confirm-delete');
      await until(() => fixture.host.called('save_portfolio').length === 1, 'the delete save');
      assert.deepEqual(fixture.host.called('save_portfolio')[0].args.payload.holdings.map((row) => row.id), ['h2']);
      await until(async () => (await page.textContent('body')).includes('Tarnvelle API request failed (HTTP 502).'), 'the banner');
      assert.deepEqual(await controls.holdingRowIds(page), ['h1', 'h2']);
    } finally {
      await context.close();
    }
  });

  test('a new cash balance takes the first free pair; with none left the banner says so', async () => {
    const fixture = account();
    const { page, context } = await signedIn(fixture);
    try {
      await controls.addBalance(page);
      await page.waitForSelector(dialog);
      assert.deepEqual([await page.inputValue(field('broker')), await page.inputValue(field('currency'))], ['Alpha', 'HKD']);
      await page.screenshot({ path: join(screens, 'editor-balance-en-US-900x570.png') });
      await page.selectOption(field('currency'), 'USD');
      await page.click(`${dialog} .dialog-save`);
      await until(async () => (await page.textContent(errorLine)) !== '', 'the duplicate cash failure');
      assert.equal(await page.textContent(errorLine), 'Each brokerage and currency combination can only be added once.');
      await page.click(`${dialog} .dialog-cancel`);
      fixture.state.brokerages = [];
    } finally {
      await context.close();
    }
    const full = account();
    full.state.brokerages = [{ id: 'b1', name: 'Alpha' }];
    full.state.portfolio.cash_balances.push({ id: 'c2', broker: 'Alpha', original_cash: 1, currency: 'HKD', fx_to_usd: 0.128, note: '' });
    const second = await signedIn(full);
    try {
      await controls.addBalance(second.page);
      await until(async () => (await second.page.textContent('body')).includes('No unused cash account combination is available. Add a brokerage first.'), 'the banner');
      assert.equal(await second.page.isVisible(dialog), false);
    } finally {
      await second.context.close();
    }
  });

  test('a custom brokerage is refused below two characters and offered once added', async () => {
    const fixture = account();
    const { page, context } = await signedIn(fixture);
    try {
      await controls.addCustomBrokerage(page);
      await page.waitForSelector(dialog);
      await page.fill(field('name'), ' x ');
      await page.click(`${dialog} .dialog-save`);
      await until(async () => (await page.textContent(errorLine)) !== '', 'the name failure');
      assert.equal(await page.textContent(errorLine), 'Brokerage name must contain at least 2 characters.');
      await page.fill(field('name'), ' Ga ');
      await page.click(`${dialog} .dialog-save`);
      await page.waitForSelector(dialog, { state: 'detached' });
      assert.deepEqual(fixture.host.called('create_brokerage').map((call) => call.args.name), ['Ga']);
      await controls.addHolding(page);
      assert.deepEqual(
        await page.$$eval(`${field('broker')} option`, (options) => options.map((option) => option.value)),
        ['Alpha', 'Beta', 'Ga'],
      );
    } finally {
      await context.close();
    }
  });

  test('the transaction editor: weekend refused, failure shown, waits for a running save, then reloads', async () => {
    const fixture = account();
    const { page, context } = await signedIn(fixture);
    try {
      await controls.showTransactions(page);
      await page.waitForSelector('.transaction-table');
      assert.equal(await page.textContent('.transaction-count'), '1 transactions');
      await controls.addTransaction(page);
      await page.waitForSelector(dialog);
      assert.equal(await page.textContent(`${dialog} .dialog-title`), 'Add Transaction');
      await page.screenshot({ path: join(screens, 'editor-transaction-en-US-900x570.png') });
      await page.setViewportSize({ width: 720, height: 480 });
      await page.screenshot({ path: join(screens, 'editor-transaction-en-US-720x480.png') });
      await page.setViewportSize({ width: 900, height: 570 });
      await page.fill(field('code'), 'msft');
      await page.fill(field('quantity'), '2');
      await page.fill(field('price'), '400');
      await page.fill(field('traded_at'), '2025-03-08T10:00');
      await page.click(`${dialog} .dialog-save`);
      await until(async () => (await page.textContent(errorLine)) !== '', 'the weekend failure');
      assert.equal(await page.textContent(errorLine), 'The selected date is a weekend; the market is closed.');

      await page.fill(field('traded_at'), '2025-03-05T10:00');
      fixture.state.transactionFailure = 'The transaction could not be stored.';
      await page.click(`${dialog} .dialog-save`);
      await until(async () => (await page.textContent(errorLine)) === 'The transaction could not be stored.', 'the service failure');
      assert.equal(await page.isVisible(dialog), true);
      fixture.state.transactionFailure = null;

      await page.click(`${dialog} .dialog-cancel`);

      // A price refresh is saving (its answer held): the transaction waits for that save, and
      // when that save fails its text shows in the dialog and nothing is sent.
      const behindSave = async (failure) => {
        fixture.state.saveFailure = failure;
        const release = fixture.hold('save_portfolio');
        const saves = fixture.host.called('save_portfolio').length;
        await controls.refreshPrices(page);
        await until(() => fixture.host.called('save_portfolio').length === saves + 1, 'the refresh to save');
        await controls.showTransactions(page);
        await controls.addTransaction(page);
        await page.waitForSelector(dialog);
        await page.fill(field('code'), 'msft');
        await page.fill(field('quantity'), '2');
        await page.fill(field('price'), '400');
        await page.fill(field('traded_at'), '2025-03-05T10:00');
        const createdBefore = fixture.host.called('create_transaction').length;
        await page.click(`${dialog} .dialog-save`);
        await new Promise((resolve) => setTimeout(resolve, 200));
        assert.equal(fixture.host.called('create_transaction').length, createdBefore, 'nothing sent while the save runs');
        assert.equal(await page.isDisabled(`${dialog} .dialog-save`), true);
        release();
        return createdBefore;
      };
      const beforeFailing = await behindSave('Tarnvelle API request failed (HTTP 503).');
      await until(async () => (await page.textContent(errorLine)) === 'Tarnvelle API request failed (HTTP 503).', 'the save failure in the dialog');
      assert.equal(fixture.host.called('create_transaction').length, beforeFailing);
      await page.click(`${dialog} .dialog-cancel`);
      await behindSave(null);
      await page.waitForSelector(dialog, { state: 'detached' });
      const sent = fixture.host.called('create_transaction').at(-1).args.payload;
      assert.equal(sent.code, 'MSFT');
      assert.match(sent.traded_at, /^2025-03-05T10:00:00[+-]\d{2}:\d{2}$/);
      await until(async () => (await page.textContent('.transaction-count')) === '2 transactions', 'the reloaded list');
      assert.ok(fixture.host.called('get_transactions').length >= 1);
      await page.screenshot({ path: join(screens, 'transactions-list-en-US-900x570.png') });
      assert.ok(fixture.host.called('get_performance_history').length >= 1);
    } finally {
      await context.close();
    }
  });

  test('the editors in every interface language (screenshots)', async () => {
    const titles = {
      'zh-CN': '持仓', 'zh-TW': '持倉', 'ja-JP': '保有銘柄', 'ko-KR': '보유 종목', 'en-US': 'Holdings', 'en-GB': 'Holdings', 'en-EU': 'Holdings',
    };
    const fixture = account();
    const { page, context, errors } = await signedIn(fixture);
    try {
      for (const [language, title] of Object.entries(titles)) {
        await page.evaluate((code) => localStorage.setItem('tarnvelle-language', code), language);
        await page.reload();
        await page.waitForSelector(controls.workspaceReady);
        await controls.editHolding(page, 'h1');
        await page.waitForSelector(dialog);
        assert.equal(await page.textContent(`${dialog} .dialog-title`), title);
        await page.screenshot({ path: join(screens, `editor-holding-${language}-900x570.png`) });
        await page.keyboard.press('Escape');
        await controls.showTransactions(page);
        await controls.addTransaction(page);
        await page.waitForSelector(dialog);
        await page.screenshot({ path: join(screens, `editor-transaction-${language}-900x570.png`) });
        await page.keyboard.press('Escape');
        await page.waitForSelector(dialog, { state: 'detached' });
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('script-injection payloads in record texts and editor fields run nowhere', async () => {
    const payloads = [
      '<img src=x onerror="window.__hits=(window.__hits||0)+1">',
      '"><svg onload="window.__hits=(window.__hits||0)+1">',
      "'><script>window.__hits=(window.__hits||0)+1</script>",
      '<iframe srcdoc="<script>parent.__hits=(parent.__hits||0)+1</script>"></iframe>',
    ];
    const fixture = account();
    fixture.state.brokerages = payloads.map((name, index) => ({ id: `b${index}`, name }));
    fixture.state.classifications = payloads.map((name) => ({ sector_name: name, sub_industry_name: name }));
    fixture.state.transactions = payloads.map((text, index) =>
      transaction(`t${index}`, { broker: text, market: text, code: text, reason: text, traded_at: text, currency: text }));
    fixture.state.portfolio.holdings = payloads.map((text, index) => holding(`h${index}`, text, { broker: text, sector: text, sub_sector: text }));
    const { page, context, errors } = await signedIn(fixture, openServer.url);
    try {
      await controls.showTransactions(page);
      await page.waitForSelector('.transaction-table');
      const cells = await page.$$eval('.transaction-table tbody td', (tds) => tds.map((td) => td.textContent));
      for (const text of payloads) assert.ok(cells.includes(text), `shown literally: ${text}`);
      await controls.addTransaction(page);
      await page.waitForSelector(dialog);
      const brokers = await page.$$eval(`${field('broker')} option`, (options) => options.map((option) => option.textContent));
      assert.deepEqual([...brokers].sort(), [...payloads, 'Alpha'].sort());
      await page.fill(field('reason'), payloads[0]);
      await page.fill(field('code'), payloads[1]);
      await page.click(`${dialog} .dialog-cancel`);
      await controls.editHolding(page, 'h0');
      await page.waitForSelector(dialog);
      assert.equal(await page.inputValue(field('sector')), payloads[0]);
      fixture.state.saveFailure = payloads[0];
      await page.click(`${dialog} .dialog-save`);
      await until(async () => (await page.textContent(errorLine)) === payloads[0], 'the failure shown as text');
      await new Promise((resolve) => setTimeout(resolve, 200));
      assert.equal(await page.evaluate(() => window.__hits ?? 0), 0);
      assert.equal(await page.evaluate(() => document.querySelectorAll('img[src="x"], iframe, svg[onload]').length), 0);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
