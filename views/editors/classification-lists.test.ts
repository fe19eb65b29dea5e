import { describe, expect, it } from 'vitest';
import {
  applyFoundClassification,
  candidatePairs,
  industryList,
  initialClassification,
  sectorChosen,
  sectorList,
  selectModel,
} from './classification-lists';

const catalogue = [
  { sector_name: 'Information Technology', sub_industry_name: 'Semiconductors' },
  { sector_name: 'Energy', sub_industry_name: 'Oil & Gas Drilling' },
  { sector_name: 'Information Technology', sub_industry_name: 'Application Software' },
];
const holdings = [
  { sector: 'information technology', sub_sector: 'IT Consulting' },
  { sector: '', sub_sector: 'Loose Industry' },
  { sector: 'Energy', sub_sector: '' },
];
const pairs = candidatePairs(catalogue, holdings);

describe('classification lists', () => {
  it('lists distinct non-empty sectors sorted with case counting', () => {
    expect(sectorList(pairs, 'en-US')).toEqual(['Energy', 'information technology', 'Information Technology']);
  });

  it.each([
    ['a sector, letter case ignored', 'INFORMATION TECHNOLOGY', ['Application Software', 'IT Consulting', 'Semiconductors']],
    ['no sector: every industry', '', ['Application Software', 'IT Consulting', 'Loose Industry', 'Oil & Gas Drilling', 'Semiconductors']],
    ['an unknown sector', 'Utilities', []],
  ])('industries of %s', (_name, sector, expected) => {
    expect(industryList(pairs, sector, 'en-US')).toEqual(expected);
  });

  it.each([
    ['chosen value not in the list', ['A', 'B'], 'Z', ['', 'Z', 'A', 'B']],
    ['chosen value in the list appears once', ['A', 'B'], 'B', ['', 'B', 'A']],
    ['empty chosen value', ['A'], '', ['', 'A']],
  ])('select options: %s', (_name, list, chosen, options) => {
    expect(selectModel(list, chosen)).toEqual({ options, selected: chosen });
  });
});

describe('filling from a lookup', () => {
  const fresh = initialClassification(pairs, '', '', 'en-US');

  it('counts non-blank initial values as chosen by hand', () => {
    const opened = initialClassification(pairs, 'Energy', ' ', 'en-US');
    expect([opened.manualSector, opened.manualIndustry]).toEqual([true, false]);
    expect(opened.industry.options).toEqual(['', ' ', 'Oil & Gas Drilling']);
  });

  it.each([
    [
      'fills both when neither was chosen, adding a missing industry',
      fresh,
      { sector: 'Energy', industry: 'Coal' },
      { sector: 'Energy', industryOptions: ['', 'Oil & Gas Drilling', 'Coal'], industry: 'Coal' },
    ],
    [
      'adds a sector the lists lack',
      fresh,
      { sector: 'Utilities', industry: '' },
      { sector: 'Utilities', industryOptions: [''], industry: '' },
    ],
    [
      'keeps a sector chosen by hand and fills only the industry',
      { ...initialClassification(pairs, 'Energy', '', 'en-US') },
      { sector: 'Information Technology', industry: 'Semiconductors' },
      { sector: 'Energy', industryOptions: ['', 'Oil & Gas Drilling', 'Semiconductors'], industry: 'Semiconductors' },
    ],
    [
      'keeps an industry chosen by hand while the sector changes',
      { ...fresh, manualIndustry: true, industry: { options: ['', 'Mine'], selected: 'Mine' } },
      { sector: 'Energy', industry: 'Coal' },
      { sector: 'Energy', industryOptions: ['', 'Mine', 'Oil & Gas Drilling'], industry: 'Mine' },
    ],
    [
      'an empty answer changes nothing',
      fresh,
      { sector: '', industry: '' },
      { sector: '', industryOptions: fresh.industry.options, industry: '' },
    ],
  ])('%s', (_name, model, found, expected) => {
    const next = applyFoundClassification(model, found, pairs, 'en-US');
    expect({ sector: next.sector.selected, industryOptions: next.industry.options, industry: next.industry.selected }).toEqual(expected);
  });

  it('a sector picked by hand refills its industries with none chosen', () => {
    const next = sectorChosen(fresh, pairs, 'Energy', 'en-US');
    expect(next.manualSector).toBe(true);
    expect(next.industry).toEqual({ options: ['', 'Oil & Gas Drilling'], selected: '' });
  });
});
