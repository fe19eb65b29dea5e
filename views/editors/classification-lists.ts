// The two linked classification selects as data: which sectors and industries they offer, and
// how a ticker lookup's answer fills them without overriding what the user chose by hand.

import type { GICSClassification, Holding } from '../../client/records';

export interface ClassificationPair {
  sector: string;
  industry: string;
}

export interface SelectModel {
  options: string[];
  selected: string;
}

export interface ClassificationModel {
  sector: SelectModel;
  industry: SelectModel;
  /** The user chose the sector (or the dialog opened with one). */
  manualSector: boolean;
  manualIndustry: boolean;
}

/** The catalogue's pairs in catalogue order, then one pair per holding in list order. */
export function candidatePairs(
  catalogue: readonly GICSClassification[],
  holdings: readonly Pick<Holding, 'sector' | 'sub_sector'>[],
): ClassificationPair[] {
  return [
    ...catalogue.map((entry) => ({ sector: entry.sector_name ?? '', industry: entry.sub_industry_name ?? '' })),
    ...holdings.map((holding) => ({ sector: holding.sector ?? '', industry: holding.sub_sector ?? '' })),
  ];
}

function distinctSorted(names: readonly string[], collator: Intl.Collator): string[] {
  const distinct = [...new Set(names.filter((name) => name.trim() !== ''))];
  return distinct.sort((a, b) => collator.compare(a, b));
}

// Case and accents count in the order of the lists (the collation's default strength).
function listCollator(localeTag: string): Intl.Collator {
  return new Intl.Collator(localeTag);
}

export function sectorList(pairs: readonly ClassificationPair[], localeTag: string): string[] {
  return distinctSorted(pairs.map((pair) => pair.sector), listCollator(localeTag));
}

/** Industries of `sector` (letter case ignored); every industry when no sector is chosen. */
export function industryList(pairs: readonly ClassificationPair[], sector: string, localeTag: string): string[] {
  const wanted = sector.toLowerCase();
  const matching = sector === '' ? pairs : pairs.filter((pair) => pair.sector.toLowerCase() === wanted);
  return distinctSorted(matching.map((pair) => pair.industry), listCollator(localeTag));
}

/** The empty value, the chosen value, then the list; each value once, first occurrence kept. */
export function selectModel(list: readonly string[], chosen: string): SelectModel {
  return { options: [...new Set(['', chosen, ...list])], selected: chosen };
}

export function initialClassification(
  pairs: readonly ClassificationPair[],
  sector: string,
  industry: string,
  localeTag: string,
): ClassificationModel {
  return {
    sector: selectModel(sectorList(pairs, localeTag), sector),
    industry: selectModel(industryList(pairs, sector, localeTag), industry),
    manualSector: sector.trim() !== '',
    manualIndustry: industry.trim() !== '',
  };
}

/** The user picked a sector: its industries are offered and none is chosen yet. */
export function sectorChosen(
  model: ClassificationModel,
  pairs: readonly ClassificationPair[],
  sector: string,
  localeTag: string,
): ClassificationModel {
  return {
    ...model,
    manualSector: true,
    sector: { ...model.sector, selected: sector },
    industry: selectModel(industryList(pairs, sector, localeTag), ''),
  };
}

function withOption(select: SelectModel, name: string): SelectModel {
  const options = select.options.includes(name) ? select.options : [...select.options, name];
  return { options, selected: name };
}

/** Applies a looked-up sector and industry to the selects the user has not chosen by hand. */
export function applyFoundClassification(
  model: ClassificationModel,
  found: ClassificationPair,
  pairs: readonly ClassificationPair[],
  localeTag: string,
): ClassificationModel {
  let next = model;
  if (!next.manualSector && found.sector !== '') {
    const keptIndustry = next.manualIndustry ? next.industry.selected : '';
    next = {
      ...next,
      sector: withOption(next.sector, found.sector),
      industry: selectModel(industryList(pairs, found.sector, localeTag), keptIndustry),
    };
  }
  if (!next.manualIndustry && found.industry !== '') {
    next = { ...next, industry: withOption(next.industry, found.industry) };
  }
  return next;
}
