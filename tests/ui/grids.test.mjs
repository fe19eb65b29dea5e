// The holdings and balances grids in headless Chromium with a scripted host: sorting, column
// resizing, the combined view, the statistics toggle, virtual scrolling of a long list, row
// deletes that fail, and record texts that look like markup.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  SCREENS, ScriptedHost, closeSuite, openInterface, openSuite, until,
} from './harness.mjs';
import { CASH, makeHolding, makeHoldings, portfolioOf, workspaceCommands } from './grid-fixtures.mjs';

const POLICY = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'";

const cellTexts = (page, column) =>
  page.$$eval(`.grid-row`, (rows, index) => rows.map((row) => row.children[index]?.textContent ?? ''), column);

describe('the data grids in a browser', () => {
  let suite;
  let server;
  let browser;
  const screens = SCREENS;

  before(async () => {
    suite = await openSuite(POLICY);
    [server] = suite.servers;
    ({ browser } = suite);
  });

  after(() => closeSuite(suite));

  async function signedIn(portfolio, options = {}, size = { width: 1400, height: 900 }) {
    const { commands, store } = workspaceCommands(portfolio, options);
    const host = new ScriptedHost(commands);
    const opened = await openInterface(browser, server.url, host);
    await opened.page.setViewportSize(size);
    await opened.page.waitForSelector('.grid-viewport');
    // The load analyses twice; wait until it has settled.
    // The load analyses, prices, saves and refreshes the list; wait until the host falls quiet.
    await until(async () => {
      const calls = host.calls.length;
      await opened.page.waitForTimeout(250);
      return calls === host.calls.length && host.called('analyze_holdings').length >= 2 && !(await opened.page.$('.spinner'));
    }, 'the settled load', 30_000);
    return { ...opened, host, store };
  }

  test('sort headers flip direction, mark aria-sort, keep ties in order and the focus on the header', async () => {
    const holdings = [
      makeHolding(0, { code: 'A10', quantity: 5 }),
      makeHolding(1, { code: 'a2', quantity: 5 }),
      makeHolding(2, { code: 'A2', quantity: 1 }),
      makeHolding(3, { code: 'B1', quantity: 9 }),
    ];
    const { page, context, errors } = await signedIn(portfolioOf(holdings));
    try {
      const tickerHeader = '.data-grid-holdings [data-sort-key=code]';
      assert.equal(await page.textContent(tickerHeader), 'Ticker ↕');
      await page.click(tickerHeader);
      assert.equal(await page.textContent(tickerHeader), 'Ticker ↑');
      assert.equal(await page.$eval(tickerHeader, (button) => button.parentElement.getAttribute('aria-sort')), 'ascending');
      assert.deepEqual(await cellTexts(page, 4), ['a2', 'A2', 'A10', 'B1'], 'digit runs as numbers, case ignored, ties in order');
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.sortKey), 'code', 'the focus stays on the header');
      await page.keyboard.press('Enter');
      assert.equal(await page.textContent(tickerHeader), 'Ticker ↓');
      assert.deepEqual(await cellTexts(page, 4), ['B1', 'A10', 'a2', 'A2'], 'descending keeps ties in source order');
      await page.click('.data-grid-holdings [data-sort-key=quantity]');
      assert.equal(await page.textContent(tickerHeader), 'Ticker ↕');
      assert.deepEqual(await cellTexts(page, 4), ['A2', 'A10', 'a2', 'B1']);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('column grips resize within 48 to 600 px, store per view and reset on double-click', async () => {
    const { page, context, errors } = await signedIn(portfolioOf(makeHoldings(5)));
    try {
      const width = () => page.$eval('.grid-head-cell:nth-child(1)', (cell) => cell.getBoundingClientRect().width);
      const drag = async (dx) => {
        const box = await (await page.$('.grid-head-cell:nth-child(1) .grid-grip')).boundingBox();
        await page.mouse.move(box.x + 3, box.y + 10);
        await page.mouse.down();
        await page.mouse.move(box.x + 3 + dx, box.y + 10, { steps: 4 });
        await page.mouse.up();
      };
      const stored = (key) => page.evaluate((name) => JSON.parse(localStorage.getItem(name)), key);
      await drag(-500);
      assert.equal((await stored('tarnvelle-holding-widths'))[0], 48);
      await drag(900);
      assert.equal((await stored('tarnvelle-holding-widths'))[0], 600);
      assert.ok((await width()) >= 600);
      await page.dblclick('.grid-head-cell:nth-child(1) .grid-grip');
      assert.equal((await stored('tarnvelle-holding-widths'))[0], 100);
      assert.equal(await page.locator('.grid-viewport').count(), 1, 'no editor opened and the grid stayed');
      assert.equal(await page.$('.dialog'), null);

      // The combined view keeps widths of its own.
      await page.selectOption('#holding-view', 'combined');
      await page.waitForSelector('.data-grid-combined');
      const combinedGrip = await (await page.$('.data-grid-combined .grid-head-cell:nth-child(1) .grid-grip')).boundingBox();
      await page.mouse.move(combinedGrip.x + 3, combinedGrip.y + 10);
      await page.mouse.down();
      await page.mouse.move(combinedGrip.x + 43, combinedGrip.y + 10, { steps: 3 });
      await page.mouse.up();
      assert.equal((await stored('tarnvelle-combined-holding-widths'))[0], 104);
      assert.equal((await stored('tarnvelle-holding-widths'))[0], 100);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('the combined view merges brokerages, has no actions and clears a broker sort', async () => {
    const holdings = [
      makeHolding(0, { code: 'AAPL', market: 'US', currency: 'USD', broker: 'Alpha', quantity: 0.5, current_price: 100, average_price: 90 }),
      makeHolding(1, { code: ' aapl ', market: 'us', currency: 'USD', broker: 'Beta', quantity: 0.25, current_price: 40, average_price: 30 }),
      makeHolding(2, { code: 'AAPL', market: 'US', currency: 'HKD', broker: 'Beta', fx_to_usd: 0.128 }),
    ];
    const { page, context, errors } = await signedIn(portfolioOf(holdings));
    try {
      await page.click('.data-grid-holdings [data-sort-key=broker]');
      await page.selectOption('#holding-view', 'combined');
      await page.waitForSelector('.data-grid-combined');
      assert.equal(await page.evaluate(() => localStorage.getItem('tarnvelle-holding-view-mode')), 'combined');
      assert.equal(await page.locator('.data-grid-combined .grid-row').count(), 2);
      assert.equal(await page.locator('.data-grid-combined .grid-action').count(), 0);
      const first = await page.$$eval('.data-grid-combined .grid-row:first-child .grid-cell', (cells) => cells.map((cell) => cell.textContent));
      assert.deepEqual([first[3], first[4], first[5], first[6]], ['AAPL', '$70.00', '0.75', '$80.00']);
      assert.equal(await page.textContent('.grid-footer-count'), '2 positions');
      await page.selectOption('#holding-view', 'separate');
      await page.waitForSelector('.data-grid-holdings');
      assert.equal(await page.textContent('.data-grid-holdings [data-sort-key=broker]'), 'Brokerage ↕', 'the broker sort is gone');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('the statistics toggle keeps the grid scroll offsets and the focus', async () => {
    const { page, context, errors } = await signedIn(portfolioOf(makeHoldings(300)), {}, { width: 1000, height: 900 });
    try {
      // The load's save and list refresh may still redraw; scroll until the offset holds.
      await until(async () => {
        await page.$eval('.grid-viewport', (viewport) => { viewport.scrollTop = 1700; viewport.scrollLeft = 120; });
        await page.waitForTimeout(50);
        return page.$eval('.grid-row', (row) => row.getAttribute('aria-rowindex') === '44');
      }, 'the repaint at the offset', 15_000);
      await page.focus('#stats-toggle');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.metric-grid', { state: 'detached' });
      assert.equal(await page.textContent('#stats-toggle'), 'Show Statistics');
      assert.equal(await page.getAttribute('#stats-toggle', 'aria-expanded'), 'false');
      assert.deepEqual(await page.$eval('.grid-viewport', (viewport) => [viewport.scrollTop, viewport.scrollLeft]), [1700, 120]);
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'stats-toggle');
      const visible = await page.$$eval('.grid-row', (rows) => rows.map((row) => row.children[4].textContent));
      assert.ok(visible.includes('T50'), 'the rows at the offset are painted');
      await page.screenshot({ path: join(screens, 'grid-statistics-hidden.png') });
      await page.keyboard.press('Space');
      await page.waitForSelector('.metric-grid');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'stats-toggle');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('10,000 holdings scroll with never more rows than fit plus 16', async () => {
    // Blank tickers get no quotes, so the load does not ask for ten thousand of them.
    const holdings = makeHoldings(10_000).map((row) => ({ ...row, code: '' }));
    const { page, context, errors } = await signedIn(portfolioOf(holdings), {}, { width: 1200, height: 800 });
    try {
      const height = await page.$eval('.grid-canvas', (canvas) => canvas.style.height);
      assert.equal(height, `${10_000 * 34}px`);
      const viewportHeight = await page.$eval('.grid-viewport', (viewport) => viewport.clientHeight);
      const limit = Math.ceil(viewportHeight / 34) + 16;
      for (const top of [0, 34 * 17 + 5, 50_000, 170_000, 339_000, 10_000 * 34]) {
        await page.$eval('.grid-viewport', (viewport, offset) => { viewport.scrollTop = offset; }, top);
        await page.waitForTimeout(30);
        const rows = await page.$$eval('.grid-row', (elements) => elements.map((row) => Number(row.getAttribute('aria-rowindex')) - 2));
        assert.ok(rows.length <= limit, `${rows.length} rows at ${top} (limit ${limit})`);
        const scrolled = await page.$eval('.grid-viewport', (viewport) => viewport.scrollTop);
        const firstVisible = Math.floor(scrolled / 34);
        assert.ok(rows.includes(firstVisible), `row ${firstVisible} is painted at ${scrolled}`);
      }
      await page.screenshot({ path: join(screens, 'grid-10000-bottom.png') });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a delete whose save fails puts the row back at its index and shows the failure', async () => {
    let failing = false;
    const { page, context, host, errors } = await signedIn(portfolioOf(makeHoldings(4), CASH), {
      saveFailure: () => (failing ? 'Tarnvelle API request failed (HTTP 500).' : null),
    });
    try {
      failing = true;
      await page.click('.grid-row[data-row-id=h1] .grid-action-delete');
      await page.click('.confirm .confirm-delete');
      await page.waitForSelector('.workspace-error');
      assert.equal(await page.textContent('.workspace-error-text'), 'Tarnvelle API request failed (HTTP 500).');
      assert.deepEqual(await page.$$eval('.data-grid-holdings .grid-row', (rows) => rows.map((row) => row.dataset.rowId)), ['h0', 'h1', 'h2', 'h3']);
      assert.deepEqual(host.called('save_portfolio').at(-1).args.payload.holdings.map((row) => row.id), ['h0', 'h2', 'h3']);
      await page.click('#workspace-error-dismiss');
      await page.waitForSelector('.workspace-error', { state: 'detached' });

      // A balance delete that succeeds; the summary moves to the broker's remaining row.
      failing = false;
      await page.click('[data-tab=balances]');
      await page.click('.grid-row[data-row-id=c1] .grid-action-delete');
      await page.click('.confirm .confirm-delete');
      await until(async () => (await page.locator('.data-grid-balances .grid-row').count()) === 2, 'the balance gone');
      const first = await page.$$eval('.data-grid-balances .grid-row:first-child .grid-cell', (cells) => cells.map((cell) => cell.textContent));
      assert.equal(first[0], ' alpha ', 'the broker name as stored');
      assert.notEqual(first[6], '', 'the remaining row shows the summary');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('script-injection payloads in every record text run nowhere and show literally', async () => {
    const payloads = [
      '<img src=x onerror="window.__executed=(window.__executed||0)+1">',
      '"><svg onload="window.__executed=(window.__executed||0)+1">',
      "<script>window.__executed=(window.__executed||0)+1</script>",
      "javascript:window.__executed=(window.__executed||0)+1",
      '&lt;b&gt;&amp;&quot;\u00a0',
    ];
    const holdings = payloads.map((text, index) =>
      makeHolding(index, { broker: text, market: text, sector: text, sub_sector: text, code: text, currency: 'USD' }));
    const cash = payloads.map((text, index) => ({ id: `c${index}`, broker: text, original_cash: 10, currency: 'USD', fx_to_usd: 1, note: text }));
    const session = { access_token: 'test-access', name: payloads[0], email: payloads[1], picture: payloads[3] };
    const { page, context, errors } = await signedIn(portfolioOf(holdings, cash), { session });
    try {
      for (const tab of ['holdings', 'balances']) {
        await page.click(`[data-tab=${tab}]`);
        await page.waitForSelector(`.data-grid-${tab} .grid-row`);
        const texts = await page.$$eval('.grid-cell, .allocation-label', (cells) => cells.map((cell) => cell.textContent));
        for (const text of payloads) assert.ok(texts.includes(text), `${tab} shows literally: ${text}`);
      }
      await page.click('#account-trigger');
      assert.equal(await page.textContent('.workspace-account-name'), payloads[0]);
      assert.equal(await page.textContent('.workspace-account-email'), payloads[1]);
      await page.screenshot({ path: join(screens, 'grid-injection.png') });
      assert.equal(await page.evaluate(() => window.__executed ?? 0), 0);
      assert.equal(await page.$$eval('img, script:not([src]), svg[onload]', (found) => found.length), 0);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
