// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HoldingFields } from '../../client/editors/record-rules';
import type { Holding } from '../../client/records';
import { createState } from '../../client/state';
import type { AppState } from '../../client/state';
import { openBalanceEditor } from './balance-editor';
import type { ClassificationPair } from './classification-lists';
import type { EditorActions, EditorContext } from './editor-context';
import { openHoldingEditor } from './holding-editor';

const flush = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

function stateWith(holdings: Holding[]): AppState {
  const state = createState({ getItem: () => null, setItem: () => undefined });
  state.session = { access_token: 'token-a', name: 'Ada', email: 'a@example.com', picture: '' };
  state.portfolio = { holdings, cash_balances: [] };
  state.brokerages = [{ id: 'b1', name: 'Alpha' }];
  state.currencies = [{ code: 'USD', name: 'US dollar', symbol: '$', flag: '', fx_to_usd: 1 }];
  state.classifications = [{ sector_name: 'Energy', sub_industry_name: 'Coal' }];
  return state;
}

interface Recorder {
  saved: HoldingFields[];
  /** The listed records the editor asked the id of. */
  listed: Array<[string, number]>;
  lookups: Array<{ ticker: string; market: string; answer: (pair: ClassificationPair | null) => void }>;
}

function contextFor(state: AppState): { context: EditorContext; record: Recorder } {
  const record: Recorder = { saved: [], listed: [], lookups: [] };
  const actions: EditorActions = {
    saveHolding: async (_token, fields) => void record.saved.push(fields),
    deleteHolding: async () => undefined,
    saveBalance: async () => undefined,
    deleteBalance: async () => undefined,
    createBrokerage: async () => undefined,
    createTransaction: async () => undefined,
    classify: (ticker, market) => new Promise((resolve) => record.lookups.push({ ticker, market, answer: resolve })),
    newId: () => 'fresh-id',
    listedRecordId: (list, index) => {
      record.listed.push([list, index]);
      return state.portfolio?.[list][index]?.id ?? 'listed-id';
    },
    now: () => new Date(2025, 2, 5, 10, 0),
  };
  return { context: { state, actions }, record };
}

const form = () => document.querySelector<HTMLFormElement>('.dialog-form')!;
const control = <T extends Element>(name: string) => form().elements.namedItem(name) as unknown as T;
function type(name: string, value: string): void {
  const input = control<HTMLInputElement>(name);
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="app"></div>';
});

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('holding editor', () => {
  it('opens a new holding with its fields in order and saves the ticker upper-cased', async () => {
    const state = stateWith([]);
    const { context, record } = contextFor(state);
    openHoldingEditor(context);
    const names = [...form().elements].map((element) => (element as HTMLInputElement).name).filter(Boolean);
    expect(names).toEqual(['broker', 'market', 'code', 'currency', 'sector', 'sub_sector', 'average_price', 'quantity']);
    expect(control<HTMLSelectElement>('sector').value).toBe('');
    type('code', 'msft');
    expect(control<HTMLInputElement>('code').value).toBe('MSFT');
    type('quantity', '2');
    form().requestSubmit();
    await flush();
    expect(record.saved[0]).toMatchObject({ id: 'fresh-id', code: 'MSFT', broker: 'Alpha', quantity: 2, average_price: 0 });
  });

  it('fills the selects from the ticker 450 ms after the last change, only for the newest lookup', async () => {
    const state = stateWith([]);
    const { context, record } = contextFor(state);
    openHoldingEditor(context);
    type('code', 'x');
    vi.advanceTimersByTime(300);
    type('code', 'xom');
    vi.advanceTimersByTime(449);
    expect(record.lookups).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(record.lookups.map((lookup) => [lookup.ticker, lookup.market])).toEqual([['XOM', 'US']]);
    record.lookups[0]!.answer({ sector: 'Energy', industry: 'Integrated Oil & Gas' });
    await flush();
    expect(control<HTMLSelectElement>('sector').value).toBe('Energy');
    expect(control<HTMLSelectElement>('sub_sector').value).toBe('Integrated Oil & Gas');
  });

  it.each([
    ['the ticker changed meanwhile', () => type('code', 'CVX')],
    ['the market changed meanwhile', () => {
      control<HTMLSelectElement>('market').value = 'HK';
      control<HTMLSelectElement>('market').dispatchEvent(new Event('change'));
    }],
    ['the dialog closed', () => document.querySelector<HTMLButtonElement>('.dialog-cancel')!.click()],
  ])('drops an answer when %s', async (_name, act) => {
    const { context, record } = contextFor(stateWith([]));
    openHoldingEditor(context);
    type('code', 'XOM');
    vi.advanceTimersByTime(450);
    act();
    record.lookups[0]!.answer({ sector: 'Energy', industry: 'Coal' });
    await flush();
    if (form()) expect(control<HTMLSelectElement>('sector').value).toBe('');
  });

  it('takes a held ticker from the portfolio without asking the service and keeps a sector chosen by hand', async () => {
    const held: Holding = { id: 'h1', market: 'US', code: 'xom ', broker: 'Alpha', sector: 'Energy', sub_sector: 'Coal' };
    const { context, record } = contextFor(stateWith([held]));
    openHoldingEditor(context);
    const sector = control<HTMLSelectElement>('sector');
    sector.value = '';
    sector.dispatchEvent(new Event('change'));
    type('code', 'XOM');
    control<HTMLInputElement>('code').dispatchEvent(new Event('blur'));
    await flush();
    expect(record.lookups).toHaveLength(0);
    expect(sector.value).toBe('');
    expect(control<HTMLSelectElement>('sub_sector').value).toBe('Coal');
  });

  it('asks at once for the id of an existing holding without one and offers delete', () => {
    const holding: Holding = { market: 'XX', code: 'AAPL', broker: 'alpha', sector: 'Tech', sub_sector: 'Phones', quantity: 1 };
    const { context, record } = contextFor(stateWith([holding]));
    openHoldingEditor(context, 0);
    expect(record.listed).toEqual([['holdings', 0]]);
    expect(holding.id).toBeUndefined();
    expect(control<HTMLSelectElement>('market').value).toBe('US');
    expect(control<HTMLSelectElement>('broker').value).toBe('Alpha');
    expect(document.querySelector('.dialog-delete')).not.toBeNull();
    // Opening with a sector and an industry schedules no lookup: both count as chosen.
    vi.advanceTimersByTime(1000);
    expect(record.lookups).toHaveLength(0);
  });

  it('without any brokerage the broker select is empty and saving asks for the required fields', async () => {
    const state = stateWith([]);
    state.brokerages = [];
    const { context, record } = contextFor(state);
    openHoldingEditor(context);
    expect(control<HTMLSelectElement>('broker').options).toHaveLength(0);
    type('code', 'MSFT');
    type('quantity', '1');
    form().requestSubmit();
    await flush();
    expect(document.querySelector('[role=alert]')!.textContent).toBe('Brokerage, market, ticker and currency are required.');
    expect(record.saved).toEqual([]);
  });

  it('does nothing for an index with no holding', () => {
    const { context } = contextFor(stateWith([]));
    openHoldingEditor(context, 3);
    expect(form()).toBeNull();
  });

  it('fails with noCashPair before any dialog opens', () => {
    const state = stateWith([]);
    state.brokerages = [];
    const { context } = contextFor(state);
    expect(() => openBalanceEditor(context)).toThrow('No unused cash account combination is available. Add a brokerage first.');
    expect(form()).toBeNull();
  });
});
