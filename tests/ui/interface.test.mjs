// The built interface in headless Chromium with a scripted host: sign-in, load and
// sign-out as a person does them, under the window's content policy.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  SCREENS, ScriptedHost, closeSuite, openInterface, openSuite, until,
} from './harness.mjs';

// The desktop window's policy, with this test server's origin standing in for the app scheme.
const POLICY = "default-src 'self'; img-src 'self' https://lh3.googleusercontent.com " +
  "https://*.googleusercontent.com data:; style-src 'self' 'unsafe-inline'; connect-src 'self'; " +
  "font-src 'self' data:";

const SESSION = { access_token: 'test-access', name: 'Ada <Investor>', email: 'ada@example.com', picture: '' };

const PORTFOLIO = {
  holdings: [
    { id: 'h1', market: 'US', sector: 'Information Technology', sub_sector: '', code: 'AAPL', currency: 'USD',
      broker: 'Alpha', average_price: 100, quantity: 10, current_price: 150, day_change_percent: null,
      fx_to_usd: 1, note: '' },
  ],
  cash_balances: [{ id: 'c1', broker: 'Alpha', original_cash: 500, currency: 'USD', fx_to_usd: 1, note: '' }],
  total_market_value_usd: 1500, total_bought_cost_usd: 1000, total_net_usd: 500, total_return_percent: 50,
  total_cash_usd: 500, by_sector: [], by_market: [], by_holding_broker: [],
};

const SUMMARY = {
  total_market_value_usd: 1500, total_bought_cost_usd: 1000, total_net_usd: 500, total_return_percent: 50,
  positions: [], by_market: [], by_sector: [], by_broker: [],
};

function signedInCommands(store) {
  return {
    load_session: () => store.session ?? null,
    save_session: ({ session }) => { store.session = session; return null; },
    clear_session: () => { store.session = undefined; return null; },
    logout_remote: () => null,
    request_email_code: () => ({ sent: true, expires_in: 600 }),
    verify_email_code: () => SESSION,
    get_portfolio: () => PORTFOLIO,
    get_currencies: () => [],
    get_languages: () => [],
    get_brokerages: () => [{ id: 'b1', name: 'Alpha' }],
    get_gics_classifications: () => [],
    get_transactions: () => [],
    get_performance_history: () => ({ revision: 1, snapshots: [], benchmark: [], status: 'no_transactions' }),
    calculate_performance_history: () => ({ account: [], spx: [] }),
    analyze_holdings: () => SUMMARY,
    fetch_stock_quote: () => ({ price: 150, previous_close: 150 }),
    save_portfolio: () => PORTFOLIO,
  };
}

describe('the interface in a browser', () => {
  let suite;
  let server;
  let browser;
  const screenshots = SCREENS;

  before(async () => {
    suite = await openSuite(POLICY);
    [server] = suite.servers;
    ({ browser } = suite);
  });

  after(() => closeSuite(suite));

  test('the login view shows its fixed texts and keeps the code field to four digits', async () => {
    const host = new ScriptedHost(signedInCommands({}));
    const { page, context, errors } = await openInterface(browser, server.url, host);
    try {
      await page.waitForSelector('#login-email');
      assert.equal(await page.textContent('.login-eyebrow'), 'PROFESSIONAL PORTFOLIO DESKTOP');
      assert.equal(await page.textContent('#login-send'), 'Continue with Email');
      assert.ok(await page.isDisabled('#login-send'), 'blank address: send is disabled');

      await page.fill('#login-email', '   ');
      assert.ok(await page.isDisabled('#login-send'), 'spaces only: send is disabled');
      await page.fill('#login-email', '  Ada@Example.COM ');
      assert.ok(await page.isEnabled('#login-send'));
      await page.press('#login-email', 'Enter');
      assert.equal(host.called('request_email_code').length, 0, 'Enter submits nothing');
      await page.screenshot({ path: join(screenshots, 'login.png') });

      await page.click('#login-send');
      await page.waitForSelector('#login-code');
      const [request] = host.called('request_email_code');
      assert.equal(request.args.email, 'ada@example.com');
      assert.match(request.args.codeChallenge, /^[A-Za-z0-9_-]{43}$/);

      await page.fill('#login-code', '12a34');
      assert.equal(await page.inputValue('#login-code'), '1234');
      assert.ok(await page.isEnabled('#login-verify'));
      await page.type('#login-code', '5');
      assert.equal(await page.inputValue('#login-code'), '1234');
      assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('an e-mail sign-in loads the account; sign-out returns to the login view', async () => {
    const store = {};
    const host = new ScriptedHost(signedInCommands(store));
    const { page, context, errors } = await openInterface(browser, server.url, host);
    try {
      await page.fill('#login-email', 'ada@example.com');
      await page.click('#login-send');
      await page.fill('#login-code', '1234');
      await page.click('#login-verify');

      await page.waitForSelector('.workspace-account-name', { state: 'attached' });
      // Markup-looking names are shown as text, never as markup.
      assert.equal(await page.textContent('.workspace-account-name'), 'Ada <Investor>');
      const [verify] = host.called('verify_email_code');
      assert.equal(verify.args.code, '1234');
      assert.equal(verify.args.email, 'ada@example.com');
      assert.match(verify.args.codeVerifier, /^[A-Za-z0-9_-]{43}$/);
      assert.deepEqual(store.session, SESSION);
      await until(() => host.called('get_portfolio').length === 1, 'the account load');
      for (const name of ['get_currencies', 'get_languages', 'get_brokerages', 'get_gics_classifications', 'get_transactions']) {
        assert.equal(host.called(name).length, 1, name);
        assert.equal(host.called(name)[0].args.token, 'test-access');
      }
      await until(async () => !(await page.$('.workspace-loading')), 'the loaded workspace');
      await page.screenshot({ path: join(screenshots, 'workspace.png') });

      await page.click('#account-trigger');
      await page.click('#workspace-sign-out');
      await page.waitForSelector('#login-email');
      await until(() => host.called('clear_session').length === 1, 'the stored session to be cleared');
      assert.equal(host.called('logout_remote')[0].args.token, 'test-access');
      assert.equal(await page.inputValue('#login-email'), 'ada@example.com', 'the address stays');
      assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a stored session opens straight into the workspace', async () => {
    const host = new ScriptedHost(signedInCommands({ session: SESSION }));
    const { page, context } = await openInterface(browser, server.url, host);
    try {
      await page.waitForSelector('.workspace-account-name', { state: 'attached' });
      assert.equal(host.called('verify_email_code').length, 0);
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en-US');
    } finally {
      await context.close();
    }
  });
});
