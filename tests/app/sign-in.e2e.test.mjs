// The whole system as a person uses it: the real window, the real reference service on
// loopback, sign-in by e-mail code and by the e-mail's link (a second start of the app
// hands the link to the running one), the workspace of the demo account, sign-out, and one
// journey through the workspace: add, edit and delete a position, add cash, combined view.
// Run through ./run-app-tests with TARNVELLE_SERVER naming the built service.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, sleep, waitFor } from './webdriver.mjs';
import { lastMessage, PAGE_CALL, screensFolder as screens, startService } from './app-session.mjs';

const app = process.env.TARNVELLE_APP;
const serverBinary = process.env.TARNVELLE_SERVER;
assert.ok(app && existsSync(app), 'TARNVELLE_APP must name the built executable');
assert.ok(serverBinary && existsSync(serverBinary), 'TARNVELLE_SERVER must name the built service');

const DEMO_EMAIL = 'demo@tarnvelle.local';

// Width and height from a PNG's header.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', 'a PNG image');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe('signing in to the reference service from the desktop window', () => {
  let folder;
  let service;
  let baseUrl;
  let driver;
  const outbox = () => join(folder, 'outbox.txt');
  const call = (cmd, args = {}) => driver.executeAsync(PAGE_CALL, [JSON.stringify({ cmd, args })]);
  const present = (selector) => driver.execute('return !!document.querySelector(arguments[0])', [selector]);
  const textOf = (selector) => driver.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
  const type = async (selector, text) => {
    const element = await driver.findCss(selector);
    await driver.request('POST', driver.sessionPath(`/element/${element}/value`), { text });
  };
  // The workspace renders again as quotes and saves arrive: an element found a moment ago may
  // have been replaced, so a click on a stale element is tried again on the new one.
  const click = async (selector) => {
    for (let attempt = 1; ; attempt++) {
      try {
        return await driver.click(await driver.findCss(selector));
      } catch (error) {
        if (attempt >= 10 || !/stale element/i.test(error.message)) throw error;
        await sleep(100);
      }
    }
  };
  const requestCode = async (previous) => {
    await waitFor(() => lastMessage(outbox()).count > previous, { what: 'the sign-in message', timeoutMs: 20000 });
    return lastMessage(outbox());
  };
  // Sign-out sits in the account menu; a render between the two clicks closes the menu again.
  const signOut = async () => {
    for (let attempt = 1; ; attempt++) {
      try {
        await click('#account-trigger');
        await click('#workspace-sign-out');
        break;
      } catch (error) {
        if (attempt >= 10) throw error;
        await sleep(200);
      }
    }
    await waitFor(() => present('#login-email'), { what: 'the login view' });
    await waitFor(async () => (await call('load_session')).value === null, { what: 'the stored session to go' });
  };

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'tarnvelle-e2e-'));
    service = await startService(serverBinary, folder);
    baseUrl = service.baseUrl;
    process.env.TARNVELLE_API_BASE_URL = baseUrl;
    driver = await Driver.start();
    await driver.openApp(app);
    await waitFor(() => present('#login-email'), { what: 'the login view', timeoutMs: 30000 });
  });

  after(async () => {
    await driver?.stop();
    await service?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('the e-mailed code signs in, the demo workspace loads, sign-out revokes the session', async () => {
    await type('#login-email', ` ${DEMO_EMAIL.toUpperCase()} `);
    await click('#login-send');
    await waitFor(() => present('#login-code'), { what: 'the code row' });
    const { code } = await requestCode(0);
    assert.match(code ?? '', /^\d{4}$/);

    await type('#login-code', code);
    await click('#login-verify');
    await waitFor(() => present('.workspace-account-name'), { what: 'the workspace', timeoutMs: 30000 });
    await waitFor(async () => !(await present('.workspace-loading')), { what: 'the loaded portfolio', timeoutMs: 30000 });
    assert.equal(await textOf('.workspace-account-email'), DEMO_EMAIL);

    // A screenshot of the signed-in view at rest (it once waited forever for a frame).
    const shot = await driver.saveScreenshot(screens, 'sign-in-workspace');
    assert.deepEqual(pngSize(readFileSync(shot)), [900, 570]);

    // The session is in the keyring, and the service knows its token.
    const stored = await call('load_session');
    assert.equal(stored.value?.email, DEMO_EMAIL);
    const token = stored.value.access_token;
    const portfolio = await call('get_portfolio', { token });
    assert.ok(portfolio.value?.holdings?.length > 0, 'the demo account has holdings');
    assert.ok(portfolio.value.total_market_value_usd > 0);

    await signOut();
    const after = await call('get_portfolio', { token });
    assert.ok(after.failure, 'a signed-out token is refused by the service');
    assert.ok(!after.failure.includes(token), 'the failure text never carries the token');
  });

  test("the e-mail's link, opened while the app waits, completes the sign-in in the running window", async () => {
    const before = lastMessage(outbox()).count;
    // After sign-out the view keeps the code row: ask for a new code.
    await click('#login-resend');
    const { link } = await requestCode(before);
    assert.ok(link, 'the message carries a verification link');

    const exitCode = await new Promise((resolve, reject) => {
      const second = spawn(app, [link], { stdio: 'ignore' });
      const timer = setTimeout(() => { second.kill(); reject(new Error('the second start did not exit')); }, 20000);
      second.once('exit', (codeOfExit) => { clearTimeout(timer); resolve(codeOfExit); });
    });
    assert.equal(exitCode, 0);

    await waitFor(() => present('.workspace-account-name'), { what: 'the workspace', timeoutMs: 30000 });
    await waitFor(async () => !(await present('.workspace-loading')), { what: 'the loaded portfolio', timeoutMs: 30000 });
    assert.equal(await textOf('.workspace-account-email'), DEMO_EMAIL);
    await signOut();
  });

  test('a journey through the workspace: a position added, edited and deleted, cash added, the combined view', async () => {
    const before = lastMessage(outbox()).count;
    await click('#login-resend');
    const { code } = await requestCode(before);
    await type('#login-code', code);
    await click('#login-verify');
    await waitFor(() => present('#add-row'), { what: 'the workspace toolbar', timeoutMs: 30000 });
    // The load prices the holdings and saves once; wait until the status settles.
    await waitFor(async () => !(await present('.spinner')), { what: 'the load to settle', timeoutMs: 30000 });
    const token = (await call('load_session')).value.access_token;
    const stored = async () => (await call('get_portfolio', { token })).value;
    const setField = (name, value) => driver.execute(
      `const field = document.querySelector('.dialog [name="' + arguments[0] + '"]');
       field.value = arguments[1];
       field.dispatchEvent(new Event('input', { bubbles: true }));
       field.dispatchEvent(new Event('change', { bubbles: true }));`, [name, value]);
    const saveDialog = async () => {
      await click('.dialog .dialog-save');
      await waitFor(async () => !(await present('.dialog')), { what: 'the dialog to close', timeoutMs: 20000 });
    };
    const holdingOf = async (ticker) => (await stored()).holdings.find((row) => row.code === ticker);
    // The row buttons sit at the grid's right end inside its scrolling viewport, which the
    // driver does not count as interactable in the small window; the page clicks them.
    const clickRowButton = (selector) => driver.execute(
      "const button = document.querySelector(arguments[0]); button.scrollIntoView({ block: 'center', inline: 'center' }); button.click();",
      [selector]);

    // Add a position through the dialog.
    const held = (await stored()).holdings.length;
    await click('#add-row');
    await waitFor(() => present('.dialog [name="code"]'), { what: 'the holding editor' });
    await type('.dialog [name="code"]', 'zzjrny');
    await setField('quantity', '7');
    await setField('average_price', '12.5');
    await saveDialog();
    await waitFor(async () => (await stored()).holdings.length === held + 1, { what: 'the saved position' });
    const added = await holdingOf('ZZJRNY');
    assert.equal(added?.quantity, 7);
    assert.equal(added.average_price, 12.5);
    await waitFor(() => present(`#edit-holding-${added.id}`), { what: 'its row in the grid', timeoutMs: 20000 });

    // Edit it.
    await clickRowButton(`#edit-holding-${added.id}`);
    await waitFor(() => present('.dialog [name="quantity"]'), { what: 'the editor on the row' });
    assert.equal(await driver.execute("return document.querySelector('.dialog [name=code]').value"), 'ZZJRNY');
    await setField('quantity', '9');
    await saveDialog();
    await waitFor(async () => (await holdingOf('ZZJRNY'))?.quantity === 9, { what: 'the edited quantity' });

    // Delete it.
    await waitFor(async () => !(await present('.spinner')), { what: 'the edit to settle', timeoutMs: 30000 });
    await clickRowButton(`#delete-holding-${added.id}`);
    await waitFor(() => present('.confirm .confirm-delete'), { what: 'the confirmation' });
    await click('.confirm .confirm-delete');
    await waitFor(async () => !(await holdingOf('ZZJRNY')), { what: 'the position gone from the service' });
    await waitFor(async () => !(await present(`#edit-holding-${added.id}`)), { what: 'the row gone from the grid' });

    // Add a cash balance on the first free brokerage and currency pair.
    await waitFor(async () => !(await present('.spinner')), { what: 'the delete to settle', timeoutMs: 30000 });
    const balances = (await stored()).cash_balances.length;
    await click('[data-tab=balances]');
    await waitFor(() => present('.data-grid-balances'), { what: 'the balances grid' });
    await click('#add-row');
    await waitFor(() => present('.dialog [name="original_cash"]'), { what: 'the balance editor' });
    await setField('original_cash', '321');
    await saveDialog();
    await waitFor(async () => (await stored()).cash_balances.length === balances + 1, { what: 'the saved balance' });

    // The combined view across brokerages.
    await click('[data-tab=holdings]');
    await waitFor(() => present('#holding-view'), { what: 'the holdings toolbar' });
    await driver.execute(
      `const select = document.getElementById('holding-view');
       select.value = 'combined';
       select.dispatchEvent(new Event('change', { bubbles: true }));`);
    await waitFor(() => present('.data-grid-combined .grid-row'), { what: 'the combined grid' });
    assert.equal(await present('.data-grid-combined .grid-action'), false, 'combined rows have no actions');
    await driver.execute(
      `const select = document.getElementById('holding-view');
       select.value = 'separate';
       select.dispatchEvent(new Event('change', { bubbles: true }));`);
    await signOut();
  });
});
