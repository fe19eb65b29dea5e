// The Transactions tab in headless Chromium: long cell texts are cut at 280 px with an
// ellipsis instead of widening their column, and the editor's trade time reads and writes the
// way the interface's language does, whatever the system's locale.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { SCREENS, ScriptedHost, closeSuite, openInterface, openSuite, until } from './harness.mjs';
import { LANGUAGES, transaction, workspaceCommands } from './workspace-fixtures.mjs';

const POLICY = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'";
const LONG_REASON = 'Rebalanced after the quarterly review because the position had grown far beyond its target weight '.repeat(3);
const LONG_BROKER = 'Interactive Discount Brokerage International Holdings Limited (Hong Kong Branch Office)';

async function signedIn(browser, url, host, language = 'en-US') {
  const opened = await openInterface(browser, url, host);
  const { page } = opened;
  await page.setViewportSize({ width: 1400, height: 800 });
  await page.waitForSelector('#picker-language-trigger');
  await until(async () => (await page.$$('[data-picker=language] [role=option]')).length === LANGUAGES.length,
    'the language catalogue');
  if (language !== 'en-US') {
    await page.click('#picker-language-trigger');
    await page.click(`#picker-language-list [data-code="${language}"]`);
    await until(async () => (await page.evaluate(() => document.documentElement.lang)) === language, 'the language');
  }
  await page.click('[role=tab][data-tab="transactions"]');
  await page.waitForSelector('.transaction-table');
  return opened;
}

describe('the Transactions tab in a browser', () => {
  let suite;
  let server;
  let browser;

  before(async () => {
    suite = await openSuite(POLICY);
    [server] = suite.servers;
    ({ browser } = suite);
  });

  after(() => closeSuite(suite));

  test('a long reason and broker are cut at 280 px with an ellipsis; short columns keep their width', async () => {
    const transactions = [
      transaction('t0', '2024-03-05T10:00:00', { reason: LONG_REASON, broker: LONG_BROKER }),
      transaction('t1', '2024-03-06T10:00:00', { reason: 'Earnings', transaction_type: 'SELL' }),
    ];
    const host = new ScriptedHost(workspaceCommands({ transactions }));
    const { page, context, errors } = await signedIn(browser, server.url, host);
    try {
      const measured = await page.evaluate(() => {
        const row = document.querySelector('.transaction-table tbody tr');
        return [...row.querySelectorAll('td')].map((cell) => {
          const inner = cell.firstElementChild;
          return {
            cell: cell.getBoundingClientRect().width,
            inner: inner.getBoundingClientRect().width,
            cut: inner.scrollWidth > inner.clientWidth,
            ellipsis: getComputedStyle(inner).textOverflow,
          };
        });
      });
      const [broker, , , , , , , , reason] = measured;
      // The last column takes the table's spare width; every other cell stays within 280 px.
      for (const [index, cell] of measured.slice(0, -1).entries()) {
        assert.ok(cell.cell <= 280.5, `cell ${index} is ${cell.cell} px wide`);
      }
      for (const [name, cell] of [['broker', broker], ['reason', reason]]) {
        assert.ok(cell.inner <= 258.5, `the ${name} text is ${cell.inner} px wide`);
        assert.ok(cell.cut, `the ${name} text is cut`);
        assert.equal(cell.ellipsis, 'ellipsis');
      }
      assert.equal(await page.getAttribute('.transaction-table tbody tr td:last-child', 'title'), LONG_REASON);
      await page.screenshot({ path: join(SCREENS, 'transactions-long-texts-1400x800.png') });
      await page.setViewportSize({ width: 900, height: 570 });
      await page.waitForTimeout(60);
      const narrow = await page.evaluate(() =>
        [...document.querySelector('.transaction-table tbody tr').querySelectorAll('td')].map((cell) => [
          cell.getBoundingClientRect().width, cell.firstElementChild.getBoundingClientRect().width,
        ]));
      assert.ok(narrow.slice(0, -1).every(([cell]) => cell <= 280.5), `cells at 900 px: ${narrow.join(' | ')}`);
      assert.ok(narrow.every(([, inner]) => inner <= 258.5), `texts at 900 px: ${narrow.join(' | ')}`);
      // At this size the statistics fill the view; the list is below them.
      await page.locator('.transaction-table').scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(SCREENS, 'transactions-long-texts-900x570.png') });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('the list scrolls with the keyboard once it has the focus', async () => {
    const transactions = Array.from({ length: 60 }, (_, i) => transaction(`t${i}`, '2024-03-05T10:00:00'));
    const host = new ScriptedHost(workspaceCommands({ transactions }));
    const { page, context } = await signedIn(browser, server.url, host);
    try {
      await page.setViewportSize({ width: 1400, height: 700 });
      await page.focus('.transaction-list');
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Transactions');
      await page.keyboard.press('PageDown');
      await until(async () => (await page.evaluate(() => document.querySelector('.transaction-list').scrollTop)) > 0,
        'the list to scroll');
    } finally {
      await context.close();
    }
  });

  test('a Korean editor shows the trade time as Korean writes it and sends what is typed that way', async () => {
    const host = new ScriptedHost({
      ...workspaceCommands(),
      create_transaction: ({ payload }) => ({ ...payload, id: 'new' }),
    });
    const { page, context, errors } = await signedIn(browser, server.url, host, 'ko-KR');
    try {
      await page.click('#transaction-add');
      await page.waitForSelector('.dialog');
      const field = '.dialog [name="traded_at"]';
      const shown = await page.inputValue(field);
      const expected = await page.evaluate(() => {
        const now = new Date();
        return new Intl.DateTimeFormat('ko-KR', {
          year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', numberingSystem: 'latn',
        }).format(new Date(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(), now.getMinutes()));
      });
      assert.ok([expected].includes(shown) || shown === expected, `shown ${shown}`);
      assert.match(shown, /^\d{4}\. \d{2}\. \d{2}\. /u, `the Korean order, not the system's: ${shown}`);
      await page.screenshot({ path: join(SCREENS, 'transaction-editor-ko-KR.png') });

      await page.fill('.dialog [name="code"]', 'aapl');
      await page.fill('.dialog [name="quantity"]', '1');
      await page.fill('.dialog [name="price"]', '2');
      // Keyboard entry in the Korean form: the afternoon of Friday 2025-03-07.
      await page.fill(field, '');
      await page.keyboard.type('2025. 3. 7. 오후 3:30');
      await page.click('.dialog-save');
      await until(() => host.called('create_transaction').length === 1, 'the transaction to be sent');
      assert.match(host.called('create_transaction')[0].args.payload.traded_at, /^2025-03-07T15:30:00[+-]\d{2}:\d{2}$/);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
