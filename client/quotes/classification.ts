// The sector and industry of a ticker from the classification lookup. The answer is a free
// object: the names may sit at the top level or inside `profile`, `classification` or `data`.

import type { App } from '../state';

export interface Classification {
  sector: string;
  industry: string;
}

const SECTOR_MEMBERS = ['sector', 'sector_name', 'sectorName'] as const;
const INDUSTRY_MEMBERS = ['sub_sector', 'sub_industry_name', 'subIndustryName', 'industry', 'industry_name'] as const;
const NESTED_MEMBERS = ['profile', 'classification', 'data'] as const;

type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function firstName(objects: readonly JsonObject[], members: readonly string[]): string {
  for (const object of objects) {
    for (const member of members) {
      const value = Object.hasOwn(object, member) ? object[member] : undefined;
      if (typeof value === 'string' && value.trim() !== '') return value;
    }
  }
  return '';
}

export function readClassification(answer: unknown): Classification {
  const objects: JsonObject[] = [];
  if (isObject(answer)) {
    objects.push(answer);
    for (const member of NESTED_MEMBERS) {
      const nested = Object.hasOwn(answer, member) ? answer[member] : undefined;
      if (isObject(nested)) objects.push(nested);
    }
  }
  return { sector: firstName(objects, SECTOR_MEMBERS), industry: firstName(objects, INDUSTRY_MEMBERS) };
}

/** Looks a ticker up for the signed-in session; a failure gives null and shows nothing. */
export async function lookupClassification(app: App, ticker: string, market: string): Promise<Classification | null> {
  const session = app.state.session;
  if (!session) return null;
  try {
    const answer = await app.bridge.invoke('fetch_stock_classification', {
      token: session.access_token,
      symbol: ticker.trim().toUpperCase(),
      market,
    });
    return readClassification(answer);
  } catch {
    return null;
  }
}
