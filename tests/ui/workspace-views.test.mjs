// The signed-in workspace in headless Chromium with a scripted host: the flag pickers'
// keyboard model, the trend panel's range buttons and its read-out under a moving pointer,
// and screenshots of every view in every language at the start and minimum window sizes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  SCREENS, ScriptedHost, closeSuite, openInterface, openSuite, until,
} from './harness.mjs';
import { LANGUAGES, series, transaction, weekdays, workspaceCommands } from './workspace-fixtures.mjs';

const POLICY = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'";
const DAY_MS = 86_400_000;
const isoDay = (time) => new Date(time).toISOString().slice(0, 10);

// About 400 weekdays up to yesterday, so every range has points whatever day the test runs.
const DATES = weekdays(isoDay(Date.now() - 560 * DAY_MS), 400).filter((date) => date < isoDay(Date.now()));
const ACCOUNT = series(DATES, 7, 0.03);
const SPX = series(DATES, 11, 0.01);
const HOSTILE = '<img src=x onerror="window.__executed=(window.__executed||0)+1">';
// A trade on a Saturday lands on the following Monday; two trades share one market day.
const saturday = DATES.map((date) => Date.parse(`${date}T00:00:00Z`)).find((time, i) =>
  i > 300 && new Date(time).getUTCDay() === 5) + DAY_MS;
const MARKET_DAY = isoDay(saturday + 2 * DAY_MS);
// The first trade is older than a year, so the calendar starts of the ranges hold.
const TRANSACTIONS = [
  transaction('t0', `${DATES[3]}T10:00:00`, { code: 'EARLY' }),
  transaction('t1', `${isoDay(saturday)}T11:00:00`, { code: HOSTILE }),
  transaction('t2', `${MARKET_DAY}T15:00:00`, { transaction_type: 'SELL', code: 'MSFT', quantity: 3, price: 410.25 }),
];

/** Answers a range computation with the part of the series from its start. */
function computeRange(args) {
  return { account: ACCOUNT.filter((point) => point.date >= args.from), spx: SPX.filter((point) => point.date >= args.from) };
}

function commands(extra = {}) {
  return workspaceCommands({ holdingCount: 3, transactions: TRANSACTIONS, performance: computeRange, ...extra });
}

async function openTab(page, name) {
  await page.locator('[role=tab], button').filter({ hasText: new RegExp(`^\\s*${name}\\s*$`) }).first().click();
}

const transactionsLabel = (code) => ({ 'zh-CN': '交易明细', 'zh-TW': '交易明細', 'ja-JP': '取引明細', 'ko-KR': '거래 내역' })[code] ?? 'Transactions';
const holdingsLabel = (code) => ({ 'zh-CN': '持仓', 'zh-TW': '持倉', 'ja-JP': '保有銘柄', 'ko-KR': '보유 종목' })[code] ?? 'Holdings';
const balancesLabel = (code) => ({ 'zh-CN': '余额', 'zh-TW': '餘額', 'ja-JP': '残高', 'ko-KR': '잔액' })[code] ?? 'Balances';

async function signedIn(browser, url, host, size = { width: 900, height: 570 }) {
  const opened = await openInterface(browser, url, host);
  await opened.page.setViewportSize(size);
  await opened.page.waitForSelector('#picker-language-trigger');
  await until(async () => (await opened.page.$$('[data-picker=language] [role=option]')).length === LANGUAGES.length,
    'the language catalogue');
  return opened;
}

const focusedCode = (page) => page.evaluate(() => document.activeElement?.dataset?.code ?? document.activeElement?.id);

describe('workspace views in a browser', () => {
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

  test('the pickers follow their keyboard model and re-render texts and amounts', async () => {
    const host = new ScriptedHost(commands());
    const { page, context, errors } = await signedIn(browser, server.url, host);
    try {
      const trigger = page.locator('#picker-language-trigger');
      assert.equal(await trigger.getAttribute('aria-label'), 'English (US), Language');
      assert.equal(await trigger.getAttribute('aria-haspopup'), 'listbox');
      await trigger.focus();
      await page.keyboard.press('ArrowDown');
      assert.equal(await trigger.getAttribute('aria-expanded'), 'true');
      assert.equal(await focusedCode(page), 'en-US', 'the selected option takes the focus');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusedCode(page), 'zh-CN', 'arrow down wraps from the last option to the first');
      await page.keyboard.press('ArrowUp');
      assert.equal(await focusedCode(page), 'en-EU', 'arrow up wraps from the first option to the last');
      await page.keyboard.press('Home');
      assert.equal(await focusedCode(page), 'zh-CN');
      await page.keyboard.press('End');
      assert.equal(await focusedCode(page), 'en-EU');
      await page.keyboard.press('Escape');
      assert.equal(await trigger.getAttribute('aria-expanded'), 'false');
      assert.equal(await focusedCode(page), 'picker-language-trigger', 'Escape returns the focus to the trigger');

      // Opening one picker closes the other; a press outside closes both.
      await page.click('#picker-reporting-currency-trigger');
      assert.ok(await page.isVisible('#picker-reporting-currency-list'));
      await page.click('#picker-language-trigger');
      assert.ok(!(await page.isVisible('#picker-reporting-currency-list')));
      assert.ok(await page.isVisible('#picker-language-list'));
      await page.mouse.click(450, 400);
      assert.ok(!(await page.isVisible('#picker-language-list')));

      // Choosing with the keyboard: every text follows, and the focus stays on the picker.
      await trigger.focus();
      await page.keyboard.press('Home');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await until(async () => (await page.textContent('body')).includes('取引明細'), 'the Japanese texts');
      assert.equal(await focusedCode(page), 'picker-language-trigger');
      assert.equal(await page.textContent('#picker-language-trigger'), '日本語');
      assert.equal(await page.evaluate(() => localStorage.getItem('tarnvelle-language')), 'ja-JP');
      assert.equal(await page.getAttribute('#picker-language-trigger', 'aria-label'), '日本語, 言語');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja-JP');

      // Choosing a currency by pointer re-renders the amounts in it.
      await page.click('#picker-reporting-currency-trigger');
      await page.click('#picker-reporting-currency-list [data-code="EUR"]');
      await until(async () => (await page.textContent('body')).includes('€'), 'amounts in euros');
      assert.equal(await page.evaluate(() => localStorage.getItem('tarnvelle-reporting-currency')), 'EUR');
      assert.equal(await focusedCode(page), 'picker-reporting-currency-trigger');
      assert.equal(await page.locator('.flag-picker-trigger .flag-icon').first().getAttribute('data-flag'), 'EU');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('range buttons switch the range and the read-out snaps to points and markers', async () => {
    let release;
    const held = [];
    const host = new ScriptedHost(commands({
      performance: (args) => (release ? new Promise((resolve) => held.push(() => resolve(computeRange(args)))) : computeRange(args)),
    }));
    const { page, context, errors } = await signedIn(browser, server.url, host, { width: 1000, height: 700 });
    try {
      await openTab(page, 'Transactions');
      await page.waitForSelector('.trend-panel svg.trend-chart');
      assert.equal(await page.getAttribute('.trend-range[data-range="1m"]', 'aria-pressed'), 'true');

      // A range whose computation is still running: the button is pressed at once.
      release = true;
      await page.click('.trend-range[data-range="1y"]');
      assert.equal(await page.getAttribute('.trend-range[data-range="1y"]', 'aria-pressed'), 'true');
      await until(() => held.length === 1, 'the range computation');
      const call = host.called('calculate_performance_history').at(-1);
      assert.ok(call.args.from > isoDay(Date.now() - 367 * DAY_MS) && call.args.from <= isoDay(Date.now() - 364 * DAY_MS),
        `a year back: ${call.args.from}`);
      held.shift()();
      await page.waitForSelector('.trend-panel svg.trend-chart');
      release = false;

      const chart = await page.evaluate(() => {
        const svg = document.querySelector('svg.trend-chart');
        const box = svg.getBoundingClientRect();
        return { left: box.left, top: box.top, width: Number(svg.getAttribute('width')) };
      });
      const markerX = Number(await page.getAttribute(`.trend-marker[data-day="${MARKET_DAY}"]`, 'cx'));
      assert.ok(Number.isFinite(markerX), 'the Saturday trade is marked on the next market day');
      assert.equal(await page.locator('.trend-marker').count(), 1, 'two trades on one market day make one marker; the old one is before the range');
      assert.match(await page.textContent(`.trend-marker[data-day="${MARKET_DAY}"] title`), / · 2 transactions$/);

      // Sweep the pointer across the plot: the crosshair always sits on a point's day or the
      // marker, on the bottom edge when snapped.
      const shown = [];
      for (let x = 53; x < chart.width - 13; x += 9) {
        await page.mouse.move(chart.left + x, chart.top + 90);
        shown.push(await page.evaluate(() => ({
          x: Number(document.querySelector('.trend-crosshair-x').getAttribute('x1')),
          y: Number(document.querySelector('.trend-crosshair-dot').getAttribute('cy')),
          visible: document.querySelector('.trend-crosshair').getAttribute('visibility'),
          date: document.querySelector('.trend-readout-date')?.textContent,
          hidden: document.querySelector('.trend-readout').hidden,
        })));
      }
      assert.ok(shown.every((step) => step.visible === 'visible' && !step.hidden), 'read-out shown over the plot');
      const snapped = shown.filter((step) => step.y === 196);
      assert.ok(snapped.length >= 2 && snapped.every((step) => Math.abs(step.x - markerX) < 0.11), 'snaps to the marker');
      const dates = new Set(shown.map((step) => step.date));
      assert.ok(dates.size > 20, 'the read-out follows the pointer through the points');

      await page.mouse.move(chart.left + markerX + 10, chart.top + 120);
      const rows = await page.$$eval('.trend-readout > div', (items) => items.map((item) => [item.className, item.textContent]));
      assert.equal(rows[0][0], 'trend-readout-date');
      assert.match(rows[1][1], /^My Account: [+-]?\d+\.\d\d%$/);
      assert.match(rows[2][1], /^SPX: [+-]?\d+\.\d\d%$/);
      assert.deepEqual(rows.slice(3).map(([kind]) => kind), ['trend-readout-buy', 'trend-readout-sell']);
      assert.equal(rows[3][1], `Buy ${HOSTILE} · 10 @ $187.50`, 'a ticker that looks like markup is shown as text');
      assert.equal(rows[4][1], 'Sell MSFT · 3 @ $410.25');
      await page.screenshot({ path: join(screens, 'trend-readout-marker-1000x700.png') });

      // Outside the plot the crosshair and read-out hide.
      await page.mouse.move(chart.left + 20, chart.top + 90);
      assert.equal(await page.getAttribute('.trend-crosshair', 'visibility'), 'hidden');
      assert.ok(await page.$eval('.trend-readout', (box) => box.hidden));

      // Keyboard users step the crosshair point by point.
      await page.focus('.trend-chart-box');
      await page.keyboard.press('Home');
      const first = await page.textContent('.trend-readout-date');
      await page.keyboard.press('ArrowRight');
      const second = await page.textContent('.trend-readout-date');
      await page.keyboard.press('End');
      const last = await page.textContent('.trend-readout-date');
      assert.ok(first && second && last && first !== second && second !== last, `${first} / ${second} / ${last}`);

      // Width moves of 2 or less keep the drawn chart; 3 or more redraw it.
      await page.evaluate(() => { document.querySelector('svg.trend-chart').__kept = true; });
      await page.setViewportSize({ width: 1002, height: 700 });
      await page.waitForTimeout(150);
      assert.ok(await page.evaluate(() => document.querySelector('svg.trend-chart').__kept === true), '2 px: no redraw');
      await page.setViewportSize({ width: 1005, height: 700 });
      await until(() => page.evaluate(() => document.querySelector('svg.trend-chart').__kept !== true), 'a redraw at 3 px more');
      // Never narrower than 640 units, even in a window narrower than the window allows.
      await page.setViewportSize({ width: 560, height: 480 });
      await until(async () => Number(await page.getAttribute('svg.trend-chart', 'width')) === 640, 'the narrowest chart');

      assert.equal(await page.evaluate(() => window.__executed ?? 0), 0, 'no script from a transaction text ran');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('screenshots of every view in every language at the start and minimum sizes', async () => {
    const host = new ScriptedHost(commands());
    const { page, context, errors } = await signedIn(browser, server.url, host);
    const cut = [];
    // Every control of the top bar lies inside the window and clear of its neighbours.
    const checkTopBar = async (name) => {
      const problems = await page.evaluate(() => {
        const boxes = [...document.querySelectorAll('header button, header select, [role=tab]')]
          .filter((element) => element.offsetParent !== null)
          .map((element) => ({ name: element.id || element.textContent.trim(), box: element.getBoundingClientRect() }));
        const found = [];
        for (const { name, box } of boxes) {
          if (box.left < 0 || box.right > window.innerWidth + 0.5) found.push(`${name} cut`);
        }
        for (let i = 0; i < boxes.length; i += 1) {
          for (let j = i + 1; j < boxes.length; j += 1) {
            const a = boxes[i].box;
            const b = boxes[j].box;
            if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) {
              found.push(`${boxes[i].name} overlaps ${boxes[j].name}`);
            }
          }
        }
        return found;
      });
      for (const problem of problems) cut.push(`${name}: ${problem}`);
    };
    try {
      for (const size of [{ width: 900, height: 570 }, { width: 720, height: 480 }]) {
        await page.setViewportSize(size);
        for (const { code } of LANGUAGES) {
          await page.click('#picker-language-trigger');
          await page.click(`#picker-language-list [data-code="${code}"]`);
          await until(async () => (await page.evaluate(() => document.documentElement.lang)).length > 0, 'the render');
          const tag = `${code}-${size.width}x${size.height}`;
          for (const [tab, label] of [['holdings', holdingsLabel(code)], ['balances', balancesLabel(code)], ['transactions', transactionsLabel(code)]]) {
            await openTab(page, label);
            await page.waitForTimeout(60);
            await checkTopBar(`${tab} ${tag}`);
            await page.screenshot({ path: join(screens, `${tab}-${tag}.png`) });
          }
          for (const picker of ['reporting-currency', 'language']) {
            await page.click(`#picker-${picker}-trigger`);
            await page.screenshot({ path: join(screens, `picker-${picker}-${tag}.png`) });
            await page.keyboard.press('Escape');
          }
          const add = page.locator('button').filter({ hasText: /＋/ }).first();
          if (await add.count()) {
            await add.click();
            await page.waitForTimeout(80);
            await page.screenshot({ path: join(screens, `editor-${tag}.png`) });
            await page.keyboard.press('Escape');
          }
        }
      }
      await page.click('#picker-language-trigger');
      await page.click('#picker-language-list [data-code="en-US"]');
      assert.deepEqual(cut, []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
    for (const size of [{ width: 900, height: 570 }, { width: 720, height: 480 }]) {
      const login = await openInterface(browser, server.url, new ScriptedHost({ load_session: () => null }));
      try {
        await login.page.setViewportSize(size);
        await login.page.waitForSelector('#login-email');
        await login.page.screenshot({ path: join(screens, `login-${size.width}x${size.height}.png`) });
      } finally {
        await login.context.close();
      }
    }
  });
});
