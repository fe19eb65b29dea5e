// Figures for the desktop app (printed, never asserted): launch to first paint, bridge
// round trips of a small and of a 10 MB argument, and the memory of all app processes at
// rest. Run through ./run-app-tests <tarnvelle> bench-app.mjs.
import { readFileSync } from 'node:fs';
import { appProcesses, processTable } from './processes.mjs';
import { Driver, sleep, waitFor } from './webdriver.mjs';

const app = process.env.TARNVELLE_APP;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function pssKiB(pid) {
  try {
    const match = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

async function launch() {
  const driver = await Driver.start();
  const started = Date.now();
  await driver.openApp(app);
  await waitFor(async () => (await driver.execute('return document.readyState')) === 'complete', { what: 'load' });
  const paint = await waitFor(() => driver.execute(`
    const entry = performance.getEntriesByName('first-contentful-paint')[0] || performance.getEntriesByName('first-paint')[0];
    return entry ? performance.timeOrigin + entry.startTime : null;`), { what: 'first paint', timeoutMs: 5000 })
    .catch(() => driver.execute('return performance.timeOrigin + performance.getEntriesByType("navigation")[0].loadEventEnd'));
  return { driver, firstPaintMs: paint - started };
}

async function stop(driver) {
  const group = driver.process.pid;
  await driver.stop();
  // The next launch must not find this one still holding the single-instance name.
  await waitFor(() => !processTable().some((p) => p.pgid === group), { what: 'the app to exit' });
}

const BATCHES = `
  const [message, batches, perBatch, done] = arguments;
  const host = window.tarnvelleHost;
  (async () => {
    const means = [];
    for (let b = 0; b < batches; b++) {
      const start = performance.now();
      for (let i = 0; i < perBatch; i++) await host.post(message).catch(() => null);
      means.push((performance.now() - start) / perBatch);
    }
    done(means);
  })();`;

const launches = [];
for (let run = 0; run < 5; run++) {
  const { driver, firstPaintMs } = await launch();
  launches.push(firstPaintMs);
  if (run < 4) await stop(driver);
  else {
    // At rest: the interface has loaded and nothing has been asked of the bridge yet.
    await sleep(3000);
    const family = appProcesses(driver.process.pid, app);
    const pss = family.reduce((sum, pid) => sum + pssKiB(pid), 0);
    const each = family.map((pid) => `${readFileSync(`/proc/${pid}/comm`, 'utf8').trim()} ${(pssKiB(pid) / 1024).toFixed(0)}`);
    const small = JSON.stringify({ cmd: 'analyze_holdings', args: { holdings: [] } });
    const smallMeans = await driver.executeAsync(BATCHES, [small, 20, 100]);
    const unknownMeans = await driver.executeAsync(BATCHES, [JSON.stringify({ cmd: 'nope', args: {} }), 20, 100]);
    const large = await driver.executeAsync(`
      const done = arguments[0];
      const message = JSON.stringify({ cmd: 'analyze_holdings', args: { holdings: [], padding: 'x'.repeat(10 * 1024 * 1024) } });
      (async () => {
        const times = [];
        for (let i = 0; i < 10; i++) {
          const start = performance.now();
          await window.tarnvelleHost.post(message);
          times.push(performance.now() - start);
        }
        done(times);
      })();`);
    console.log(`launch to first paint: median ${median(launches).toFixed(0)} ms (runs: ${launches.map((t) => t.toFixed(0)).join(', ')})`);
    console.log(`bridge round trip, analyze_holdings with no holdings: median ${(median(smallMeans) * 1000).toFixed(0)} µs`);
    console.log(`bridge round trip, unknown command: median ${(median(unknownMeans) * 1000).toFixed(0)} µs`);
    console.log(`bridge round trip, 10 MiB argument: median ${median(large).toFixed(1)} ms`);
    console.log(`memory at rest: ${(pss / 1024).toFixed(1)} MiB PSS over ${family.length} processes (${each.join(', ')} MiB)`);
    await stop(driver);
  }
}
