// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { flagRegion } from './decode';
import { DRAWN_REGIONS, flagShapes, globeShapes } from './drawings';
import { flagIcon } from './flag-icon';
import { star } from './shapes';

const indicators = (letters: string): string =>
  String.fromCodePoint(...Array.from(letters, (letter) => 0x1f1e6 + letter.charCodeAt(0) - 65));

describe('flagRegion', () => {
  it.each([
    ['US pair', indicators('US'), 'US'],
    ['EU pair', indicators('EU'), 'EU'],
    ['first and last indicator', indicators('AZ'), 'AZ'],
    ['region without a drawing', indicators('FR'), 'FR'],
    ['empty text', '', null],
    ['single indicator', indicators('U'), null],
    ['three indicators', indicators('USA'), null],
    ['pair plus variation selector', `${indicators('US')}\uFE0F`, null],
    ['plain letters', 'US', null],
    ['indicator and a letter', `${indicators('U')}S`, null],
    ['code point just below the indicators', `\u{1F1E5}${indicators('S')}`, null],
    ['code point just above the indicators', `${indicators('U')}\u{1F200}`, null],
    ['lone surrogate halves', '\uD83C', null],
  ])('%s', (_name, flag, region) => {
    expect(flagRegion(flag)).toBe(region);
  });
});

describe('flag drawings', () => {
  it('draws every region of the table, and the globe otherwise', () => {
    expect([...DRAWN_REGIONS].sort()).toEqual(
      ['AU', 'CA', 'CH', 'CN', 'EU', 'GB', 'HK', 'IN', 'JP', 'KR', 'NO', 'NZ', 'SE', 'SG', 'TW', 'US'].sort(),
    );
    expect(flagShapes('FR')).toEqual(globeShapes());
    expect(flagShapes(null)).toEqual(globeShapes());
    expect(flagShapes('toString')).toEqual(globeShapes());
  });

  it('places the ten star points at the full and the inner radius, the first straight up', () => {
    const points = String(star(10, 10, 5, '#fff').attributes.points).split(' ');
    expect(points).toHaveLength(10);
    expect(points[0]).toBe('10,5');
    expect(points[5]).toBe('10,12');
  });

  it('puts the EU stars on a circle of radius 6 and the US stripes where the table has them', () => {
    const eu = flagShapes('EU').slice(1);
    expect(eu).toHaveLength(12);
    expect(eu[0]!.attributes).toMatchObject({ cx: 21, cy: 10, r: 0.85 });
    expect(eu[3]!.attributes).toMatchObject({ cx: 15, cy: 16 });
    const stripes = flagShapes('US').filter((shape) => shape.attributes.stroke === '#bf2942');
    expect(stripes.map((shape) => shape.attributes.y1)).toEqual([0.77, 3.85, 6.92, 10, 13.08, 16.15, 19.23]);
  });

  it('builds the blue ensign with the UK drawing cut to the top-left quarter', () => {
    const [ensignField, quarter] = flagShapes('AU');
    expect(ensignField!.attributes.fill).toBe('#012169');
    expect(quarter!.attributes).toMatchObject({ width: 15, height: 10, viewBox: '0 0 30 20' });
    expect(quarter!.children).toEqual(flagShapes('GB'));
  });
});

describe('flagIcon', () => {
  it('is an image hidden from assistive technology, drawn from shapes and holding no text', () => {
    const icon = flagIcon(indicators('JP'));
    expect(icon.getAttribute('aria-hidden')).toBe('true');
    expect(icon.dataset.flag).toBe('JP');
    expect(icon.querySelector('svg')?.getAttribute('viewBox')).toBe('0 0 30 20');
    expect(icon.querySelectorAll('svg circle')).toHaveLength(1);
    expect(icon.textContent).toBe('');
  });

  it.each([['unknown region', indicators('FR')], ['emoji text', '🌍'], ['empty', '']])('%s draws the globe', (_name, flag) => {
    expect(flagIcon(flag).dataset.flag).toBe('globe');
  });
});
