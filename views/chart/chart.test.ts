import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { PerformancePoint, TransactionRecord } from '../../client/records';
import { groupTransactionsByMarketDay, transactionDay } from './markers';
import { readingAt, readingUnderPointer, steppedTime, trendModel } from './model';
import { nearestMarkerWithin, nearestTrendPoint } from './nearest';
import { readoutRows, type ReadoutTexts } from './readout';
import { chartWidthFor, gridTicks, linePath, oneDecimalText, snapDistance, trendChartLayout, trendScales } from './scales';
import { alignedTrendSeries, dayTime, timedSeries, type TimedPoint } from './series';

const DAY_MS = 86_400_000;

function daily(from: string, to: string, value: (i: number) => number = () => 1): PerformancePoint[] {
  const points: PerformancePoint[] = [];
  for (let time = dayTime(from), i = 0; time <= dayTime(to); time += DAY_MS, i += 1) {
    points.push({ date: new Date(time).toISOString().slice(0, 10), value_percent: value(i) });
  }
  return points;
}

const timed = (...entries: [string, number][]): TimedPoint[] =>
  timedSeries(entries.map(([date, value_percent]) => ({ date, value_percent })));

function transaction(traded_at: string, extra: Partial<TransactionRecord> = {}): TransactionRecord {
  return {
    id: traded_at,
    broker: 'Alpha',
    market: 'US',
    code: 'AAPL',
    transaction_type: 'BUY',
    quantity: 10,
    price: 150,
    commission: 0,
    currency: 'USD',
    sector: '',
    sub_sector: '',
    traded_at,
    reason: '',
    ...extra,
  };
}

describe('dayTime and timedSeries', () => {
  it.each([
    ['2024-02-29', Date.UTC(2024, 1, 29)],
    ['2023-02-29', Number.NaN],
    ['2024-13-01', Number.NaN],
    ['2024-1-01', Number.NaN],
    ['0024-01-01', new Date(0).setUTCFullYear(24, 0, 1)],
    ['2000-02-29', Date.UTC(2000, 1, 29)],
    ['1900-02-29', Number.NaN],
    ['2024-04-31', Number.NaN],
    ['2024-00-10', Number.NaN],
    ['', Number.NaN],
  ])('%s', (date, expected) => {
    expect(dayTime(date)).toBe(expected);
  });

  it('gives the calendar\'s midnight UTC for every valid date of years 0 to 9999', () => {
    const dates = fc.date({ min: new Date('0000-01-01T00:00:00Z'), max: new Date('9999-12-31T00:00:00Z'), noInvalidDate: true });
    fc.assert(
      fc.property(dates, (date) => {
        const midnight = new Date(date.getTime() - (((date.getTime() % DAY_MS) + DAY_MS) % DAY_MS));
        expect(dayTime(midnight.toISOString().slice(0, 10))).toBe(midnight.getTime());
      }),
      { numRuns: 2000 },
    );
  });

  it('leaves out points whose date or value cannot be placed', () => {
    const points = timedSeries([
      { date: '2024-01-02', value_percent: 1 },
      { date: 'garbage', value_percent: 2 },
      { date: '2024-01-03', value_percent: Number.NaN },
    ]);
    expect(points.map((point) => point.date)).toEqual(['2024-01-02']);
  });
});

describe('alignedTrendSeries', () => {
  const dates = (points: readonly TimedPoint[]): string[] => [points[0]?.date ?? '', points.at(-1)?.date ?? ''];
  it.each([
    ['cut to the shared span', ['2024-01-10', '2024-03-01'], ['2024-01-01', '2024-02-20'], ['2024-01-10', '2024-02-20'], ['2024-01-10', '2024-02-20']],
    ['no overlap keeps both whole', ['2024-01-01', '2024-01-10'], ['2024-02-01', '2024-02-10'], ['2024-01-01', '2024-01-10'], ['2024-02-01', '2024-02-10']],
    ['touching on one day keeps that day', ['2024-01-01', '2024-01-10'], ['2024-01-10', '2024-01-20'], ['2024-01-10', '2024-01-10'], ['2024-01-10', '2024-01-10']],
  ])('%s', (_name, accountSpan, spxSpan, expectedAccount, expectedSpx) => {
    const aligned = alignedTrendSeries(
      timedSeries(daily(accountSpan[0]!, accountSpan[1]!)),
      timedSeries(daily(spxSpan[0]!, spxSpan[1]!)),
    );
    expect(dates(aligned.account)).toEqual(expectedAccount);
    expect(dates(aligned.spx)).toEqual(expectedSpx);
  });

  it('uses an empty series and its partner unchanged', () => {
    const spx = timed(['2024-01-01', 1], ['2024-01-02', 2]);
    expect(alignedTrendSeries([], spx)).toEqual({ account: [], spx });
  });
});

describe('scales and ticks', () => {
  const layout = trendChartLayout(700);

  it.each([
    ['values between 0 and 10', [0, 10], -1.2, 11.2, ['11.2%', '8.1%', '5.0%', '1.9%', '-1.2%']],
    ['all values zero', [0, 0], -1, 1, ['1.0%', '0.5%', '0.0%', '-0.5%', '-1.0%']],
    ['all values negative keep zero on the scale', [-20, -10], -22.4, 2.4, ['2.4%', '-3.8%', '-10.0%', '-16.2%', '-22.4%']],
  ])('%s', (_name, values, minY, maxY, labels) => {
    const scales = trendScales(layout, [timed(['2024-01-01', values[0]!], ['2024-01-02', values[1]!])]);
    expect(scales.minY).toBeCloseTo(minY, 10);
    expect(scales.maxY).toBeCloseTo(maxY, 10);
    expect(gridTicks(scales).map((tick) => tick.label)).toEqual(labels);
    expect(scales.y(scales.maxY)).toBe(8);
    expect(scales.y(scales.minY)).toBe(196);
  });

  it('maps the time span onto the plot and back', () => {
    const scales = trendScales(layout, [timed(['2024-01-01', 1], ['2024-01-11', 2])]);
    expect(scales.x(dayTime('2024-01-01'))).toBe(52);
    expect(scales.x(dayTime('2024-01-11'))).toBe(688);
    expect(scales.timeAt(370)).toBe(dayTime('2024-01-06'));
    expect(snapDistance(layout, scales)).toBeCloseTo((10 * DAY_MS * 16) / 636, 6);
  });

  it('puts a single point at the left edge without dividing by zero', () => {
    const scales = trendScales(layout, [timed(['2024-01-01', 5])]);
    expect(scales.x(dayTime('2024-01-01'))).toBe(52);
  });

  it.each([
    [1000, 968],
    [500, 640],
    [672.4, 640],
    [700.6, 669],
  ])('panel %d wide gives a chart %d wide', (panel, width) => {
    expect(chartWidthFor(panel)).toBe(width);
  });

  it('draws a line through two or more points with one-decimal coordinates, none for one point', () => {
    const scales = trendScales(layout, [timed(['2024-01-01', 0], ['2024-01-04', 3])]);
    expect(linePath(timed(['2024-01-01', 0], ['2024-01-04', 3]), scales)).toBe('M52 158.4L688 45.6');
    expect(linePath(timed(['2024-01-01', 0]), scales)).toBe('');
  });

  it('writes a coordinate to one decimal exactly as the number\'s own text would read', () => {
    const reference = (value: number): string => String(Math.round(value * 10) / 10);
    for (const value of [0, -0, -0.04, -0.05, -0.06, 0.05, 0.95, -1.25, 196, 45.55, 1e14 + 0.3, 1e15, -1e16, 1e22, Number.NaN, Infinity]) {
      expect(oneDecimalText(value), String(value)).toBe(reference(value));
    }
    fc.assert(fc.property(fc.double(), (value) => oneDecimalText(value) === reference(value)), { numRuns: 5000 });
    fc.assert(fc.property(fc.double({ min: -5000, max: 5000 }), (value) => oneDecimalText(value) === reference(value)), { numRuns: 5000 });
  });
});

describe('nearestTrendPoint', () => {
  const points = [10, 20, 30, 40].map((time) => ({ time }));
  it.each([
    ['before all', 0, 10],
    ['after all', 99, 40],
    ['exact', 30, 30],
    ['nearer the successor', 26, 30],
    ['nearer the predecessor', 24, 20],
    ['tie goes to the predecessor', 25, 20],
  ])('%s', (_name, time, expected) => {
    expect(nearestTrendPoint(points, time)?.time).toBe(expected);
  });

  it('finds nothing in an empty series and the only point of a single one', () => {
    expect(nearestTrendPoint([], 5)).toBeUndefined();
    expect(nearestTrendPoint([{ time: 7 }], 500)?.time).toBe(7);
  });
});

describe('nearestMarkerWithin', () => {
  const marker = (day: string, time: number) => ({ day, time, transactions: [] });
  const markers = [marker('b', 100), marker('a', 80), marker('c', 120)];
  it.each([
    ['within reach', 95, 10, 'b'],
    ['farther than the distance', 50, 10, undefined],
    ['exactly at the distance', 70, 10, 'a'],
    ['tie goes to the earlier-listed', 90, 10, 'b'],
    ['tie the other way round still the earlier-listed', 110, 10, 'b'],
  ])('%s', (_name, time, distance, expected) => {
    expect(nearestMarkerWithin(markers, time, distance)?.day).toBe(expected);
  });
});

describe('transactionDay and groupTransactionsByMarketDay', () => {
  it.each([
    ['local noon', '2024-03-05T12:00:00', '2024-03-05'],
    // The list shows a date without a time as stored; the chart reads it as the list does.
    ['date only: not a trade time', '2024-03-05', null],
    ['words Date would accept', 'March 5, 2024 10:00', null],
    ['with an offset', '2024-03-05T23:30:00+00:00', (() => {
      const date = new Date('2024-03-05T23:30:00Z');
      return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
    })()],
    ['not a time', 'yesterday', null],
    ['empty', '', null],
  ])('%s', (_name, text, expected) => {
    expect(transactionDay(text)).toBe(expected);
  });

  const market = ['2024-03-01', '2024-03-04', '2024-03-05', '2024-03-06'];
  it.each([
    ['a Saturday trade lands on the next index date', ['2024-03-02T10:00:00'], [['2024-03-04', 1]]],
    ['after the last index date: no marker', ['2024-03-07T10:00:00'], []],
    ['before the range start: no marker', ['2024-02-28T10:00:00'], []],
    ['unparsable time: no marker', ['soon'], []],
    ['two trades on one market day: one group of two', ['2024-03-05T09:00:00', '2024-03-05T15:00:00'], [['2024-03-05', 2]]],
    [
      'groups keep the order of their first transaction',
      ['2024-03-06T09:00:00', '2024-03-01T09:00:00', '2024-03-06T10:00:00'],
      [['2024-03-06', 2], ['2024-03-01', 1]],
    ],
  ])('%s', (_name, times, expected) => {
    const groups = groupTransactionsByMarketDay(times.map((time) => transaction(time)), market, '2024-03-01');
    expect(groups.map((group) => [group.day, group.transactions.length])).toEqual(expected);
    for (const group of groups) expect(group.time).toBe(dayTime(group.day));
  });
});

describe('the reading under the pointer', () => {
  // Account 1–11 January, index 1–11 January; a trade on 6 January.
  const series = {
    account: daily('2024-01-01', '2024-01-11', (i) => i),
    spx: daily('2024-01-01', '2024-01-11', (i) => -i),
  };
  const model = trendModel(series, [transaction('2024-01-06T12:00:00', { transaction_type: 'SELL' })], '1970-01-01', 700);
  const xOf = (date: string): number => model.scales.x(dayTime(date));

  it('snaps to a marker within 16 units and puts the dot on the bottom edge', () => {
    const reading = readingUnderPointer(model, xOf('2024-01-06') + 15, 100)!;
    expect(reading.snappedToMarker).toBe(true);
    expect(reading.time).toBe(dayTime('2024-01-06'));
    expect(reading.y).toBe(196);
    expect(reading.account?.value).toBe(5);
    expect(reading.marker?.transactions).toHaveLength(1);
  });

  it('otherwise takes the nearest point and sits on the account value', () => {
    const reading = readingUnderPointer(model, xOf('2024-01-02') + 5, 100)!;
    expect(reading.snappedToMarker).toBe(false);
    expect(reading.time).toBe(dayTime('2024-01-02'));
    expect(reading.y).toBeCloseTo(model.scales.y(1), 10);
    expect(reading.spx?.value).toBe(-1);
  });

  it.each([
    ['left of the plot', 51.9, 100],
    ['right of the plot', 688.1, 100],
    ['above the plot', 300, 7.9],
    ['below the plot', 300, 196.1],
  ])('shows nothing %s', (_name, px, py) => {
    expect(readingUnderPointer(model, px, py)).toBeUndefined();
  });

  it('reads the plot edges as inside', () => {
    expect(readingUnderPointer(model, 52, 8)?.time).toBe(dayTime('2024-01-01'));
    expect(readingUnderPointer(model, 688, 196)?.time).toBe(dayTime('2024-01-11'));
  });

  it('picks the index point when it is nearer and the account point on a tie', () => {
    const offset = trendModel(
      { account: [{ date: '2024-01-01', value_percent: 1 }, { date: '2024-01-05', value_percent: 2 }], spx: daily('2024-01-01', '2024-01-05') },
      [],
      '1970-01-01',
      700,
    );
    const reading = readingUnderPointer(offset, offset.scales.x(dayTime('2024-01-02')), 100)!;
    expect(reading.time).toBe(dayTime('2024-01-02'));
    expect(reading.account).toBeUndefined();
    expect(reading.y).toBeCloseTo(offset.scales.y(1), 10);
  });

  it('steps point by point with the keyboard, clamped at the ends', () => {
    expect(steppedTime(model, undefined, 1)).toBe(dayTime('2024-01-01'));
    expect(steppedTime(model, undefined, -1)).toBe(dayTime('2024-01-11'));
    expect(steppedTime(model, dayTime('2024-01-05'), 1)).toBe(dayTime('2024-01-06'));
    expect(steppedTime(model, dayTime('2024-01-11'), 1)).toBe(dayTime('2024-01-11'));
    expect(steppedTime(model, dayTime('2024-01-01'), -1)).toBe(dayTime('2024-01-01'));
  });
});

describe('readoutRows', () => {
  const texts: ReadoutTexts = {
    myAccount: 'My Account',
    buy: 'Buy',
    sell: 'Sell',
    date: (time) => new Date(time).toISOString().slice(0, 10),
    percent: (value) => `${value > 0 ? '+' : ''}${value.toFixed(2)}%`,
    quantity: (value) => String(value),
    price: (value, currency) => `${currency} ${value}`,
  };

  it('lists the date, both values and at most four transactions of the marker, buys and sells by kind', () => {
    const trades = [1, 2, 3, 4, 5].map((i) =>
      transaction(`2024-01-03T1${i}:00:00`, { code: `T${i}`, transaction_type: i === 2 ? 'SELL' : 'BUY' }),
    );
    const model = trendModel(
      { account: daily('2024-01-01', '2024-01-05', (i) => i), spx: daily('2024-01-01', '2024-01-05', () => 0.5) },
      trades,
      '1970-01-01',
      700,
    );
    const rows = readoutRows(readingAt(model, dayTime('2024-01-03'), false), texts);
    expect(rows).toEqual([
      { kind: 'date', text: '2024-01-03' },
      { kind: 'value', text: 'My Account: +2.00%' },
      { kind: 'value', text: 'SPX: +0.50%' },
      { kind: 'buy', text: 'Buy T1 · 10 @ USD 150' },
      { kind: 'sell', text: 'Sell T2 · 10 @ USD 150' },
      { kind: 'buy', text: 'Buy T3 · 10 @ USD 150' },
      { kind: 'buy', text: 'Buy T4 · 10 @ USD 150' },
    ]);
  });

  it('leaves out a series without a point on the chosen day', () => {
    const model = trendModel({ account: daily('2024-01-01', '2024-01-02'), spx: [] }, [], '1970-01-01', 700);
    const rows = readoutRows(readingAt(model, dayTime('2024-01-02'), false), texts);
    expect(rows.map((row) => row.text)).toEqual(['2024-01-02', 'My Account: +1.00%']);
  });
});
