// A small W3C WebDriver client for WebKitWebDriver: start the driver on a free loopback
// port, open a session on the app's window, run scripts, stop everything.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import net from 'node:net';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Polls `probe` until it returns a truthy value or `timeoutMs` passes.
export async function waitFor(probe, { timeoutMs = 15000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
}

export class Driver {
  constructor(process, base) {
    this.process = process;
    this.base = base;
    this.sessionId = null;
  }

  // Starts WebKitWebDriver in its own process group, so that stop() also ends the app it
  // launched. A port taken between choosing and binding it costs one more try.
  static async start() {
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      const child = spawn('WebKitWebDriver', [`--port=${port}`], {
        detached: true,
        stdio: ['ignore', 'ignore', 'inherit'],
      });
      const exited = new Promise((resolve) => child.once('exit', () => resolve(true)));
      const driver = new Driver(child, `http://127.0.0.1:${port}`);
      try {
        await waitFor(async () => {
          if (await Promise.race([exited, sleep(0).then(() => false)])) throw new Error('WebKitWebDriver exited');
          return (await fetch(`${driver.base}/status`)).ok;
        }, { what: 'WebKitWebDriver' });
        return driver;
      } catch (error) {
        await driver.stop();
        if (attempt === 3) throw error;
      }
    }
  }

  async request(method, path, body) {
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) {
      const { error, message } = reply.value ?? {};
      throw new Error(`WebDriver ${method} ${path}: ${error} ${message}`);
    }
    return reply.value;
  }

  sessionPath(path) {
    return `/session/${this.sessionId}${path}`;
  }

  async openApp(binary, args = []) {
    const value = await this.request('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
      },
    });
    this.sessionId = value.sessionId;
    return value;
  }

  title() { return this.request('GET', this.sessionPath('/title')); }
  url() { return this.request('GET', this.sessionPath('/url')); }
  windowRect() { return this.request('GET', this.sessionPath('/window/rect')); }
  setWindowRect(rect) { return this.request('POST', this.sessionPath('/window/rect'), rect); }

  execute(script, args = []) {
    return this.request('POST', this.sessionPath('/execute/sync'), { script, args });
  }

  // `script` gets its arguments and, last, the callback that ends it.
  executeAsync(script, args = []) {
    return this.request('POST', this.sessionPath('/execute/async'), { script, args });
  }

  async findCss(selector) {
    const found = await this.request('POST', this.sessionPath('/element'), {
      using: 'css selector',
      value: selector,
    });
    return Object.values(found)[0];
  }

  // Clicks the middle of the element found by `selector` with the primary button while
  // `key` (a WebDriver key code) is held.
  async clickHolding(key, selector) {
    const [x, y] = await this.execute(`
      const box = document.querySelector(arguments[0]).getBoundingClientRect();
      return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`, [selector]);
    await this.request('POST', this.sessionPath('/actions'), {
      actions: [
        { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: key }] },
        {
          type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: 'viewport', x, y },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
            { type: 'pause' },
          ],
        },
      ],
    });
    await this.request('DELETE', this.sessionPath('/actions'));
  }

  // A PNG of the window's page. WebKitGTK answers a screenshot only after the page's next
  // presentation update, and a page at rest renders no new frame when asked to: the request
  // then waits forever (the login view only seemed fine because it was still loading). So
  // while the screenshot is taken, a one-pixel transparent element changes on every
  // animation frame, which makes the page present frames; it is gone again afterwards.
  async screenshot() {
    const pump = `screenshot-frame-pump-${Date.now()}`;
    await this.execute(`
      const pump = document.createElement('div');
      pump.id = arguments[0];
      pump.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01';
      document.documentElement.appendChild(pump);
      let odd = false;
      const step = () => {
        if (!pump.isConnected) return;
        odd = !odd;
        pump.style.opacity = odd ? '0.02' : '0.01';
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);`, [pump]);
    try {
      return Buffer.from(await this.request('GET', this.sessionPath('/screenshot')), 'base64');
    } finally {
      await this.execute('document.getElementById(arguments[0])?.remove()', [pump]).catch(() => {});
    }
  }

  // Saves a screenshot as `<folder>/<name>.png`; returns the path.
  async saveScreenshot(folder, name) {
    mkdirSync(folder, { recursive: true });
    const path = `${folder}/${name}.png`;
    writeFileSync(path, await this.screenshot());
    return path;
  }

  closeWindow() { return this.request('DELETE', this.sessionPath('/window')); }

  click(element) { return this.request('POST', this.sessionPath(`/element/${element}/click`), {}); }

  async stop() {
    if (this.sessionId) {
      await this.request('DELETE', this.sessionPath('')).catch(() => {});
      this.sessionId = null;
    }
    try {
      process.kill(-this.process.pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
}
