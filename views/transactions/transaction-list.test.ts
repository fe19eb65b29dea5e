// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import type { TransactionRecord } from '../../client/records';
import { transactionGrid, transactionToolbar } from './transaction-list';

const record = (change: Partial<TransactionRecord> = {}): TransactionRecord => ({
  id: 't1', broker: 'Alpha', market: 'US', code: 'AAPL', transaction_type: 'BUY', quantity: 1234.56789, price: 10.5,
  commission: 0, currency: 'USD', sector: '', sub_sector: '', traded_at: 'not a time', reason: 'Earnings beat', ...change,
});

const state = (transactions: TransactionRecord[], language = 'en-US') => ({
  transactions, language, languages: [],
});

const cells = (grid: HTMLElement, row = 0) =>
  [...grid.querySelectorAll('tbody tr')[row]!.querySelectorAll('td')].map((cell) => cell.textContent);

describe('transaction list', () => {
  it('shows every column in order with its format', () => {
    const grid = transactionGrid(state([record(), record({ id: 't2', transaction_type: 'SELL', currency: 'JPY', price: 1500.1234, quantity: null as never })]));
    expect([...grid.querySelectorAll('th')].map((cell) => cell.textContent)).toEqual([
      'Account', 'Market', 'Ticker', 'Type', 'Quantity', 'Buy/Sell Price', 'Commission', 'Time', 'Buy/Sell Reason',
    ]);
    expect(cells(grid)).toEqual(['Alpha', 'US', 'AAPL', 'Buy', '1,234.5679', '$10.50', '$0.00', 'not a time', 'Earnings beat']);
    expect(cells(grid, 1).slice(3, 7)).toEqual(['Sell', '—', '¥1,500.123', '¥0']);
    expect(grid.querySelectorAll('tbody tr')[0]!.lastElementChild!.getAttribute('title')).toBe('Earnings beat');
    expect(grid.querySelector('.transaction-sell')!.textContent).toBe('Sell');
  });

  it('keeps every record text as text', () => {
    const payload = '<img src=x onerror="window.hit=1">';
    const grid = transactionGrid(state([record({ broker: payload, code: payload, reason: payload, traded_at: payload, market: payload })]));
    expect(grid.querySelector('img')).toBeNull();
    expect(cells(grid)).toContain(payload);
  });

  it('shows one "No data" row across the nine columns and a count of 0', () => {
    const grid = transactionGrid(state([], 'ja-JP'));
    const cell = grid.querySelector('tbody td')!;
    expect([cell.textContent, cell.getAttribute('colspan')]).toEqual(['データなし', '9']);
    const toolbar = transactionToolbar(state([], 'ja-JP'), { addTransaction: () => undefined });
    expect(toolbar.querySelector('.transaction-count')!.textContent).toBe('0 件の取引');
  });

  it('opens the editor through its intent', () => {
    let opened = 0;
    const toolbar = transactionToolbar(state([record()]), { addTransaction: () => void (opened += 1) });
    const add = toolbar.querySelector('button')!;
    expect(add.textContent).toBe('＋ Add Transaction');
    add.click();
    expect(opened).toBe(1);
  });
});
