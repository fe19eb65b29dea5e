// A person's hands on the real window: the app started through WebKitWebDriver, typing,
// clicking and choosing by CSS selector, bridge calls from the page (to read what the
// service stores), and a screenshot per step. Also the reference service on loopback.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, sleep, waitFor } from './webdriver.mjs';

export const screensFolder = process.env.TARNVELLE_SCREENS
  ?? join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'build', 'test-results', 'screens');

// The reference service with the demo account on a free loopback port. `restart()` starts it
// again on the same port and database (for a service that stops and comes back).
export async function startService(binary, folder, { port = 0, extraArgs = [] } = {}) {
  const start = (listenPort) => {
    const child = spawn(binary, [
      '--listen', `127.0.0.1:${listenPort}`, '--db', join(folder, 'server.db'),
      '--outbox', join(folder, 'outbox.txt'), '--seed-demo', ...extraArgs,
    ], { stdio: ['ignore', 'pipe', 'ignore'] });
    const baseUrl = new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (chunk) => {
        out += chunk;
        const line = out.match(/^(https?:\/\/\S+)\s*$/m);
        if (line) resolve(line[1]);
      });
      child.once('exit', (code) => reject(new Error(`the service exited with ${code}`)));
      setTimeout(() => reject(new Error('the service printed no base URL')), 20000);
    });
    return { child, baseUrl };
  };
  let current = start(port);
  const baseUrl = await current.baseUrl;
  const chosenPort = new URL(baseUrl).port;
  return {
    baseUrl,
    outbox: join(folder, 'outbox.txt'),
    async stop() {
      const exited = new Promise((resolve) => current.child.once('exit', resolve));
      current.child.kill('SIGTERM');
      await exited;
    },
    async restart() {
      current = start(chosenPort);
      await current.baseUrl;
    },
  };
}

// The newest sign-in message of the outbox: its count, code and link.
export function lastMessage(outbox) {
  const text = existsSync(outbox) ? readFileSync(outbox, 'utf8') : '';
  const messages = text.split('\n----\n').filter((m) => m.includes('sign-in code'));
  const last = messages.at(-1) ?? '';
  return {
    count: messages.length,
    code: last.match(/sign-in code is (\d{4})/)?.[1],
    link: last.match(/(tarnvelle:\/\/oauth\/callback\?code=\S+)/)?.[1],
  };
}

// A bridge call from the page, for WebDriver's executeAsync: arguments are the message text
// and the callback.
export const PAGE_CALL = `
  const [message, done] = arguments;
  window.tarnvelleHost.post(message).then(
    (value) => done({ value }), (failure) => done({ failure: String(failure && failure.message || failure) }));`;

export class AppSession {
  constructor(driver, journey) {
    this.driver = driver;
    this.journey = journey;
    this.step = 0;
  }

  static async open(app, journey, args = []) {
    const driver = await Driver.start();
    await driver.openApp(app, args);
    await driver.request('POST', driver.sessionPath('/timeouts'), { script: 60000 });
    return new AppSession(driver, journey);
  }

  async close() { await this.driver.stop(); }

  call(cmd, args = {}) { return this.driver.executeAsync(PAGE_CALL, [JSON.stringify({ cmd, args })]); }

  // What the service stores for the signed-in account, read through the host.
  async stored(cmd) {
    const session = (await this.call('load_session')).value;
    assert.ok(session, 'a stored session');
    const answer = await this.call(cmd, { token: session.access_token });
    assert.equal(answer.failure, undefined, answer.failure);
    return answer.value;
  }

  present(selector) { return this.driver.execute('return !!document.querySelector(arguments[0])', [selector]); }
  textOf(selector) { return this.driver.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]); }
  texts(selector) {
    return this.driver.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())', [selector]);
  }
  waitFor(selector, what = selector, timeoutMs = 30000) { return waitFor(() => this.present(selector), { what, timeoutMs }); }
  async waitGone(selector, what = `${selector} to go`, timeoutMs = 30000) {
    await waitFor(async () => !(await this.present(selector)), { what, timeoutMs });
  }

  // The workspace renders again as quotes and saves arrive: a stale element is found anew.
  async click(selector) {
    for (let attempt = 1; ; attempt++) {
      try {
        return await this.driver.click(await this.driver.findCss(selector));
      } catch (error) {
        if (attempt >= 20 || !/stale element|no such element|not interactable/i.test(error.message)) throw error;
        await sleep(150);
      }
    }
  }

  // Replaces a field's text by typing, as a person would.
  async type(selector, text) {
    const element = await this.driver.findCss(selector);
    await this.driver.request('POST', this.driver.sessionPath(`/element/${element}/clear`), {});
    await this.driver.request('POST', this.driver.sessionPath(`/element/${element}/value`), { text: String(text) });
  }

  // Chooses an option of a select by its value (the change reaches the page as from a person).
  async choose(selector, value) {
    const chosen = await this.driver.execute(`
      const select = document.querySelector(arguments[0]);
      if (!select || ![...select.options].some((o) => o.value === arguments[1])) return false;
      select.value = arguments[1];
      select.dispatchEvent(new Event('input', { bubbles: true }));
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`, [selector, value]);
    assert.ok(chosen, `${selector} offers ${value}`);
  }

  // One screenshot per step, named by journey and step.
  async shot(name) {
    this.step += 1;
    return this.driver.saveScreenshot(screensFolder, `${this.journey}-${String(this.step).padStart(2, '0')}-${name}`);
  }
}

// Signs in by the e-mailed code on the login view; resolves when the workspace has loaded.
export async function signInByCode(session, service, email) {
  const before = lastMessage(service.outbox).count;
  await session.waitFor('#login-email', 'the login view');
  await session.type('#login-email', email);
  await session.click('#login-send');
  await session.waitFor('#login-code', 'the code row');
  await waitFor(() => lastMessage(service.outbox).count > before, { what: 'the sign-in message', timeoutMs: 20000 });
  const { code } = lastMessage(service.outbox);
  await session.type('#login-code', code);
  await session.click('#login-verify');
  await workspaceLoaded(session);
}

export async function workspaceLoaded(session) {
  await session.waitFor('.workspace-account-name', 'the workspace');
  await session.waitGone('.workspace-loading', 'the loaded portfolio');
}

// Sign-out sits in the account menu; a render between the two clicks closes the menu again.
export async function pressSignOut(session) {
  for (let attempt = 1; ; attempt++) {
    try {
      await session.click('#account-trigger');
      await session.click('#workspace-sign-out');
      return;
    } catch (error) {
      if (attempt >= 10) throw error;
      await sleep(200);
    }
  }
}

export async function signOut(session) {
  await pressSignOut(session);
  await session.waitFor('#login-email', 'the login view');
  await waitFor(async () => (await session.call('load_session')).value === null, { what: 'the stored session to go' });
}

// The workspace of the stored session, or a sign-in by code first when there is none.
export async function signedIn(session, service, email) {
  const view = await waitFor(async () => {
    if (await session.present('#login-email')) return 'login';
    if (await session.present('.workspace-account-name')) return 'workspace';
    return null;
  }, { what: 'the login view or the workspace', timeoutMs: 30000 });
  if (view === 'login') await signInByCode(session, service, email);
  else await workspaceLoaded(session);
}
