// Runs the built interface in headless Chromium with a scripted host: the page's bridge
// calls reach a handler table in this process, so a test decides every answer.
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const repo = new URL('../..', import.meta.url).pathname;

/** Builds the interface bundle into a temporary folder; returns the folder. */
export function buildInterface() {
  const outDir = mkdtempSync(join(tmpdir(), 'tarnvelle-ui-'));
  const vite = join(repo, 'node_modules', '.bin', 'vite');
  const result = spawnSync(vite, ['build', '--logLevel', 'error', '--outDir', outDir], {
    cwd: repo,
    stdio: 'inherit',
  });
  if (result.status !== 0) throw new Error('the interface bundle did not build');
  return outDir;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

/** Serves a built bundle like the host does: the document for any unknown path, with a policy. */
export async function serveInterface(folder, policy) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    let file = join(folder, path);
    if (!file.startsWith(folder) || !existsSync(file) || path === '/') file = join(folder, 'index.html');
    const headers = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' };
    if (file.endsWith('index.html')) headers['Content-Security-Policy'] = policy;
    response.writeHead(200, headers);
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return { url, close: () => new Promise((resolve) => server.close(resolve)) };
}

// The page side of the scripted host: the page bridge every host's page script defines.
const FAKE_HOST = `
  (() => {
    const post = (text) =>
      window.__tarnvelleHost(String(text)).then((reply) => {
        const answer = JSON.parse(reply);
        return answer.ok ? answer.value : Promise.reject(new Error(answer.failure));
      });
    Object.defineProperty(window, 'tarnvelleHost', { value: Object.freeze({ post }) });
    window.__policyViolations = [];
    document.addEventListener('securitypolicyviolation', (event) =>
      window.__policyViolations.push(event.violatedDirective + ' ' + event.blockedURI));
  })();`;

/**
 * A scripted host. `commands[name](args)` answers a bridge command (return a value, or throw a
 * string for a failure); unknown names fail like the real host. Every call is recorded.
 */
export class ScriptedHost {
  constructor(commands = {}) {
    this.commands = commands;
    this.calls = [];
    this.opened = [];
  }

  async answer(message) {
    try {
      const { cmd, args } = JSON.parse(message);
      if (cmd === 'open_url') {
        this.opened.push(args.url);
        return { ok: true, value: null };
      }
      this.calls.push({ cmd, args });
      const command = this.commands[cmd];
      if (!command) return { ok: false, failure: `Command ${cmd} not found` };
      return { ok: true, value: (await command(args)) ?? null };
    } catch (failure) {
      return { ok: false, failure: String(failure) };
    }
  }

  called(name) {
    return this.calls.filter((call) => call.cmd === name);
  }
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

/** Opens the interface in a fresh page wired to `host`. */
export async function openInterface(browser, url, host) {
  const context = await browser.newContext({ viewport: { width: 900, height: 570 } });
  // Answers travel as JSON text: large records pass much faster than as structured values.
  await context.exposeFunction('__tarnvelleHost', async (message) => JSON.stringify(await host.answer(message)));
  await context.addInitScript(FAKE_HOST);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  return { page, context, errors };
}

/** Where the interface tests leave their screenshots for people to look at. */
export const SCREENS = join(repo, 'build', 'test-results', 'screens');

/**
 * The bundle the suites run: the one the host build embedded (its folder in
 * TARNVELLE_INTERFACE_BUNDLE, set by ctest), so the tests see exactly what the app serves;
 * else one built for this suite alone, removed afterwards.
 */
function suiteBundle() {
  const embedded = process.env.TARNVELLE_INTERFACE_BUNDLE;
  if (embedded && existsSync(join(embedded, 'index.html'))) return { folder: embedded, owned: false };
  return { folder: buildInterface(), owned: true };
}

/** A suite's browser: the bundle built once, one server per content policy, one Chromium. */
export async function openSuite(...policies) {
  const { folder: bundle, owned } = suiteBundle();
  const servers = [];
  for (const policy of policies) servers.push(await serveInterface(bundle, policy));
  const browser = await launchBrowser();
  mkdirSync(SCREENS, { recursive: true });
  return { bundle, ownsBundle: owned, servers, browser };
}

export async function closeSuite(suite) {
  if (!suite) return;
  await suite.browser.close();
  for (const server of suite.servers) await server.close();
  if (suite.ownsBundle) removeFolder(suite.bundle);
}

export function removeFolder(folder) {
  rmSync(folder, { recursive: true, force: true });
}

/** Waits until `check` holds, polling; fails with `what` after the limit. */
export async function until(check, what, limitMs = 5000) {
  const end = Date.now() + limitMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
