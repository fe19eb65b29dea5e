// The rows of the read-out box: the date, the two values and the marker's first transactions.

import type { TransactionRecord } from '../../client/records';
import { transactionSide } from '../../client/transactions/trade-reading';
import type { TrendReading } from './model';

export type ReadoutRowKind = 'date' | 'value' | 'buy' | 'sell';

export interface ReadoutRow {
  readonly kind: ReadoutRowKind;
  readonly text: string;
}

export interface ReadoutTexts {
  readonly myAccount: string;
  /** The index line's name; "SPX" when absent. */
  readonly index?: string;
  /** The net money line's name (money charts). */
  readonly invested?: string;
  readonly buy: string;
  readonly sell: string;
  date(time: number): string;
  percent(value: number): string;
  /** A value of the lines; `percent` when absent. */
  value?(value: number): string;
  quantity(value: number): string;
  price(value: number, currency: string): string;
}

const SHOWN_TRANSACTIONS = 4;

function transactionRow(transaction: TransactionRecord, texts: ReadoutTexts): ReadoutRow {
  const kind = transactionSide(transaction.transaction_type);
  const word = kind === 'sell' ? texts.sell : texts.buy;
  return {
    kind,
    text: `${word} ${transaction.code} · ${texts.quantity(transaction.quantity)} @ ${texts.price(
      transaction.price,
      transaction.currency,
    )}`,
  };
}

export function readoutRows(reading: TrendReading, texts: ReadoutTexts): ReadoutRow[] {
  const rows: ReadoutRow[] = [{ kind: 'date', text: texts.date(reading.time) }];
  const value = texts.value ?? texts.percent;
  if (reading.account) rows.push({ kind: 'value', text: `${texts.myAccount}: ${value(reading.account.value)}` });
  if (reading.spx) rows.push({ kind: 'value', text: `${texts.index ?? 'SPX'}: ${value(reading.spx.value)}` });
  if (reading.invested && texts.invested) {
    rows.push({ kind: 'value', text: `${texts.invested}: ${value(reading.invested.value)}` });
  }
  for (const transaction of reading.marker?.transactions.slice(0, SHOWN_TRANSACTIONS) ?? []) {
    rows.push(transactionRow(transaction, texts));
  }
  return rows;
}
