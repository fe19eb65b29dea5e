// The trade time of a transaction as the list shows it: in the machine's time zone, written
// year-month-day hour:minute:second where the locale's region is mainland China, otherwise in
// the locale's own short numeric form.

const ISO_DATE_TIME = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)(Z|[+-]\d{2}:?\d{2})?$/i;

/** The instant of a stored `traded_at`, or null when the text is not an ISO date-time. */
export function parseTradeTime(stored: string): Date | null {
  const match = ISO_DATE_TIME.exec(stored.trim());
  if (!match) return null;
  const [, day, time, zone] = match;
  let offset = zone ?? '';
  if (/^[+-]\d{4}$/.test(offset)) offset = `${offset.slice(0, 3)}:${offset.slice(3)}`;
  const instant = new Date(`${day}T${time}${offset.toUpperCase()}`);
  return Number.isNaN(instant.getTime()) ? null : instant;
}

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
