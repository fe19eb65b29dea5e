// The records the holding and balance forms hand over, and the duplicate rules checked before
// one joins the portfolio: no two holdings of one market, ticker and broker, and no two
// balances of one broker and currency.

import { brokerKey } from '../broker-key';
import type { CashBalance, Holding } from '../records';

export interface HoldingFields {
  id: string;
  broker: string;
  market: string;
  code: string;
  currency: string;
  sector: string;
  sub_sector: string;
  average_price: number;
  quantity: number;
  current_price: number;
  fx_to_usd: number;
  note: string;
}

export interface BalanceFields {
  id: string;
  broker: string;
  currency: string;
  original_cash: number;
  fx_to_usd: number;
  note: string;
}

/** Another holding (other id) with the same market, ticker and broker, each by its key. */
export function isDuplicateHolding(holdings: readonly Holding[], candidate: Pick<Holding, 'id' | 'market' | 'code' | 'broker'>): boolean {
  return holdings.some(
    (other) =>
      other.id !== candidate.id &&
      brokerKey(other.market) === brokerKey(candidate.market) &&
      brokerKey(other.code) === brokerKey(candidate.code) &&
      brokerKey(other.broker) === brokerKey(candidate.broker),
  );
}

/** Another balance (other id) with the same broker and currency, each by its key. */
export function isDuplicateBalance(balances: readonly CashBalance[], candidate: Pick<CashBalance, 'id' | 'broker' | 'currency'>): boolean {
  return balances.some(
    (other) =>
      other.id !== candidate.id &&
      brokerKey(other.broker) === brokerKey(candidate.broker) &&
      brokerKey(other.currency) === brokerKey(candidate.currency),
  );
}
