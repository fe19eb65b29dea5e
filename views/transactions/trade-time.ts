// The trade time of a transaction as the list shows it: in the machine's time zone, written
// year-month-day hour:minute:second where the locale's region is mainland China, otherwise in
// the locale's own short numeric form.

import { parseTradeTime } from '../../client/transactions/trade-reading';

export { parseTradeTime };

const regions = new Map<string, string | undefined>();

function regionOf(localeTag: string): string | undefined {
  if (!regions.has(localeTag)) {
    let region: string | undefined;
    try {
      region = new Intl.Locale(localeTag).maximize().region;
    } catch {
      region = undefined;
    }
    regions.set(localeTag, region);
  }
  return regions.get(localeTag);
}

const formatters = new Map<string, Intl.DateTimeFormat>();

export function formatTransactionDate(date: Date, localeTag: string): string {
  if (regionOf(localeTag) === 'CN') {
    const pad = (n: number) => String(n).padStart(2, '0');
    return `${String(date.getFullYear()).padStart(4, '0')}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(
      date.getHours(),
    )}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
  }
  let formatter = formatters.get(localeTag);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(localeTag, {
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: '2-digit',
    });
    formatters.set(localeTag, formatter);
  }
  return formatter.format(date);
}

/** The cell text: the formatted instant, or the stored text when it does not parse. */
export function tradeTimeText(stored: string | null | undefined, localeTag: string): string {
  const raw = stored ?? '';
  const instant = parseTradeTime(raw);
  return instant ? formatTransactionDate(instant, localeTag) : raw;
}
