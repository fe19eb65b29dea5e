// The money comparison card in headless Chromium (figures printed, never asserted): building,
// inserting and laying out the card with ten years of daily points behind it, and the trend
// panel drawing the money lines of the same comparison.
// Usage: node bench/interface/money-card.mjs
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { launchBrowser, removeFolder, serveInterface } from '../../tests/ui/harness.mjs';

const repo = new URL('../..', import.meta.url).pathname;
const POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
const ms = (value) => `${value.toFixed(3)} ms`;

async function buildPage() {
  const outDir = mkdtempSync(join(tmpdir(), 'tarnvelle-bench-'));
  await build({
    root: join(repo, 'bench/interface/money-card-page'),
    configFile: false,
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, modulePreload: false },
  });
  return outDir;
}

const browser = await launchBrowser();
const folder = await buildPage();
const server = await serveInterface(folder, POLICY);
try {
  const context = await browser.newContext({ viewport: { width: 1400, height: 800 } });
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.benchCard === 'function');
  const card = await page.evaluate(() => window.benchCard(400));
  console.log(`money card render (${card.points} return points per series): median ${ms(card.median)}, best ${ms(card.least)}, worst ${ms(card.worst)} (goal < 5 ms)`);
  const model = await page.evaluate(() => window.benchModel(400));
  console.log(`  of which the texts and figures alone: median ${ms(model.median)}, best ${ms(model.least)}`);
  const chart = await page.evaluate(() => window.benchMoneyChart(40));
  console.log(`trend panel with the money lines (three lines of ${card.points} points): median ${ms(chart.median)}, best ${ms(chart.least)} (goal < 16 ms)`);
  await context.close();
} finally {
  await server.close();
  removeFolder(folder);
  await browser.close();
}
