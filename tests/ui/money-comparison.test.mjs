// The money comparison in headless Chromium with a scripted host: the card beside or under
// the trend panel follows the range and the reporting currency, and the chart's money lines
// read out amounts under the pointer. Screenshots go with the others.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { SCREENS, ScriptedHost, closeSuite, openInterface, openSuite, until } from './harness.mjs';
import { LANGUAGES, series, transaction, weekdays, workspaceCommands } from './workspace-fixtures.mjs';

const POLICY = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'";
const DAY_MS = 86_400_000;
const isoDay = (time) => new Date(time).toISOString().slice(0, 10);
const DATES = weekdays(isoDay(Date.now() - 560 * DAY_MS), 400).filter((date) => date < isoDay(Date.now()));
const ACCOUNT = series(DATES, 7, 0.03);
const SPX = series(DATES, 11, 0.01);

/** A twin that grows a little faster than the account; deposits every 60 market days. */
function comparison(args) {
  const dates = DATES.filter((date) => date >= args.from);
  let invested = 0;
  const points = dates.map((date, i) => {
    if (i % 60 === 0) invested += 2000;
    return {
      date,
      account_value: Math.round(invested * (1 + i * 0.0004) * 100) / 100,
      twin_value: Math.round(invested * (1 + i * 0.0006) * 100) / 100,
      net_invested: invested,
    };
  });
  const last = points.at(-1);
  return {
    flows: points.filter((_, i) => i % 60 === 0).map((point) => ({ date: point.date, amount: 2000 })),
    account_value: last.account_value,
    twin_value: last.twin_value,
    money_gap: last.account_value - last.twin_value,
    pme: 0.97,
    account_mwr: 0.0612,
    twin_mwr: 0.0875,
    direct_alpha: -0.0263,
    annualised: args.from < isoDay(Date.now() - 365 * DAY_MS),
    days: points.length,
    adjusted_days: [],
    series: points,
  };
}

function commands(extra = {}) {
  return {
    ...workspaceCommands({
      holdingCount: 3,
      transactions: [transaction('t0', `${DATES[3]}T10:00:00`), transaction('t1', `${DATES.at(-20)}T11:00:00`)],
      performance: (args) => ({ account: ACCOUNT.filter((p) => p.date >= args.from), spx: SPX.filter((p) => p.date >= args.from) }),
    }),
    calculate_money_comparison: comparison,
    ...extra,
  };
}

async function transactionsTab(browser, url, host, size) {
  const opened = await openInterface(browser, url, host);
  await opened.page.setViewportSize(size);
  await opened.page.waitForSelector('#picker-language-trigger');
  await until(async () => (await opened.page.$$('[data-picker=language] [role=option]')).length === LANGUAGES.length, 'the language catalogue');
  await opened.page.locator('button, [role=tab]').filter({ hasText: /^\s*Transactions\s*$/ }).first().click();
  await opened.page.waitForSelector('.money-card[data-state="ready"]');
  return opened;
}

const cardText = (page, selector) => page.textContent(`.money-card ${selector}`);

describe('the money comparison in a browser', () => {
  let suite;
  let server;
  let browser;

  before(async () => {
    suite = await openSuite(POLICY);
    [server] = suite.servers;
    ({ browser } = suite);
  });

  after(() => closeSuite(suite));

  test('the card follows the range and the currency, and the chart draws the money lines', async () => {
    const host = new ScriptedHost(commands());
    const { page, context, errors } = await transactionsTab(browser, server.url, host, { width: 1400, height: 820 });
    try {
      const first = host.called('calculate_money_comparison').at(-1);
      const percent = host.called('calculate_performance_history').at(-1);
      assert.deepEqual(first.args, percent.args, 'the same arguments as the percentage series');
      assert.match(await cardText(page, '.money-card-sentence'), /^You have \$[\d,.]+ less than if every deposit had gone into the S&P 500\.$/);
      assert.equal(await cardText(page, 'tr[data-row="mwr"] th'), 'Money-weighted return (for the period)');
      assert.equal(await cardText(page, 'tr[data-row="pme"] td'), '0.97');
      assert.equal(await cardText(page, 'tr[data-row="alpha"] td'), '-2.63%');
      // The time-weighted figures are the legend's.
      const legend = await page.$$eval('.trend-legend strong', (items) => items.map((item) => item.textContent));
      const twr = await page.$$eval('.money-card tr[data-row="twr"] td', (items) => items.map((item) => item.textContent));
      assert.deepEqual(twr, legend);
      const beside = await page.evaluate(() => {
        const panel = document.querySelector('.trend-panel').getBoundingClientRect();
        const card = document.querySelector('.money-card').getBoundingClientRect();
        return { sameTop: Math.abs(panel.top - card.top) < 1, right: card.left >= panel.right, height: card.height, fits: card.right <= window.innerWidth };
      });
      assert.ok(beside.sameTop && beside.right && beside.fits && beside.height <= 293, JSON.stringify(beside));
      await page.screenshot({ path: join(SCREENS, 'money-card-1400x820.png') });
      const overflowing = await page.$eval('.money-card', (card) => card.scrollHeight > card.clientHeight + 1);
      assert.equal(overflowing, false, 'the card shows everything without scrolling');

      // Another range: asked again with that range's start; the wording follows "per year".
      await page.click('.trend-range[data-range="all"]');
      await until(async () => (await cardText(page, 'tr[data-row="mwr"] th')) === 'Money-weighted return (per year)', 'the whole range');
      assert.equal(host.called('calculate_money_comparison').at(-1).args.from, host.called('calculate_performance_history').at(-1).args.from);

      // Euros: every amount converted (1 EUR = 1.25 USD in the catalogue).
      const usd = await cardText(page, 'tr[data-row="value"] td');
      await page.click('#picker-reporting-currency-trigger');
      await page.click('#picker-reporting-currency-list [data-code="EUR"]');
      await until(async () => (await cardText(page, 'tr[data-row="value"] td')).includes('€'), 'amounts in euros');
      const eur = await cardText(page, 'tr[data-row="value"] td');
      const amount = (shown) => Number(shown.replace(/[^\d.]/g, ''));
      assert.ok(Math.abs(amount(eur) * 1.25 - amount(usd)) < 0.02, `${usd} → ${eur}`);

      // The money lines in place of the percent lines, with amounts under the pointer.
      await page.click('.trend-scale[data-scale="money"]');
      await page.waitForSelector('.trend-line-invested');
      assert.equal(await page.getAttribute('.trend-scale[data-scale="money"]', 'aria-pressed'), 'true');
      assert.match(await page.textContent('.trend-axis-label'), /€/);
      const chart = await page.$eval('svg.trend-chart', (svg) => {
        const box = svg.getBoundingClientRect();
        return { left: box.left, top: box.top, width: Number(svg.getAttribute('width')) };
      });
      await page.mouse.move(chart.left + chart.width * 0.6, chart.top + 80);
      const rows = await page.$$eval('.trend-readout > div', (items) => items.map((item) => item.textContent));
      assert.match(rows[1], /^My Account: €[\d,.]+$/);
      assert.match(rows[2], /^S&P 500 with your money: €[\d,.]+$/);
      assert.match(rows[3], /^Net money put in: €[\d,.]+$/);
      await page.screenshot({ path: join(SCREENS, 'money-chart-1400x820.png') });

      // A narrow window puts the card under the panel.
      await page.setViewportSize({ width: 1000, height: 760 });
      await until(async () => page.evaluate(() =>
        document.querySelector('.money-card').getBoundingClientRect().top >= document.querySelector('.trend-panel').getBoundingClientRect().bottom), 'the card under the panel');
      await page.click('.trend-scale[data-scale="percent"]');
      await page.waitForSelector('.trend-line-index');
      await page.screenshot({ path: join(SCREENS, 'money-card-1000x760.png') });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a failed comparison and a twin below zero say so, in the chosen language', async () => {
    let fail = true;
    const host = new ScriptedHost(commands({
      calculate_money_comparison: (args) => {
        if (fail) throw 'Snapshots refused.';
        return { ...comparison(args), twin_value: -1250, money_gap: 9000, pme: null, twin_mwr: null, direct_alpha: null };
      },
    }));
    const opened = await openInterface(browser, server.url, host);
    const { page, context, errors } = opened;
    try {
      await page.setViewportSize({ width: 1400, height: 820 });
      await page.waitForSelector('#picker-language-trigger');
      await page.locator('button, [role=tab]').filter({ hasText: /^\s*Transactions\s*$/ }).first().click();
      await page.waitForSelector('.money-card[data-state="failed"]');
      assert.equal(await cardText(page, '.money-card-failure'), 'Snapshots refused.');
      fail = false;
      await until(async () => (await page.$$('[data-picker=language] [role=option]')).length === LANGUAGES.length, 'the language catalogue');
      await page.click('#picker-language-trigger');
      await page.click('#picker-language-list [data-code="ja-JP"]');
      await page.click('.trend-range[data-range="1y"]');
      await page.waitForSelector('.money-card[data-state="ready"]');
      assert.match(await cardText(page, '.money-card-sentence'), /多くなっています。$/);
      assert.match(await cardText(page, '.money-card-note'), /インデックスファンド/);
      assert.match(await cardText(page, 'tr[data-row="value"] td:last-child'), /^-\$1,250\.00$/);
      assert.equal(await cardText(page, 'tr[data-row="pme"] td'), '—');
      const body = await page.textContent('.money-card');
      assert.doesNotMatch(body, /NaN|Infinity|undefined|null/);
      await page.screenshot({ path: join(SCREENS, 'money-card-negative-twin-ja-JP-1400x820.png') });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
