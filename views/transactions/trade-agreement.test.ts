// @vitest-environment jsdom
// The list, the chart (markers and read-out) and the performance range start read a stored
// transaction the same way: its side, and whether and when its trade time is a time at all.
import { describe, expect, it } from 'vitest';
import { firstTradeDay } from '../../client/performance/range-start';
import type { TransactionRecord } from '../../client/records';
import { transactionDay } from '../chart/markers';
import { readoutRows, type ReadoutTexts } from '../chart/readout';
import { transactionGrid } from './transaction-list';

const record = (change: Partial<TransactionRecord> = {}): TransactionRecord => ({
  id: 't1', broker: 'Alpha', market: 'US', code: 'AAPL', transaction_type: 'BUY', quantity: 1, price: 10,
  commission: 0, currency: 'USD', sector: '', sub_sector: '', traded_at: '2024-03-05T12:00:00', reason: '', ...change,
});

const texts: ReadoutTexts = {
  myAccount: 'My Account', buy: 'Buy', sell: 'Sell',
  date: () => 'day', percent: String, quantity: String, price: String,
};

function listSide(transaction: TransactionRecord): string {
  const cell = transactionGrid({ transactions: [transaction], language: 'en-US', languages: [] }).querySelectorAll('tbody td')[3]!;
  return `${cell.className}:${cell.textContent}`;
}

function readoutSide(transaction: TransactionRecord): string {
  const reading = { time: 0, account: null, spx: null, marker: { day: '2024-03-05', time: 0, transactions: [transaction] } };
  const row = readoutRows(reading as never, texts)[1]!;
  return `transaction-${row.kind}:${row.text.split(' ')[0]}`;
}

describe('a transaction reads the same in the list and the chart', () => {
  it.each([
    ['BUY', 'transaction-buy:Buy'],
    ['SELL', 'transaction-sell:Sell'],
    ['DIVIDEND', 'transaction-sell:Sell'],
    ['buy', 'transaction-sell:Sell'],
    ['', 'transaction-sell:Sell'],
    [null, 'transaction-sell:Sell'],
  ])('type %s', (type, expected) => {
    const transaction = record({ transaction_type: type as never });
    expect(listSide(transaction)).toBe(expected);
    expect(readoutSide(transaction)).toBe(expected);
  });

  it.each([
    ['ISO, local', '2024-03-05T12:00:00', true],
    ['ISO with offset', '2024-03-05T12:00:00+00:00', true],
    ['ISO with a blank and seconds fraction', '2024-03-05 12:00:00.5Z', true],
    ['date only', '2024-03-05', false],
    ['English words', 'March 5, 2024 12:00', false],
    ['slashes', '2024/03/05 12:00', false],
    ['a day April does not have', '2024-04-31T12:00:00', false],
    ['not a time', 'soon', false],
    ['empty', '', false],
  ])('trade time %s', (_name, tradedAt, readable) => {
    const shownAsStored = transactionGrid({ transactions: [record({ traded_at: tradedAt })], language: 'en-US', languages: [] })
      .querySelectorAll('tbody td')[7]!.textContent === tradedAt;
    expect(shownAsStored).toBe(!readable);
    expect(transactionDay(tradedAt) !== null).toBe(readable);
    expect(firstTradeDay([{ traded_at: tradedAt }]) !== null).toBe(readable);
  });
});
