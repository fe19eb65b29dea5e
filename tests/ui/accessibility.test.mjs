// axe-core over the signed-in workspace in headless Chromium: every tab, an open editor and an
// open picker. No critical or serious violation is allowed. Colour contrast is left out of the
// assertion (the theme's colours are kept as they are); its failing pairs are printed with
// their ratios so they can be listed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { ScriptedHost, closeSuite, openInterface, openSuite, until } from './harness.mjs';
import { LANGUAGES, transaction, workspaceCommands } from './workspace-fixtures.mjs';

const POLICY = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'";
const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const REPORTED_ONLY = new Set(['color-contrast']);
// Moderate in axe's ranking, but asked for all the same.
const ALSO_REQUIRED = new Set(['page-has-heading-one']);

const TRANSACTIONS = Array.from({ length: 40 }, (_, i) =>
  transaction(`t${i}`, `2024-03-${String((i % 20) + 1).padStart(2, '0')}T10:00:00`, {
    transaction_type: i % 3 ? 'BUY' : 'SELL', reason: i === 0 ? 'A long reason '.repeat(20) : 'Earnings',
  }));

/** Runs axe on the page as it is; returns the violations, each with its nodes. */
async function runAxe(page) {
  // Evaluated through the debugging protocol, which the page's content policy does not govern.
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((violation) => ({
      id: violation.id,
      impact: violation.impact,
      help: violation.help,
      nodes: violation.nodes.map((node) => ({
        target: node.target.join(' '),
        summary: node.failureSummary,
        data: node.any.map((check) => check.data).find((data) => data && data.contrastRatio !== undefined) ?? null,
      })),
    }));
  });
}

function blocking(violations) {
  return violations
    .filter((violation) =>
      ((violation.impact === 'critical' || violation.impact === 'serious') && !REPORTED_ONLY.has(violation.id)) ||
      ALSO_REQUIRED.has(violation.id))
    .map((violation) => `${violation.impact} ${violation.id} (${violation.help}): ${violation.nodes
      .map((node) => `${node.target} [${String(node.summary).replace(/\s+/g, ' ')}]`).join(', ')}`);
}

/** The contrast pairs axe found too weak, one line each: colours, ratio, required ratio, where. */
function contrastPairs(violations) {
  return violations
    .filter((violation) => violation.id === 'color-contrast')
    .flatMap((violation) => violation.nodes)
    .map((node) => node.data
      ? `${node.data.fgColor} on ${node.data.bgColor}: ${node.data.contrastRatio}:1 (needs ${node.data.expectedContrastRatio}) at ${node.target}`
      : `unmeasured at ${node.target}`);
}

async function openTab(page, name) {
  await page.locator('[role=tab]').filter({ hasText: new RegExp(`^\\s*${name}\\s*$`) }).first().click();
  await page.waitForTimeout(80);
}

describe('accessibility of the workspace (axe-core)', () => {
  let suite;
  let server;
  let browser;

  before(async () => {
    suite = await openSuite(POLICY);
    [server] = suite.servers;
    ({ browser } = suite);
  });

  after(() => closeSuite(suite));

  test('every tab, an open editor and an open picker have no critical or serious violation', async (t) => {
    const host = new ScriptedHost(workspaceCommands({ holdingCount: 12, transactions: TRANSACTIONS }));
    const { page, context, errors } = await openInterface(browser, server.url, host);
    const found = [];
    const contrast = new Map();
    const check = async (where) => {
      const violations = await runAxe(page);
      for (const line of blocking(violations)) found.push(`${where}: ${line}`);
      for (const pair of contrastPairs(violations)) contrast.set(pair.replace(/ at .*$/, ''), `${pair} [${where}]`);
    };
    try {
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.waitForSelector('#picker-language-trigger');
      await until(async () => (await page.$$('[data-picker=language] [role=option]')).length === LANGUAGES.length,
        'the language catalogue');
      await page.waitForSelector('.data-grid');

      for (const tab of ['Holdings', 'Balances', 'Transactions']) {
        await openTab(page, tab);
        await check(`${tab} tab`);
      }

      await openTab(page, 'Transactions');
      await page.click('#transaction-add');
      await page.waitForSelector('.dialog');
      await check('transaction editor');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.dialog', { state: 'detached' });

      await openTab(page, 'Holdings');
      await page.locator('button').filter({ hasText: /＋/ }).first().click();
      await page.waitForSelector('.dialog');
      await check('holding editor');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.dialog', { state: 'detached' });

      for (const picker of ['language', 'reporting-currency']) {
        await page.click(`#picker-${picker}-trigger`);
        await page.waitForSelector(`#picker-${picker}-list:not([hidden])`);
        await check(`${picker} picker open`);
        await page.keyboard.press('Escape');
      }

      const pairs = [...contrast.values()];
      t.diagnostic(`colour contrast pairs below the required ratio: ${pairs.length}`);
      for (const pair of pairs) t.diagnostic(pair);
      assert.deepEqual(found, []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
