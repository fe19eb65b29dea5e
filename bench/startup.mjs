// Start-up figures of the desktop app next to the engine's floor (run through bench/startup).
// Alternating in one run: launch to first paint of the minimal WebKitGTK window, launch to
// first paint and launch to the loaded workspace (demo account, reference service on
// loopback) of the app; then the memory of all app processes at rest with the demo account
// and with 1,000 holdings. "Launch" is the moment the driver is asked to start the program;
// the first paint is the page's first contentful paint; the workspace is loaded when the
// holdings grid shows rows.
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, sleep, waitFor } from '../tests/app/webdriver.mjs';
import { appProcesses } from '../tests/app/processes.mjs';
import { lastMessage, startService } from '../tests/app/app-session.mjs';

const build = process.env.BENCH_BUILD;
const app = process.env.TARNVELLE_APP;
const minimal = join(build, 'bench', 'minimal_window');
const server = join(build, 'reference_server', 'tarnvelle-server');
const invoke = join(build, 'tools', 'tarnvelle-invoke');
const rounds = Number(process.env.ROUNDS ?? 5);
const DEMO = 'demo@tarnvelle.local';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const spread = (values) => `median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`;


// One bridge command through tarnvelle-invoke (same keyring and settings as the app).
function run(command, args) {
  return JSON.parse(execFileSync(invoke, [command], { input: JSON.stringify(args), encoding: 'utf8' }));
}

// Signs the demo account in by e-mailed code and stores the session where the app finds it.
async function signIn(outbox) {
  const verifier = randomBytes(32).toString('base64url');
  const challenge = createHash('sha256').update(verifier).digest('base64url');
  run('request_email_code', { email: DEMO, codeChallenge: challenge });
  const code = await waitFor(() => lastMessage(outbox).code, { what: 'the sign-in code' });
  const session = run('verify_email_code', { email: DEMO, code, codeVerifier: verifier });
  run('save_session', { session });
  return session;
}

// PSS in MB of each process, by program name, and their sum.
function pss(pids) {
  const parts = {};
  for (const pid of pids) {
    try {
      const kib = Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m)[1]);
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      parts[name] = (parts[name] ?? 0) + kib / 1024;
    } catch {
      // gone meanwhile
    }
  }
  const total = Object.values(parts).reduce((a, b) => a + b, 0);
  const detail = Object.entries(parts).map(([name, mb]) => `${name} ${mb.toFixed(0)}`).join(', ');
  return { total, detail };
}

// Launches `binary` through WebKitWebDriver; resolves with the driver and the launch time.
async function launch(binary) {
  const driver = await Driver.start();
  const launchedAt = performance.timeOrigin + performance.now();
  await driver.openApp(binary);
  return { driver, launchedAt };
}

const PAINTED = `
  const done = arguments[0];
  const report = () => {
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    if (!paint) return false;
    done([performance.timeOrigin, performance.timeOrigin + paint.startTime]);
    return true;
  };
  if (!report()) new PerformanceObserver(() => report()).observe({ type: 'paint', buffered: true });`;

// The first moment the holdings grid shows rows (watched from inside the page).
const LOADED = `
  const done = arguments[0];
  const loaded = () => document.querySelector('.grid-row') && !document.querySelector('.workspace-loading');
  if (loaded()) return done(performance.timeOrigin + performance.now());
  const observer = new MutationObserver(() => {
    if (!loaded()) return;
    observer.disconnect();
    done(performance.timeOrigin + performance.now());
  });
  observer.observe(document.documentElement, { childList: true, subtree: true });`;

// Launch to the page's navigation start, and to its first paint.
async function firstPaint(binary) {
  const { driver, launchedAt } = await launch(binary);
  try {
    const [navigation, paint] = await driver.executeAsync(PAINTED);
    return { navigation: navigation - launchedAt, painted: paint - launchedAt };
  } finally {
    await driver.stop();
  }
}

async function appRound({ restMs = 0 } = {}) {
  const { driver, launchedAt } = await launch(app);
  try {
    await driver.request('POST', driver.sessionPath('/timeouts'), { script: 60000 });
    const [navigationAt, paintedAt] = await driver.executeAsync(PAINTED);
    const navigation = navigationAt - launchedAt;
    const painted = paintedAt - launchedAt;
    const loaded = (await driver.executeAsync(LOADED)) - launchedAt;
    let memory = null;
    if (restMs) {
      await sleep(restMs);
      memory = pss(appProcesses(driver.process.pid, realpathSync(app)));
    }
    return { navigation, painted, loaded, memory };
  } finally {
    await driver.stop();
    await sleep(300);
  }
}

function thousandHoldings() {
  const markets = [['US', 'USD', 1], ['HK', 'HKD', 0.128], ['UK', 'GBP', 1.27], ['KR', 'KRW', 0.00074]];
  const holdings = Array.from({ length: 1000 }, (_, i) => {
    const [market, currency, fx] = markets[i % 4];
    return {
      id: `row-${String(i).padStart(4, '0')}`, market, sector: `Sector ${i % 11}`, sub_sector: '',
      code: `T${String(i).padStart(4, '0')}`, currency, broker: `Broker ${i % 5}`,
      average_price: 10 + (i % 17), quantity: 1 + (i % 300), current_price: 11 + (i % 23),
      day_change_percent: null, fx_to_usd: fx, note: '',
    };
  });
  return {
    holdings,
    cash_balances: [{ id: 'cash-1', broker: 'Broker 0', original_cash: 5000, currency: 'USD', fx_to_usd: 1, note: '' }],
    snapshot_source: 'desktop-linux',
  };
}

const folder = mkdtempSync(join(tmpdir(), 'tarnvelle-startup-'));
const service = await startService(server, folder, { extraArgs: ['--max-body', '33554432'] });
try {
  process.env.TARNVELLE_API_BASE_URL = service.baseUrl;
  const session = await signIn(join(folder, 'outbox.txt'));
  console.log(`service ${process.env.TARNVELLE_API_BASE_URL}; ${rounds} rounds, alternating; machine load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);

  // A warm-up of each, so that every measured start finds the files in the page cache.
  await firstPaint(minimal);
  await appRound();

  const floor = [];
  const floorNavigation = [];
  const painted = [];
  const navigation = [];
  const loaded = [];
  for (let round = 1; round <= rounds; round++) {
    const base = await firstPaint(minimal);
    floor.push(base.painted);
    floorNavigation.push(base.navigation);
    const figures = await appRound();
    painted.push(figures.painted);
    navigation.push(figures.navigation);
    loaded.push(figures.loaded);
    console.log(`round ${round}: minimal window first paint ${base.painted.toFixed(0)} ms (page started at ${base.navigation.toFixed(0)}); ` +
      `app first paint ${figures.painted.toFixed(0)} ms (page started at ${figures.navigation.toFixed(0)}), loaded workspace ${figures.loaded.toFixed(0)} ms`);
  }
  const ratio = median(painted) / median(floor);
  const demo = await appRound({ restMs: 5000 });

  run('save_portfolio', { token: session.access_token, payload: thousandHoldings() });
  const large = await appRound({ restMs: 5000 });

  console.log('');
  console.log(`minimal window, launch to first paint: ${spread(floor)}`);
  console.log(`launch to the page's start:             minimal window ${spread(floorNavigation)}; app ${spread(navigation)}`);
  console.log(`app, launch to first paint:            ${spread(painted)}  = ${ratio.toFixed(2)} x the minimal window (goal <= 1.25) ${ratio <= 1.25 ? 'met' : 'MISSED'}`);
  console.log(`app, launch to loaded workspace:       ${spread(loaded)}  (goal <= 1500 ms) ${median(loaded) <= 1500 ? 'met' : 'MISSED'}`);
  console.log(`memory at rest, demo account:          ${demo.memory.total.toFixed(0)} MB PSS over all app processes (${demo.memory.detail}) (goal < 250) ${demo.memory.total < 250 ? 'met' : 'MISSED'}`);
  console.log(`memory at rest, 1,000 holdings:        ${large.memory.total.toFixed(0)} MB PSS (${large.memory.detail}; loaded in ${large.loaded.toFixed(0)} ms) (goal < 250) ${large.memory.total < 250 ? 'met' : 'MISSED'}`);
} finally {
  await service.stop();
  rmSync(folder, { recursive: true, force: true });
}
