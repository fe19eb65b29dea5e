// Workspace and grid benchmarks in headless Chromium on the built interface with a scripted
// host (figures printed, never asserted): a full workspace render with 1,000 holdings, one
// scroll step of the holdings grid with 100,000 holdings, and re-sorting 100,000 holdings.
// Each measure prints its median and worst beside a plain-DOM floor taken in the same page.
// Usage: node bench/interface/grids.mjs
import { cpus, loadavg } from 'node:os';
import {
  ScriptedHost, buildInterface, launchBrowser, openInterface, removeFolder, serveInterface, until,
} from '../../tests/ui/harness.mjs';
import { domFloor, floorText } from './floor.mjs';
import { makeHoldings, portfolioOf, workspaceCommands } from '../../tests/ui/grid-fixtures.mjs';

const POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
const ms = (value) => `${value.toFixed(2)} ms`;

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], best: sorted[0], worst: sorted.at(-1) };
}

async function openWith(browser, url, count, blankTickers) {
  // Blank tickers get no quotes, so a long list loads without a quote per row.
  const holdings = makeHoldings(count).map((row) => (blankTickers ? { ...row, code: '' } : row));
  const { commands } = workspaceCommands(portfolioOf(holdings));
  const host = new ScriptedHost(commands);
  const opened = await openInterface(browser, url, host);
  await opened.page.setViewportSize({ width: 1400, height: 900 });
  await opened.page.waitForSelector('.grid-row', { timeout: 120_000 });
  await until(async () => {
    const calls = host.calls.length;
    await opened.page.waitForTimeout(300);
    return calls === host.calls.length && !(await opened.page.$('.spinner'));
  }, 'the settled load', 120_000);
  return opened;
}

async function workspaceRender(browser, url) {
  const { page, context } = await openWith(browser, url, 1000, false);
  try {
    // Activating the current tab renders the whole workspace again from the state.
    const times = await page.evaluate(() => {
      const result = [];
      for (let round = 0; round < 40; round += 1) {
        const tab = document.querySelector('[data-tab=holdings]');
        const start = performance.now();
        tab.click();
        void document.body.offsetHeight;
        result.push(performance.now() - start);
      }
      return result;
    });
    const figures = summary(times.slice(5));
    const rows = await page.$$eval('.grid-row', (found) => found.length);
    console.log(`full workspace render, 1,000 holdings (${rows} rows built): median ${ms(figures.median)}, best ${ms(figures.best)}, worst ${ms(figures.worst)} (goal: < 16 ms)`);
    console.log(`  ${floorText(await domFloor(page))}`);
  } finally {
    await context.close();
  }
}

async function longList(browser, url) {
  const { page, context } = await openWith(browser, url, 100_000, true);
  try {
    const step = await page.evaluate(() => {
      const viewport = document.querySelector('.grid-viewport');
      const result = [];
      let most = 0;
      for (let round = 0; round < 400; round += 1) {
        const start = performance.now();
        viewport.scrollTop += 102;
        viewport.dispatchEvent(new Event('scroll'));
        void document.body.offsetHeight;
        result.push(performance.now() - start);
        most = Math.max(most, document.querySelectorAll('.grid-row').length);
      }
      return { times: result, most, limit: Math.ceil(viewport.clientHeight / 34) + 16 };
    });
    const figures = summary(step.times);
    console.log(`one scroll step (3 rows), 100,000 holdings, ${step.times.length} steps: median ${ms(figures.median)}, best ${ms(figures.best)}, worst ${ms(figures.worst)}; at most ${step.most} rows in the document (bound ${step.limit}) (goal: worst < 8 ms)`);
    console.log(`  ${floorText(await domFloor(page))}`);

    for (const [key, label] of [['market_value_usd', 'by market value'], ['code', 'by ticker (collation)'], ['broker', 'by brokerage (collation)']]) {
      const times = await page.evaluate((sortKey) => {
        const result = [];
        for (let round = 0; round < 6; round += 1) {
          const header = document.querySelector(`.data-grid-holdings [data-sort-key="${sortKey}"]`);
          const start = performance.now();
          header.click();
          void document.body.offsetHeight;
          result.push(performance.now() - start);
        }
        return result;
      }, key);
      const figures = summary(times);
      // The first sort by a column orders the list; later ones, either way, reuse that order.
      console.log(`re-sort of 100,000 holdings ${label}, grid rebuilt: first ${ms(times[0])}, median ${ms(figures.median)}, worst ${ms(figures.worst)} (goal < 50 ms)`);
    }
    console.log(`  ${floorText(await domFloor(page))}`);
  } finally {
    await context.close();
  }
}

// Figures scale with the machine's load; print it beside them.
console.log(`load average ${loadavg().map((value) => value.toFixed(1)).join(' ')} on ${cpus().length} cores`);
const folder = buildInterface();
const server = await serveInterface(folder, POLICY);
const browser = await launchBrowser();
try {
  await workspaceRender(browser, server.url);
  await longList(browser, server.url);
} finally {
  await browser.close();
  await server.close();
  removeFolder(folder);
}
