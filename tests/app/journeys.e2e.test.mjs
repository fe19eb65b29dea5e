// The whole app as a person meets it: the real window against the reference service with
// its demo data, one start of the app per journey (journey 3 quits and starts again), what
// the service stores checked after every change, and a screenshot per step under
// build/test-results/screens/. Run through ./run-app-tests with TARNVELLE_SERVER set.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep, waitFor } from './webdriver.mjs';
import { appProcesses, isRunning } from './processes.mjs';
import { AppSession, pressSignOut, signedIn, signInByCode, signOut, startService, workspaceLoaded } from './app-session.mjs';

const app = process.env.TARNVELLE_APP;
const serverBinary = process.env.TARNVELLE_SERVER;
assert.ok(app && existsSync(app), 'TARNVELLE_APP must name the built executable');
assert.ok(serverBinary && existsSync(serverBinary), 'TARNVELLE_SERVER must name the built service');

const DEMO = 'demo@tarnvelle.local';
const openedLog = process.env.TARNVELLE_OPENED_LOG;
const opened = () => (existsSync(openedLog) ? readFileSync(openedLog, 'utf8').split('\n').filter(Boolean) : []);
const dialog = '.dialog';
const field = (name) => `${dialog} [name="${name}"]`;
const rows = (grid) => `.data-grid-${grid} .grid-row[data-row-id]`;
const rowAction = (grid, id, action) => `.data-grid-${grid} .grid-row[data-row-id="${id}"] .grid-action-${action}`;

async function showTab(session, tab) {
  await session.click(`[data-tab=${tab}]`);
  await session.waitFor(`[data-tab=${tab}][aria-selected=true]`, `the ${tab} tab`);
}

const rowIds = (session, grid) =>
  session.driver.execute('return [...document.querySelectorAll(arguments[0])].map((r) => r.dataset.rowId)', [rows(grid)]);

// The grid holds the rows the service stores: as many rows, and every row it draws (it draws
// only those in view) is a stored one.
async function gridMatchesStore(session, grid, records) {
  const stored = new Set(records.map((r) => r.id));
  await waitFor(async () => {
    const count = await session.driver.execute(
      'return Number(document.querySelector(arguments[0])?.getAttribute("aria-rowcount") ?? -1)', [`.data-grid-${grid}`]);
    const shown = await rowIds(session, grid);
    return count === records.length + 1 && shown.length > 0 && shown.every((id) => stored.has(id));
  }, { what: `the ${grid} grid to show the stored rows`, timeoutMs: 20000 });
}

// Clicks a row's edit or delete button: the statistics are folded away so the grid has
// room, and the grid is scrolled until the row is drawn and its button in view.
async function clickRowAction(session, grid, id, action) {
  if (await session.present('#stats-toggle[aria-expanded="true"]')) {
    await session.click('#stats-toggle');
    await session.waitFor('#stats-toggle[aria-expanded="false"]', 'the statistics folded away');
  }
  const selector = rowAction(grid, id, action);
  await waitFor(() => session.driver.execute(`
    const [selector, gridSelector] = arguments;
    const button = document.querySelector(selector);
    if (button) {
      button.scrollIntoView({ block: 'center', inline: 'center' });
      return true;
    }
    const viewport = document.querySelector(gridSelector + ' .grid-viewport');
    if (viewport) viewport.scrollTop = (viewport.scrollTop + viewport.clientHeight / 2) % Math.max(1, viewport.scrollHeight);
    return false;`, [selector, `.data-grid-${grid}`]), { what: `the ${action} button of row ${id}` });
  await session.click(selector);
}

// Saves a dialog and waits until it has closed.
async function saveDialog(session) {
  await session.click(`${dialog} .dialog-save`);
  await session.waitGone(dialog, 'the dialog to close after its save');
}

// The save lane has finished: no saving spinner and the service has the expected state.
async function storedPortfolioSatisfies(session, predicate, what) {
  return waitFor(async () => {
    if (await session.present('.toolbar-status-saving')) return null;
    const portfolio = await session.stored('get_portfolio');
    return predicate(portfolio) ? portfolio : null;
  }, { what, timeoutMs: 30000 });
}

// The test keyring (see run-app-tests), locked and unlocked as its owner would.
function lockKeyring() {
  execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path',
    '/org/freedesktop/secrets', '--method', 'org.freedesktop.Secret.Service.Lock',
    "['/org/freedesktop/secrets/collection/login']"], { stdio: 'ignore' });
}
function unlockKeyring() {
  execFileSync('gnome-keyring-daemon', ['--replace', '--unlock', '--components=secrets', '--daemonize'],
    { input: 'tarnvelle-test', stdio: ['pipe', 'ignore', 'ignore'] });
}

// JOURNEYS=2,5 runs only those (each signs in by itself when it finds no session).
const chosen = (number) => ({ skip: Boolean(process.env.JOURNEYS) && !process.env.JOURNEYS.split(',').includes(String(number)) });

let folder;
let service;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'tarnvelle-journeys-'));
  service = await startService(serverBinary, folder);
  process.env.TARNVELLE_API_BASE_URL = service.baseUrl;
});

after(async () => {
  await service?.stop().catch(() => {});
  if (folder) rmSync(folder, { recursive: true, force: true });
});

describe('journey 1: first start, sign-in by the e-mailed code, the three tabs', chosen(1), () => {
  let session;
  before(async () => { session = await AppSession.open(app, 'journey1'); });
  after(async () => { await session?.close(); });

  test('signed out at first, signed in by code, the demo portfolio as the service stores it', async () => {
    await session.waitFor('#login-email', 'the login view');
    assert.equal((await session.call('load_session')).value, null);
    await session.shot('login');

    await signInByCode(session, service, DEMO);
    const portfolio = await session.stored('get_portfolio');
    assert.ok(portfolio.holdings.length > 0 && portfolio.cash_balances.length > 0, 'the demo portfolio');
    await gridMatchesStore(session, 'holdings', portfolio.holdings);
    const shownRows = await session.driver.execute(
      'return [...document.querySelectorAll(arguments[0])].map((r) => [r.dataset.rowId, r.textContent])', [rows('holdings')]);
    for (const [id, text] of shownRows) {
      const holding = portfolio.holdings.find((h) => h.id === id);
      assert.ok(text.includes(holding.code), `${holding.code} is on its row`);
    }
    await session.shot('holdings');

    await showTab(session, 'balances');
    await gridMatchesStore(session, 'balances', portfolio.cash_balances);
    await session.shot('balances');

    await showTab(session, 'transactions');
    const transactions = await session.stored('get_transactions');
    await session.waitFor('.transaction-table', 'the transaction list');
    await waitFor(async () => (await session.textOf('.transaction-count'))?.startsWith(`${transactions.length} `),
      { what: 'the transaction count of the service' });
    await session.waitFor('.trend-line-account', 'the trend chart', 45000);
    await waitFor(async () => (await session.driver.execute("return document.querySelectorAll('.trend-marker').length")) > 0,
      { what: 'the transaction markers on the chart', timeoutMs: 20000 });
    await session.shot('transactions');
  });
});

describe('journey 2: changing positions, cash, brokerages, prices and trades', chosen(2), () => {
  let session;
  before(async () => {
    session = await AppSession.open(app, 'journey2');
    await signedIn(session, service, DEMO);
  });
  after(async () => { await session?.close(); });

  test('every change is on the screen and in the service', async () => {
    await showTab(session, 'holdings');
    const start = await session.stored('get_portfolio');

    // A custom brokerage, offered afterwards.
    await session.click('#custom-brokerage');
    await session.waitFor(dialog, 'the brokerage dialog');
    await session.type(field('name'), 'Journey Brokerage');
    await session.shot('brokerage-dialog');
    await saveDialog(session);
    await waitFor(async () => (await session.stored('get_brokerages')).some((b) => b.name === 'Journey Brokerage'),
      { what: 'the new brokerage in the service' });

    // Add a position.
    await session.click('#add-row');
    await session.waitFor(dialog, 'the holding dialog');
    await session.choose(field('broker'), 'Journey Brokerage');
    await session.type(field('code'), 'xom');
    await session.type(field('quantity'), '7');
    await session.type(field('average_price'), '95.5');
    await session.shot('holding-add');
    await saveDialog(session);
    const added = await storedPortfolioSatisfies(session,
      (p) => p.holdings.some((h) => h.code === 'XOM' && h.broker === 'Journey Brokerage' && h.quantity === 7),
      'the new position in the service');
    const xom = added.holdings.find((h) => h.code === 'XOM' && h.broker === 'Journey Brokerage');
    assert.equal(xom.average_price, 95.5);
    await gridMatchesStore(session, 'holdings', added.holdings);
    await session.shot('holding-added');

    // Edit it.
    await clickRowAction(session, 'holdings', xom.id, 'edit');
    await session.waitFor(dialog, 'the holding dialog');
    await session.type(field('quantity'), '12');
    await saveDialog(session);
    await storedPortfolioSatisfies(session, (p) => p.holdings.find((h) => h.id === xom.id)?.quantity === 12,
      'the edited quantity in the service');
    await session.shot('holding-edited');

    // Delete it.
    await clickRowAction(session, 'holdings', xom.id, 'delete');
    await session.waitFor('.confirm', 'the delete confirmation');
    await session.shot('holding-delete-confirm');
    await session.click('.confirm .confirm-delete');
    const afterDelete = await storedPortfolioSatisfies(session, (p) => !p.holdings.some((h) => h.id === xom.id),
      'the position gone from the service');
    await gridMatchesStore(session, 'holdings', afterDelete.holdings);
    assert.equal(afterDelete.holdings.length, start.holdings.length);

    // A cash balance: add, edit, delete.
    await showTab(session, 'balances');
    await session.click('#add-row');
    await session.waitFor(dialog, 'the balance dialog');
    await session.choose(field('broker'), 'Journey Brokerage');
    await session.type(field('original_cash'), '1234.5');
    await session.shot('balance-add');
    await saveDialog(session);
    const withCash = await storedPortfolioSatisfies(session,
      (p) => p.cash_balances.some((c) => c.broker === 'Journey Brokerage' && c.original_cash === 1234.5),
      'the new cash balance in the service');
    const cash = withCash.cash_balances.find((c) => c.broker === 'Journey Brokerage');
    await gridMatchesStore(session, 'balances', withCash.cash_balances);
    await clickRowAction(session, 'balances', cash.id, 'edit');
    await session.waitFor(dialog, 'the balance dialog');
    await session.type(field('original_cash'), '2000');
    await saveDialog(session);
    await storedPortfolioSatisfies(session, (p) => p.cash_balances.find((c) => c.id === cash.id)?.original_cash === 2000,
      'the edited cash in the service');
    await session.shot('balance-edited');
    await clickRowAction(session, 'balances', cash.id, 'delete');
    await session.waitFor('.confirm', 'the delete confirmation');
    await session.click('.confirm .confirm-delete');
    const noCash = await storedPortfolioSatisfies(session, (p) => !p.cash_balances.some((c) => c.id === cash.id),
      'the cash balance gone from the service');
    await gridMatchesStore(session, 'balances', noCash.cash_balances);

    // Refresh prices: the service stores what the quotes say.
    await showTab(session, 'holdings');
    await session.click('#refresh-prices');
    const { access_token: token } = (await session.call('load_session')).value;
    const first = (await session.stored('get_portfolio')).holdings[0];
    const quote = await session.call('fetch_stock_quote', { token, symbol: first.code, market: first.market });
    assert.equal(quote.failure, undefined, quote.failure);
    await storedPortfolioSatisfies(session, (p) => p.holdings.find((h) => h.id === first.id)?.current_price === quote.value.price,
      'the refreshed price in the service');
    await session.shot('prices-refreshed');

    // A buy and a sell.
    await showTab(session, 'transactions');
    const before = (await session.stored('get_transactions')).length;
    for (const [type, quantity] of [['BUY', '5'], ['SELL', '2']]) {
      await session.click('#transaction-add');
      await session.waitFor(dialog, 'the transaction dialog');
      await session.choose(field('broker'), 'Journey Brokerage');
      await session.choose(field('market'), 'US');
      await session.type(field('code'), 'aapl');
      await session.choose(field('currency'), 'USD');
      await session.choose(field('transaction_type'), type);
      await session.type(field('quantity'), quantity);
      await session.type(field('price'), '190');
      await session.shot(`transaction-${type.toLowerCase()}`);
      await saveDialog(session);
      const expected = before + (type === 'BUY' ? 1 : 2);
      const stored = await waitFor(async () => {
        const list = await session.stored('get_transactions');
        return list.length === expected ? list : null;
      }, { what: `the ${type} in the service`, timeoutMs: 20000 });
      assert.ok(stored.some((t) => t.transaction_type === type && t.code === 'AAPL' && t.quantity === Number(quantity)));
      await waitFor(async () => (await session.textOf('.transaction-count'))?.startsWith(`${expected} `),
        { what: 'the list to show the stored count' });
    }
    await session.shot('trades-recorded');
  });
});

describe('journey 3: languages, currency and view settings survive a restart', chosen(3), () => {
  const LANGUAGES = ['zh-CN', 'zh-TW', 'ja-JP', 'ko-KR', 'en-GB', 'en-EU', 'en-US'];
  let session;
  after(async () => { await session?.close(); });

  async function pick(picker, code) {
    await session.click(`#picker-${picker}-trigger`);
    await session.waitFor(`#picker-${picker}-list:not([hidden])`, `the ${picker} list`);
    await session.click(`#picker-${picker}-list [data-code="${code}"]`);
  }

  test('every language, a currency and a view mode are kept when the app starts again', async () => {
    session = await AppSession.open(app, 'journey3');
    await signedIn(session, service, DEMO);
    await showTab(session, 'holdings');
    const tabTexts = new Set();
    for (const language of LANGUAGES) {
      await pick('language', language);
      await waitFor(async () => (await session.driver.execute("return localStorage.getItem('tarnvelle-language')")) === language,
        { what: `the interface in ${language}` });
      tabTexts.add(await session.textOf('[data-tab=holdings]'));
      await session.shot(`language-${language}`);
    }
    assert.ok(tabTexts.size >= 5, `the tab names change with the language: ${[...tabTexts].join(', ')}`);

    await pick('language', 'en-GB');
    await waitFor(async () => (await session.driver.execute('return document.documentElement.lang')) === 'en-GB',
      { what: 'the interface in en-GB' });
    const holdingsTabInBritish = await session.textOf('[data-tab=holdings]');
    const codes = await session.driver.execute(
      "return [...document.querySelectorAll('#picker-reporting-currency-list [data-code]')].map((o) => o.dataset.code)");
    const currency = codes.includes('EUR') ? 'EUR' : codes.find((code) => code !== 'USD');
    await pick('reporting-currency', currency);
    await waitFor(async () => (await session.textOf('#picker-reporting-currency-trigger'))?.includes(currency),
      { what: `${currency} as the reporting currency` });
    await session.choose('#holding-view', 'combined');
    await session.waitFor('.data-grid-combined', 'the combined view');
    const storage = await session.driver.execute(`
      return Object.fromEntries(Object.keys(localStorage).filter((k) => k.startsWith('tarnvelle-')).map((k) => [k, localStorage.getItem(k)]));`);
    await session.shot('settings-chosen');

    // Quit: closing the window ends the app.
    const [pid] = appProcesses(session.driver.process.pid, realpathSync(app));
    await session.driver.closeWindow().catch(() => {});
    await waitFor(() => !isRunning(pid), { what: 'the app to exit', timeoutMs: 10000 });
    await session.close();

    session = await AppSession.open(app, 'journey3-restart');
    await workspaceLoaded(session);
    assert.equal(await session.driver.execute('return document.documentElement.lang'), 'en-GB');
    assert.equal(await session.textOf('[data-tab=holdings]'), holdingsTabInBritish);
    assert.ok((await session.textOf('#picker-reporting-currency-trigger')).includes(currency));
    await session.waitFor('.data-grid-combined', 'the combined view after the restart');
    const again = await session.driver.execute(`
      return Object.fromEntries(Object.keys(localStorage).filter((k) => k.startsWith('tarnvelle-')).map((k) => [k, localStorage.getItem(k)]));`);
    for (const key of ['tarnvelle-language', 'tarnvelle-reporting-currency', 'tarnvelle-holding-view-mode',
      'tarnvelle-holding-widths', 'tarnvelle-combined-holding-widths', 'tarnvelle-balance-widths']) {
      assert.equal(again[key], storage[key], key);
    }
    assert.equal((await session.call('load_session')).value?.email, DEMO);
    await session.shot('after-restart');
  });
});

// Starts the app a second time with `args`; resolves with its exit code.
function startAgain(args) {
  return new Promise((resolve, reject) => {
    const second = spawn(app, args, { stdio: 'ignore' });
    const timer = setTimeout(() => { second.kill(); reject(new Error('the second start did not exit')); }, 20000);
    second.once('exit', (code) => { clearTimeout(timer); resolve(code); });
  });
}

// Completes the service's browser sign-in like a person: the page's e-mail form is filled
// and sent (its hidden fields kept), the link of the e-mail that arrives is opened in the
// "browser"; resolves with the tarnvelle:// address that link sends the browser on to.
async function completeBrowserSignIn(address, email) {
  const page = await fetch(address);
  assert.equal(page.status, 200, `the sign-in page answers (${page.status})`);
  const html = await page.text();
  const form = html.match(/<form\b[^>]*id="send"[^>]*>[\s\S]*?<\/form>/i)?.[0];
  assert.ok(form, 'the page has the e-mail form');
  const action = new URL(form.match(/action="([^"]*)"/i)?.[1] ?? '', page.url);
  const fields = new URLSearchParams();
  for (const input of form.matchAll(/<input\b[^>]*>/gi)) {
    const name = input[0].match(/name="([^"]*)"/i)?.[1];
    const value = (input[0].match(/value="([^"]*)"/i)?.[1] ?? '').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
    if (name) fields.set(name, value);
  }
  fields.set('email', email);
  fields.set('action', 'continue');
  const linksBefore = confirmLinks().length;
  const sent = await fetch(action, { method: 'POST', body: fields });
  assert.equal(sent.status, 200, `the page sends the link (HTTP ${sent.status})`);
  const link = await waitFor(() => confirmLinks()[linksBefore], { what: 'the e-mailed sign-in link', timeoutMs: 20000 });
  const opened = await fetch(link, { redirect: 'manual' });
  const location = opened.headers.get('location');
  assert.ok(location, `the link hands on (HTTP ${opened.status})`);
  return location;
}

const confirmLinks = () => {
  const text = existsSync(service.outbox) ? readFileSync(service.outbox, 'utf8') : '';
  return [...text.matchAll(/(https?:\/\/\S+\/v1\/auth\/google\/confirm\?code=\S+)/g)].map((m) => m[1]);
};

describe('journey 4: sign-out, then sign-in through the browser and the tarnvelle:// callback', chosen(4), () => {
  let session;
  after(async () => { await session?.close(); });

  test('the opener gets the sign-in page; its callback reaches the running app by a second start', async () => {
    session = await AppSession.open(app, 'journey4');
    await signedIn(session, service, DEMO);
    await signOut(session);
    await session.shot('signed-out');

    const openedBefore = opened().length;
    await session.click('#login-google');
    const address = await waitFor(() => opened().slice(openedBefore).find((a) => a.startsWith(service.baseUrl)),
      { what: 'the sign-in page handed to the browser' });
    const start = new URL(address);
    assert.equal(start.pathname, '/v1/auth/google/start');
    assert.equal(start.searchParams.get('code_challenge_method'), 'S256');
    assert.equal(start.searchParams.get('redirect_uri'), 'tarnvelle://oauth/callback');
    await session.shot('waiting-for-browser');

    const callback = await completeBrowserSignIn(address, DEMO);
    assert.match(callback, /^tarnvelle:\/\/oauth\/callback\?/);
    assert.equal(await startAgain([callback]), 0);
    await workspaceLoaded(session);
    assert.equal((await session.call('load_session')).value?.email, DEMO);
    await session.shot('signed-in-by-browser');
  });
});

describe('journey 5: faults a person meets (service gone, second start, locked keyring)', chosen(5), () => {
  let session;
  after(async () => { await session?.close(); });

  test('the service stops during a save and returns; a second start while a dialog is open; the keyring locks', async () => {
    session = await AppSession.open(app, 'journey5');
    await signedIn(session, service, DEMO);
    await showTab(session, 'holdings');
    // Accounts one by one (an earlier journey left the combined view chosen).
    await session.choose('#holding-view', 'separate');
    await session.waitFor('.data-grid-holdings', 'the separate accounts view');
    const portfolio = await session.stored('get_portfolio');
    const target = portfolio.holdings[0];

    await clickRowAction(session, 'holdings', target.id, 'edit');
    await session.waitFor(dialog, 'the holding dialog');
    await session.type(field('quantity'), '4321');
    await service.stop();
    await session.click(`${dialog} .dialog-save`);
    const failure = await waitFor(async () => (await session.textOf(`${dialog} [role=alert]`))?.trim(),
      { what: 'the failure in the dialog', timeoutMs: 30000 });
    assert.ok(failure.length > 0);
    assert.equal(await session.driver.execute('return document.querySelector(arguments[0]).value', [field('quantity')]), '4321',
      'the edit is kept');
    await session.shot('service-gone');

    // A second start while the dialog is open hands over and leaves the dialog as it is.
    assert.equal(await startAgain([]), 0);
    assert.ok(await session.present(dialog), 'the dialog is still open');
    assert.equal((await session.driver.request('GET', session.driver.sessionPath('/window/handles'))).length, 1);

    await service.restart();
    await saveDialog(session);
    await storedPortfolioSatisfies(session, (p) => p.holdings.find((h) => h.id === target.id)?.quantity === 4321,
      'the kept edit saved once the service is back');
    await session.shot('service-back');

    // The keyring locks: signing out says so, and the stored session is still there once it
    // is unlocked again.
    lockKeyring();
    assert.match((await session.call('load_session')).failure ?? '', /locked/);
    await pressSignOut(session);
    const said = await waitFor(async () => {
      const texts = await session.texts('[role=alert]');
      return texts.find((text) => /keyring/i.test(text) && /locked/i.test(text));
    }, { what: 'the locked keyring to be named', timeoutMs: 20000 });
    assert.equal(said, 'The keyring that holds the Tarnvelle session is locked. Unlock it and try again.');
    await session.shot('keyring-locked');
    unlockKeyring();
    await waitFor(async () => (await session.call('load_session')).value?.email === DEMO,
      { what: 'the session kept in the unlocked keyring' });
  });
});
