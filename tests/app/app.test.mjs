// Whole-app tests: the real `tarnvelle` executable driven through WebKitWebDriver.
// Run through ./run-app-tests, which provides the display, a private session bus, an
// unlocked keyring, throwaway XDG folders and a stand-in default browser.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, readlinkSync, existsSync, realpathSync } from 'node:fs';
import { Driver, sleep, waitFor } from './webdriver.mjs';
import { startFixtureServer, startServiceStandIn } from './fixture-server.mjs';
import { appProcesses, isRunning } from './processes.mjs';

const app = process.env.TARNVELLE_APP;
const openedLog = process.env.TARNVELLE_OPENED_LOG;
assert.ok(app && existsSync(app), 'TARNVELLE_APP must name the built executable');

const opened = () => (existsSync(openedLog) ? readFileSync(openedLog, 'utf8').split('\n').filter(Boolean) : []);

// One bridge call through the page bridge, answered as {value} or {failure: message}.
const CALL = `
  const [message, done] = arguments;
  window.tarnvelleHost.post(message).then(
    (value) => done({ value }),
    (failure) => done({ failure: failure instanceof Error ? failure.message : String(failure), isError: failure instanceof Error }));`;

describe('starting', () => {
  test('unusable settings stop the start with their text, before any window', async () => {
    const started = spawn(app, [], {
      env: { ...process.env, TARNVELLE_API_BASE_URL: 'ftp://127.0.0.1:1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let errors = '';
    started.stderr.on('data', (chunk) => { errors += chunk; });
    const code = await new Promise((resolve) => started.on('exit', resolve));
    assert.equal(code, 1);
    assert.match(errors, /^The service base URL \(TARNVELLE_API_BASE_URL\) is not usable: .*$/m);
  });
});

describe('the desktop window', () => {
  let driver;
  let fixture;
  let service;
  let apiBaseUrl;
  const call = (cmd, args) => driver.executeAsync(CALL, [JSON.stringify({ cmd, args })]);
  const open = (url) => driver.executeAsync(CALL, [JSON.stringify({ cmd: 'open_url', args: { url } })]);

  before(async () => {
    fixture = await startFixtureServer();
    service = await startServiceStandIn();
    apiBaseUrl = service.origin;
    process.env.TARNVELLE_API_BASE_URL = apiBaseUrl;
    driver = await Driver.start();
    await driver.openApp(app);
    await waitFor(async () => (await driver.execute('return document.readyState')) === 'complete', {
      what: 'the interface document',
    });
  });

  after(async () => {
    await driver?.stop();
    await fixture?.close();
    await service?.close();
  });

  test('opens one window on the embedded document, 900 x 570 and centred', async () => {
    assert.equal(await driver.title(), 'Tarnvelle');
    assert.match(await driver.url(), /^tarnvelle-app:\/\/app\//);
    const rect = await driver.windowRect();
    assert.equal(rect.width, 900);
    assert.equal(rect.height, 570);
    const screen = await driver.execute('return [screen.width, screen.height]');
    assert.ok(Math.abs(rect.x - (screen[0] - 900) / 2) <= 1, `x ${rect.x} centred on ${screen[0]}`);
    assert.ok(Math.abs(rect.y - (screen[1] - 570) / 2) <= 1, `y ${rect.y} centred on ${screen[1]}`);
  });

  test('the page process runs in its own namespaces wherever bubblewrap can make them', () => {
    // The same trial the app makes before it turns the sandbox on.
    const sandboxable = existsSync('/usr/bin/xdg-dbus-proxy') && !process.env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS &&
      spawnSync('/usr/bin/bwrap', ['--unshare-all', '--die-with-parent', '--ro-bind', '/', '/',
        '--proc', '/proc', '--dev', '/dev', '--', 'true'], { stdio: 'ignore' }).status === 0;
    const pages = appProcesses(driver.process.pid, realpathSync(app)).filter((pid) => {
      try { return readlinkSync(`/proc/${pid}/exe`).endsWith('/WebKitWebProcess'); } catch { return false; }
    });
    assert.ok(pages.length > 0, 'a page process');
    const own = readlinkSync('/proc/self/ns/pid');
    for (const pid of pages) assert.equal(readlinkSync(`/proc/${pid}/ns/pid`) !== own, sandboxable, `sandboxed: ${sandboxable}`);
  });

  test('the document has the head and body of the interface', async () => {
    const head = await driver.execute(`
      const meta = (name) => document.querySelector('meta[name="' + name + '"]')?.content;
      const scripts = [...document.querySelectorAll('script')];
      const sheets = [...document.querySelectorAll('link[rel="stylesheet"]')];
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        viewport: meta('viewport'),
        theme: meta('theme-color'),
        title: document.title,
        scripts: scripts.map((s) => ({ type: s.type, src: new URL(s.src).pathname, crossOrigin: s.crossOrigin, inHead: s.parentNode === document.head })),
        sheets: sheets.map((l) => ({ href: new URL(l.href).pathname, crossOrigin: l.crossOrigin, inHead: l.parentNode === document.head })),
        app: !!document.getElementById('app'),
      };`);
    assert.equal(head.lang, 'zh-CN');
    assert.equal(head.charset, 'UTF-8');
    assert.equal(head.viewport, 'width=device-width, initial-scale=1.0');
    assert.equal(head.theme, '#eef2ef');
    assert.equal(head.title, 'Tarnvelle');
    assert.equal(head.scripts.length, 1);
    assert.match(head.scripts[0].src, /^\/assets\/index-[\w-]+\.js$/);
    assert.deepEqual([head.scripts[0].type, head.scripts[0].crossOrigin, head.scripts[0].inHead], ['module', 'anonymous', true]);
    assert.equal(head.sheets.length, 1);
    assert.match(head.sheets[0].href, /^\/assets\/index-[\w-]+\.css$/);
    assert.deepEqual([head.sheets[0].crossOrigin, head.sheets[0].inHead], ['anonymous', true]);
    assert.ok(head.app);
  });

  test('the host hands the page its settings before any page script', async () => {
    const settings = await driver.execute('return window.__TARNVELLE__');
    assert.deepEqual(settings, { apiBaseUrl, clientTag: 'desktop-linux' });
  });

  test('serves assets by path, any other path with the document and its policy', async () => {
    const answers = await driver.executeAsync(`
      const done = arguments[0];
      const script = new URL(document.querySelector('script').src).pathname;
      const read = (path) => fetch(path).then(async (r) => ({
        status: r.status, type: r.headers.get('content-type'), policy: r.headers.get('content-security-policy'),
        document: (await r.text()).includes('<div id="app">') }));
      Promise.all(['/', '/no/such/page?x=1', '/assets/nothing.js', script].map(read)).then(done, (e) => done(String(e)));`);
    const [root, unknown, missingAsset, script] = answers;
    for (const answer of [root, unknown, missingAsset]) {
      assert.equal(answer.status, 200);
      assert.match(answer.type, /^text\/html/);
      assert.ok(answer.document);
    }
    assert.match(script.type, /^text\/javascript/);
    assert.equal(script.document, false);
    assert.equal(
      root.policy,
      `default-src 'self'; img-src 'self' tarnvelle-app://app https://lh3.googleusercontent.com https://*.googleusercontent.com data:; ` +
        `style-src 'self' 'unsafe-inline'; connect-src tarnvelle-app://app ${apiBaseUrl}; font-src 'self' data:`,
    );
  });

  test('the policy blocks an image and a script of another origin', async () => {
    const outcome = await driver.executeAsync(`
      const [origin, done] = arguments;
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
      const load = (element) => new Promise((resolve) => {
        element.onload = () => resolve('loaded');
        element.onerror = () => resolve('blocked');
        document.body.appendChild(element);
      });
      const image = document.createElement('img');
      image.src = origin + '/pixel.png';
      const script = document.createElement('script');
      script.src = origin + '/script.js';
      Promise.all([load(image), load(script)]).then(async (results) => {
        await new Promise((r) => setTimeout(r, 100));
        done({ results, violations, ran: window.__remoteScriptRan === true });
      });`, [fixture.origin]);
    assert.deepEqual(outcome.results, ['blocked', 'blocked']);
    assert.deepEqual(outcome.violations.sort(), ['img-src', 'script-src-elem']);
    assert.equal(outcome.ran, false);
    assert.deepEqual(fixture.requests, []);
  });

  test('bridge calls answer with the result or the exact failure text', async () => {
    assert.deepEqual(await call('nope', {}), { failure: 'Command nope not found', isError: true });
    assert.deepEqual(await call('analyze_holdings', {}), {
      failure:
        'invalid args `holdings` for command `analyze_holdings`: command analyze_holdings missing required key holdings',
      isError: true,
    });
    const analysed = await call('analyze_holdings', { holdings: [] });
    assert.equal(analysed.failure, undefined, analysed.failure);
    assert.equal(typeof analysed.value, 'object');
  });

  test('many calls at once are all answered, each with its own answer', async () => {
    const answers = await driver.executeAsync(`
      const done = arguments[0];
      const calls = Array.from({ length: 40 }, (_, i) =>
        window.webkit.messageHandlers.tarnvelle.postMessage(JSON.stringify({ cmd: 'missing_' + i, args: {} }))
          .then(() => 'resolved', (e) => e.message));
      Promise.all(calls).then(done);`);
    assert.deepEqual(answers, Array.from({ length: 40 }, (_, i) => `Command missing_${i} not found`));
  });

  test('worker commands answer later, in any order, without holding up other calls', async () => {
    const answers = await driver.executeAsync(`
      const done = arguments[0];
      const post = (cmd, args) => window.tarnvelleHost.post(JSON.stringify({ cmd, args }))
        .then((value) => ({ value }), (e) => ({ failure: e.message }));
      window.__currencies = post('get_currencies', { token: 'test-token' });
      Promise.all([post('get_languages', { token: 'test-token' }), post('nope', {})]).then(done);`);
    assert.deepEqual(answers, [{ failure: 'service paused' }, { failure: 'Command nope not found' }]);
    await waitFor(() => service.heldCount() === 1, { what: 'the held currency request' });
    service.release('[{"code":"USD","name":"US Dollar","symbol":"$","fx_to_usd":1}]');
    const currencies = await driver.executeAsync('window.__currencies.then(arguments[0])');
    assert.equal(currencies.failure, undefined, currencies.failure);
    assert.equal(currencies.value[0].code, 'USD');
  });

  test('a message that is not a bridge call is refused', async () => {
    const answer = await driver.executeAsync(`
      const done = arguments[0];
      window.webkit.messageHandlers.tarnvelle.postMessage({ cmd: 'nope' }).then(() => done('resolved'), (e) => done(e.message));`);
    assert.equal(answer, 'The bridge message must be {"cmd": name, "args": object}.');
  });

  test('the page bridge is one frozen post the page cannot replace', async () => {
    const bridge = await driver.execute(`
      try { window.tarnvelleHost = null; } catch {}
      try { window.tarnvelleHost.post = null; } catch {}
      return [Object.keys(window.tarnvelleHost), typeof window.tarnvelleHost.post, Object.isFrozen(window.tarnvelleHost)];`);
    assert.deepEqual(bridge, [['post'], 'function', true]);
  });

  test('the opener refuses addresses other than http, https, mailto and tel', async () => {
    assert.deepEqual(await open(5), { failure: 'The address to open must be a text.', isError: true });
    const refusal = 'Only http, https, mailto and tel addresses can be opened outside Tarnvelle.';
    for (const address of ['file:///etc/passwd', 'javascript:alert(1)', 'tarnvelle-app://app/', 'data:text/html,x', 'http:foo', 'https:/x']) {
      assert.deepEqual(await open(address), { failure: refusal, isError: true }, address);
    }
    assert.deepEqual(opened(), []);
  });

  test('the opener hands web addresses to the default browser', async () => {
    assert.deepEqual(await open('https://127.0.0.1:1/opened?x=1'), { value: null });
    await waitFor(() => opened().includes('https://127.0.0.1:1/opened?x=1'), { what: 'the stand-in browser' });
  });

  test('a link that opens a new window goes to the browser; the view stays on the app', async () => {
    await driver.execute(`
      const add = (id, href, target) => {
        const link = document.createElement('a');
        Object.assign(link, { id, href, textContent: id });
        if (target) link.target = target;
        link.style.cssText = 'position:fixed;left:10px;top:' + (10 + 30 * document.querySelectorAll('a.probe').length) + 'px;z-index:99999;font-size:20px';
        link.className = 'probe';
        document.body.appendChild(link);
      };
      add('external', 'http://127.0.0.1:1/clicked', '_blank');
      add('control', 'mailto:someone@example.com');
      add('other-scheme', 'ftp://127.0.0.1:1/file', '_blank');
      add('away', arguments[0] + '/away');`, [fixture.origin]);
    await driver.click(await driver.findCss('#external'));
    await waitFor(() => opened().includes('http://127.0.0.1:1/clicked'), { what: 'the clicked link in the browser' });
    const CONTROL = '\uE009';
    await driver.clickHolding(CONTROL, '#control');
    await waitFor(() => opened().includes('mailto:someone@example.com'), { what: 'the Ctrl-clicked link in the browser' });
    await driver.click(await driver.findCss('#other-scheme'));
    await driver.click(await driver.findCss('#away'));
    await sleep(500);
    assert.match(await driver.url(), /^tarnvelle-app:\/\/app\//);
    assert.deepEqual(fixture.requests, []);
    assert.ok(!opened().some((address) => address.startsWith('ftp:')), 'ftp: stays out of the browser');
  });

  test('navigation away from the app and new windows are refused', async () => {
    const popup = await driver.execute(`return window.open(arguments[0] + '/popup') === null`, [fixture.origin]);
    assert.equal(popup, true);
    await driver.execute(`location.assign(arguments[0] + '/elsewhere')`, [fixture.origin]);
    await sleep(500);
    assert.match(await driver.url(), /^tarnvelle-app:\/\/app\//);
    assert.equal(await driver.execute('return document.readyState'), 'complete');
    assert.deepEqual(fixture.requests, []);
  });

  test('a second start forwards its callback addresses to the running page and exits 0', async () => {
    await driver.execute(`
      window.__deepLinks = [];
      window.addEventListener('tarnvelle-deep-link', (event) => window.__deepLinks.push(event.detail));`);
    const startAgain = (args) => new Promise((resolve, reject) => {
      const second = spawn(app, args, { stdio: 'ignore' });
      const timer = setTimeout(() => { second.kill(); reject(new Error('the second start did not exit')); }, 20000);
      second.on('exit', (code) => { clearTimeout(timer); resolve(code); });
    });
    const address = 'tarnvelle://oauth/callback?code=x';
    const cases = [
      { args: [], expected: [] },
      { args: ['https://example.com/not-a-deep-link'], expected: [] },
      { args: ['--some-flag', address, 'https://example.com/x'], expected: [[address]] },
      { args: ['tarnvelle://a', 'tarnvelle://b?x="y"'], expected: [[address], ['tarnvelle://a', 'tarnvelle://b?x="y"']] },
    ];
    for (const { args, expected } of cases) {
      assert.equal(await startAgain(args), 0, `second start with ${JSON.stringify(args)}`);
      const received = await waitFor(async () => {
        const links = await driver.execute('return window.__deepLinks');
        return links.length === expected.length ? links : null;
      }, { what: `the deep-link events for ${JSON.stringify(args)}`, timeoutMs: 5000 });
      assert.deepEqual(received, expected);
    }
    // Still one window, on the app.
    assert.equal((await driver.request('GET', driver.sessionPath('/window/handles'))).length, 1);
    assert.equal(await driver.title(), 'Tarnvelle');
  });

  test('the window keeps its minimum size and grows freely', async () => {
    await driver.setWindowRect({ width: 500, height: 300 });
    const small = await waitFor(async () => {
      const rect = await driver.windowRect();
      return rect.width !== 900 || rect.height !== 570 ? rect : null;
    }, { what: 'the resize', timeoutMs: 3000 }).catch(() => driver.windowRect());
    assert.ok(small.width >= 720 && small.height >= 480, `shrunk to ${small.width} x ${small.height}`);
    await driver.setWindowRect({ width: 1000, height: 700 });
    const large = await driver.windowRect();
    assert.deepEqual([large.width, large.height], [1000, 700]);
  });

  // Last: it ends the app.
  test('closing the window ends the app even while a command waits on the network', async () => {
    const [pid] = appProcesses(driver.process.pid, realpathSync(app));
    assert.ok(pid, 'the running app');
    await driver.execute(`
      window.webkit.messageHandlers.tarnvelle.postMessage(JSON.stringify({ cmd: 'get_currencies', args: { token: 'test-token' } })).catch(() => {});`);
    await waitFor(() => service.heldCount() === 1, { what: 'the held currency request' });
    await driver.closeWindow().catch(() => {});
    await waitFor(() => !isRunning(pid), { what: 'the app to exit', timeoutMs: 10000 });
  });
});
