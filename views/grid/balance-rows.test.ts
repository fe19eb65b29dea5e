import { describe, expect, it } from 'vitest';
import type { CashBalance, Holding, Portfolio } from '../../client/records';
import { balanceRows } from './balance-rows';

const collator = new Intl.Collator('en-US', { sensitivity: 'base', numeric: true });

function cash(id: string, broker: string, original_cash: number, currency = 'USD', fx_to_usd = 1): CashBalance {
  return { id, broker, original_cash, currency, fx_to_usd };
}

function holding(broker: string, market_value_usd: number): Holding {
  return { id: broker, market: 'US', sector: '', code: 'X', broker, market_value_usd };
}

function portfolio(holdings: Holding[], balances: CashBalance[]): Portfolio {
  return { holdings, cash_balances: balances };
}

describe('balanceRows', () => {
  const sample = portfolio(
    [holding('Alpha', 300), holding('Beta', 50)],
    [cash('c1', 'Alpha', 100), cash('c2', ' alpha ', 1000, 'HKD', 0.1), cash('c3', 'Beta', 500), cash('c4', 'Empty', 0)],
  );

  it('shows the broker summary once, from all its cash in every currency', () => {
    const rows = balanceRows(sample, null, null, collator);
    expect(rows.map((row) => [row.id, row.showSummary, row.holding, row.brokerCash, row.accountValue])).toEqual([
      ['c1', true, 300, 200, 500],
      ['c2', false, 300, 200, 500],
      ['c3', true, 50, 500, 550],
      ['c4', true, 0, 0, 0],
    ]);
    expect(rows[0]!.investedShare).toBeCloseTo(60);
    expect(rows[3]!.investedShare).toBe(0);
  });

  it.each([
    ['cash value ascending puts a broker apart; its summary moves to its first row', { column: 'cashValue', descending: false }, [['c4', true], ['c1', true], ['c2', false], ['c3', true]]],
    ['broker descending, equal names (case, blanks) in stored order', { column: 'broker', descending: true }, [['c4', true], ['c3', true], ['c1', true], ['c2', false]]],
    ['account value descending: both Alpha rows tie and keep their order', { column: 'accountValue', descending: true }, [['c3', true], ['c1', true], ['c2', false], ['c4', true]]],
  ])('%s', (_case, sort, expected) => {
    expect(balanceRows(sample, null, sort, collator).map((row) => [row.id, row.showSummary])).toEqual(expected);
  });

  it('prefers the cash value the service gave', () => {
    const rows = balanceRows(portfolio([], [{ ...cash('c1', 'A', 10, 'EUR', 2), cash_usd: 25 }]), null, null, collator);
    expect(rows[0]!.cashValue).toBe(25);
  });
});
