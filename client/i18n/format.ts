// Number, amount and percentage formatting for the selected language's locale.

import type { CurrencyOption } from '../records';
import { roundShortestDecimal } from './decimal';
import { locale, type LocaleSettings } from './locale';

export interface FormatSettings extends LocaleSettings {
  currencies: readonly CurrencyOption[];
  reportingCurrency: string;
}

const MIN_RATE = 0.000000001;

/** What every formatter shows for a missing or non-finite number (the host sends those as null). */
export const MISSING_VALUE = '—';

export type MaybeNumber = number | null | undefined;

function finite(value: MaybeNumber): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}
const formatters = new Map<string, Intl.NumberFormat | null>();

function cached(key: string, make: () => Intl.NumberFormat): Intl.NumberFormat | null {
  if (!formatters.has(key)) {
    let formatter: Intl.NumberFormat | null = null;
    try {
      formatter = make();
    } catch {
      // A currency code the formatter refuses: callers fall back to a plain number.
    }
    formatters.set(key, formatter);
  }
  return formatters.get(key) ?? null;
}

// Intl takes a decimal text as an exact value; the text is already rounded to the digits shown.
function formatDecimal(formatter: Intl.NumberFormat, decimal: string): string {
  return formatter.format(decimal as unknown as number);
}

const minorDigits = new Map<string, number>();

function standardMinorDigits(currency: string): number {
  let digits = minorDigits.get(currency);
  if (digits === undefined) {
    const formatter = cached(`minor|${currency}`, () => new Intl.NumberFormat('en-US', { style: 'currency', currency }));
    digits = formatter?.resolvedOptions().minimumFractionDigits ?? 2;
    minorDigits.set(currency, digits);
  }
  return digits;
}

function currencyAmount(localeTag: string, value: number, currency: string, maxDigits: number): string {
  const minDigits = Math.min(standardMinorDigits(currency), maxDigits);
  const formatter = cached(`currency|${localeTag}|${currency}|${maxDigits}`, () =>
    new Intl.NumberFormat(localeTag, {
      style: 'currency',
      currency,
      minimumFractionDigits: minDigits,
      maximumFractionDigits: maxDigits,
    }),
  );
  const decimal = roundShortestDecimal(value, maxDigits);
  if (formatter) return formatDecimal(formatter, decimal);
  const plain = formatNumber(localeTag, value, maxDigits);
  return currency.trim() ? `${plain} ${currency}` : plain;
}

function formatNumber(localeTag: string, value: number, maxDigits: number): string {
  const formatter = cached(`number|${localeTag}|${maxDigits}`, () =>
    new Intl.NumberFormat(localeTag, { maximumFractionDigits: maxDigits }),
  );
  return formatDecimal(formatter!, roundShortestDecimal(value, maxDigits));
}

function reportingOption(settings: FormatSettings): { code: string; fx_to_usd: number } {
  return settings.currencies.find((option) => option.code === settings.reportingCurrency) ?? { code: 'USD', fx_to_usd: 1 };
}

/** A US-dollar amount shown in the reporting currency. */
export function money(settings: FormatSettings, usd: MaybeNumber, signed = false): string {
  if (!finite(usd)) return MISSING_VALUE;
  const currency = reportingOption(settings);
  const converted = usd / Math.max(currency.fx_to_usd, MIN_RATE);
  const shown = currencyAmount(locale(settings), converted, currency.code, 2);
  return signed && converted > 0 ? `+${shown}` : shown;
}

/**
 * A US-dollar amount in the reporting currency, short, for chart axes: compact notation with
 * at most one fraction digit ("$12.5K", "¥120万").
 */
export function compactMoney(settings: FormatSettings, usd: MaybeNumber): string {
  if (!finite(usd)) return MISSING_VALUE;
  const currency = reportingOption(settings);
  const converted = usd / Math.max(currency.fx_to_usd, MIN_RATE);
  const localeTag = locale(settings);
  const formatter = cached(`compact|${localeTag}|${currency.code}`, () =>
    new Intl.NumberFormat(localeTag, {
      style: 'currency',
      currency: currency.code,
      notation: 'compact',
      maximumFractionDigits: 1,
    }),
  );
  return formatter ? formatter.format(converted) : formatNumber(localeTag, converted, 1);
}

/** An amount in its own currency, without conversion. */
export function localMoney(settings: LocaleSettings, value: MaybeNumber, currency: string): string {
  if (!finite(value)) return MISSING_VALUE;
  return currencyAmount(locale(settings), value, currency, 3);
}

export function number(settings: LocaleSettings, value: MaybeNumber): string {
  if (!finite(value)) return MISSING_VALUE;
  return formatNumber(locale(settings), value, 4);
}

/** Two decimals rounded from the exact binary value, "." as the mark whatever the locale. */
export function percent(value: MaybeNumber, signed = false): string {
  if (!finite(value)) return MISSING_VALUE;
  const shown = `${value.toFixed(2)}%`;
  return signed && value > 0 ? `+${shown}` : shown;
}

/** The share of value in total, in percent; 0 when the total is not positive or a side is missing. */
export function ratio(value: MaybeNumber, total: MaybeNumber): number {
  return finite(value) && finite(total) && total > 0 ? (value / total) * 100 : 0;
}

/** Zero and above is a gain; anything below zero or not a number is not. */
export function gainClass(value: unknown): 'positive' | 'negative' {
  return typeof value === 'number' && value >= 0 ? 'positive' : 'negative';
}
