// Interface benchmarks in headless Chromium (figures printed, never asserted):
//   trend chart render with ten years of daily points per series and 500 markers,
//   one pointer move's read-out update, and a language switch with 1,000 holdings shown.
// Each measure prints its median and worst beside a plain-DOM floor taken in the same page.
// Usage: node bench/interface/run.mjs
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import {
  ScriptedHost, buildInterface, launchBrowser, openInterface, removeFolder, serveInterface, until,
} from '../../tests/ui/harness.mjs';
import { domFloor, floorText } from './floor.mjs';
import { workspaceCommands } from '../../tests/ui/workspace-fixtures.mjs';

const repo = new URL('../..', import.meta.url).pathname;
const POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";

async function buildChartPage() {
  const outDir = mkdtempSync(join(tmpdir(), 'tarnvelle-bench-'));
  await build({
    root: join(repo, 'bench/interface/chart-page'),
    configFile: false,
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, modulePreload: false },
  });
  return outDir;
}

const ms = (value) => `${value.toFixed(3)} ms`;

async function chartFigures(browser) {
  const folder = await buildChartPage();
  const server = await serveInterface(folder, POLICY);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => typeof window.benchRender === 'function');
    const rendered = await page.evaluate(() => window.benchRender(40));
    console.log(`trend chart render (${rendered.points} points per series, ${rendered.markers} markers): median ${ms(rendered.median)}, best ${ms(rendered.least)}, worst ${ms(rendered.most)} (goal < 8 ms)`);
    console.log(`  ${floorText(await domFloor(page))}`);
    const bare = await page.evaluate(() => window.benchRender(40, 0));
    console.log(`  the same without markers: median ${ms(bare.median)}, best ${ms(bare.least)}`);
    await page.evaluate(() => window.benchRender(1, 500));
    const pointer = await page.evaluate(() => window.benchPointer(2000));
    console.log(`pointer move read-out update: median ${ms(pointer.handler)} handler, ${ms(pointer.withLayout)} with style and layout, best ${ms(pointer.leastWithLayout)} (goal < 1 ms); ${pointer.snapped} of 2000 moves snapped to a marker`);
  } finally {
    await context.close();
    await server.close();
    removeFolder(folder);
  }
}

async function languageFigures(browser) {
  const folder = buildInterface();
  const server = await serveInterface(folder, POLICY);
  const host = new ScriptedHost(workspaceCommands({ holdingCount: 1000 }));
  const { page, context } = await openInterface(browser, server.url, host);
  try {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForSelector('#picker-language-trigger', { timeout: 15000 });
    await until(async () => (await page.$$('[data-picker=language] [role=option]')).length === 7, 'the language catalogue');
    const times = [];
    // Each switch: open the picker, then time the choice through the synchronous render and layout.
    const codes = ['ja-JP', 'en-US', 'zh-CN', 'ko-KR', 'zh-TW', 'en-GB', 'en-EU'];
    for (let round = 0; round < 6; round += 1) {
      for (const code of codes) {
        times.push(await page.evaluate((target) => {
          document.getElementById('picker-language-trigger').click();
          const option = document.querySelector(`[data-picker=language] [data-code="${target}"]`);
          const start = performance.now();
          option.click();
          void document.body.offsetHeight;
          return performance.now() - start;
        }, code));
      }
    }
    const sorted = [...times].sort((a, b) => a - b);
    const rows = await page.evaluate(() => document.querySelectorAll('[data-holding-id], [data-row-id], tr').length);
    console.log(`language switch with 1,000 holdings (${rows} rows in the document), ${times.length} switches: median ${ms(sorted[Math.floor(sorted.length / 2)])}, worst ${ms(sorted.at(-1))} (goal < 16 ms)`);
    console.log(`  ${floorText(await domFloor(page))}`);
  } finally {
    await context.close();
    await server.close();
    removeFolder(folder);
  }
}

const browser = await launchBrowser();
try {
  await chartFigures(browser);
  await languageFigures(browser).catch((failure) => console.log(`language switch: not measured (${failure.message})`));
} finally {
  await browser.close();
}
