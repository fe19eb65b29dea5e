// Rounding on the shortest decimal form of a double (the digits it prints as), half away from
// zero: 1.005 is 1.01 with two fraction digits although the stored binary value is just below.

function incrementDigits(digits: string): string {
  const chars = digits.split('');
  for (let index = chars.length - 1; index >= 0; index -= 1) {
    if (chars[index] !== '9') {
      chars[index] = String(Number(chars[index]) + 1);
      return chars.join('');
    }
    chars[index] = '0';
  }
  return `1${chars.join('')}`;
}

/** The value rounded to at most `fractionDigits` decimals, as a plain decimal text. */
export function roundShortestDecimal(value: number, fractionDigits: number): string {
  if (!Number.isFinite(value)) return String(value);
  const [mantissa = '0', exponentText = '0'] = Math.abs(value).toExponential().split('e');
  let digits = mantissa.replace('.', '');
  let pointIndex = Number(exponentText) + 1;
  if (pointIndex <= 0) {
    digits = '0'.repeat(1 - pointIndex) + digits;
    pointIndex = 1;
  }
  if (digits.length < pointIndex) digits = digits.padEnd(pointIndex, '0');

  const keep = pointIndex + fractionDigits;
  let kept = digits.slice(0, keep);
  if (digits.length > keep && digits.charCodeAt(keep) >= '5'.charCodeAt(0)) {
    const rounded = incrementDigits(kept);
    if (rounded.length > kept.length) pointIndex += 1;
    kept = rounded;
  }
  const integer = kept.slice(0, pointIndex).replace(/^0+(?=\d)/, '') || '0';
  const fraction = kept.slice(pointIndex).replace(/0+$/, '');
  const sign = value < 0 ? '-' : '';
  return fraction ? `${sign}${integer}.${fraction}` : `${sign}${integer}`;
}
