// The transaction editor's trade time field: a text field that shows the date and time the way
// the interface's language writes them (a native date-time control follows the system's
// locale instead), and reads back what the user types in that form, or in ISO form.

export interface LocalDateTime {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

type FieldPart = 'year' | 'month' | 'day' | 'hour' | 'minute';

interface FieldPattern {
  /** The numeric parts in the order the locale writes them. */
  readonly order: readonly FieldPart[];
  /** Morning and afternoon markers when the locale writes a 12-hour clock. */
  readonly am: string | null;
  readonly pm: string | null;
  readonly format: (time: LocalDateTime) => string;
}

const patterns = new Map<string, FieldPattern>();

function pad(value: number, width = 2): string {
  return String(value).padStart(width, '0');
}

function isMainlandChina(localeTag: string): boolean {
  try {
    return new Intl.Locale(localeTag).maximize().region === 'CN';
  } catch {
    return false;
  }
}

function patternFor(localeTag: string): FieldPattern {
  const known = patterns.get(localeTag);
  if (known) return known;
  let pattern: FieldPattern;
  if (isMainlandChina(localeTag)) {
    // As the transaction list writes times there: year-month-day hour:minute, 24-hour clock.
    pattern = {
      order: ['year', 'month', 'day', 'hour', 'minute'],
      am: null,
      pm: null,
      format: (t) => `${pad(t.year, 4)}-${pad(t.month)}-${pad(t.day)} ${pad(t.hour)}:${pad(t.minute)}`,
    };
  } else {
    const formatter = new Intl.DateTimeFormat(localeTag, {
      year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', numberingSystem: 'latn',
    });
    const sample = (hour: number) => formatter.formatToParts(new Date(2001, 10, 22, hour, 33));
    const order = sample(3)
      .map((part) => part.type)
      .filter((type): type is FieldPart => ['year', 'month', 'day', 'hour', 'minute'].includes(type));
    // The language's morning and afternoon words, also where it writes a 24-hour clock.
    const twelve = new Intl.DateTimeFormat(localeTag, { hour: 'numeric', hour12: true });
    const period = (hour: number) =>
      twelve.formatToParts(new Date(2001, 10, 22, hour)).find((part) => part.type === 'dayPeriod')?.value ?? null;
    pattern = {
      order,
      am: period(3),
      pm: period(15),
      format: (t) => formatter.format(new Date(t.year, t.month - 1, t.day, t.hour, t.minute)),
    };
  }
  patterns.set(localeTag, pattern);
  return pattern;
}

/** The field's text for a local date and time, to the minute, as the locale writes it. */
export function formatFieldTime(time: LocalDateTime, localeTag: string): string {
  return patternFor(localeTag).format(time);
}

/** The local date and time of `now`, cut to the minute. */
export function minuteOf(now: Date): LocalDateTime {
  return {
    year: now.getFullYear(), month: now.getMonth() + 1, day: now.getDate(),
    hour: now.getHours(), minute: now.getMinutes(), second: 0,
  };
}

const ISO_LOCAL = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,3})?)?$/;

function validTime(t: LocalDateTime): LocalDateTime | null {
  const days = new Date(Date.UTC(t.year, t.month, 0)).getUTCDate();
  if (t.year < 1000 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > days) return null;
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return null;
  return t;
}

const normalise = (value: string) => value.normalize('NFKC').toLocaleLowerCase();

// Day-period words typed whatever the runtime's locale data prints: Latin, Korean, Japanese
// and Chinese.
const AM_WORDS = ['am', 'a', '오전', '午前', '上午'];
const PM_WORDS = ['pm', 'p', '오후', '午後', '下午'];

/**
 * Reads what the user typed: the locale's own order of year, month, day, hour and minute (any
 * separators, optionally seconds after the minute, and the locale's or Latin AM/PM markers on a
 * 12-hour clock), or an ISO local date-time. Null when it is not a real date and time.
 */
export function parseFieldTime(raw: string, localeTag: string): LocalDateTime | null {
  const typed = raw.normalize('NFKC').trim();
  const iso = ISO_LOCAL.exec(typed);
  if (iso) {
    const [year, month, day, hour, minute, second] = iso.slice(1, 7).map((part) => Number(part ?? '0')) as number[];
    return validTime({ year: year!, month: month!, day: day!, hour: hour!, minute: minute!, second: second! });
  }
  const pattern = patternFor(localeTag);
  const numbers = typed.match(/\d+/g)?.map(Number) ?? [];
  const order: Array<FieldPart | 'second'> = [...pattern.order];
  if (numbers.length === order.length + 1) order.splice(order.indexOf('minute') + 1, 0, 'second');
  if (numbers.length !== order.length || order.length !== 5 + (order.includes('second') ? 1 : 0)) return null;
  const time: LocalDateTime = { year: 0, month: 0, day: 0, hour: 0, minute: 0, second: 0 };
  order.forEach((part, index) => {
    time[part] = numbers[index]!;
  });
  // Words beside the digits must be day-period markers; anything else is not a time.
  const words = (marker: string | null, known: readonly string[]) => [...known, ...(marker ? [normalise(marker)] : [])];
  const isPm = (word: string) => words(pattern.pm, PM_WORDS).includes(word);
  const isAm = (word: string) => words(pattern.am, AM_WORDS).includes(word);
  const periodWords = normalise(typed).match(/[\p{L}.]+/gu)?.map((word) => word.replace(/\./g, '')).filter(Boolean) ?? [];
  if (!periodWords.every((word) => isPm(word) || isAm(word))) return null;
  const pm = periodWords.some(isPm);
  const am = periodWords.some(isAm);
  if (pm || am) {
    if (time.hour < 1 || time.hour > 12) return null;
    time.hour = (time.hour % 12) + (pm ? 12 : 0);
  }
  return validTime(time);
}

/** The time as the form sends it on: ISO local date and time with seconds. */
export function isoLocal(time: LocalDateTime): string {
  return `${pad(time.year, 4)}-${pad(time.month)}-${pad(time.day)}T${pad(time.hour)}:${pad(time.minute)}:${pad(time.second)}`;
}
