// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { TransactionCreateInput } from '../../client/records';
import { createState, type AppState } from '../../client/state';
import type { EditorActions } from '../editors/editor-context';
import { openTransactionEditor } from './transaction-editor';

const flush = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

function signedIn(): AppState {
  const state = createState({ getItem: () => null, setItem: () => undefined });
  state.session = { access_token: 'token-a', name: 'Ada', email: 'a@example.com', picture: '' };
  state.portfolio = { holdings: [], cash_balances: [] };
  state.brokerages = [{ id: 'b2', name: 'Beta' }, { id: 'b1', name: 'alpha' }];
  return state;
}

function actions(sent: TransactionCreateInput[]): EditorActions {
  const none = async () => undefined;
  return {
    saveHolding: none, deleteHolding: none, saveBalance: none, deleteBalance: none, createBrokerage: none,
    createTransaction: async (_token, payload) => void sent.push(payload),
    classify: async () => null,
    newId: () => 'id',
    listedRecordId: () => null,
    now: () => new Date(2025, 2, 5, 9, 7, 42),
  };
}

const form = () => document.querySelector<HTMLFormElement>('.transaction-dialog .dialog-form');
const values = () => Object.fromEntries([...form()!.elements].filter((e) => (e as HTMLInputElement).name).map((e) => [(e as HTMLInputElement).name, (e as HTMLInputElement).value]));

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
});
afterEach(() => {
  document.body.innerHTML = '';
});

describe('transaction editor', () => {
  it('opens with its twelve fields and starting values', () => {
    const state = signedIn();
    state.classifications = [
      { sector_name: 'Energy', sub_industry_name: 'Coal' },
      { sector_name: 'Materials', sub_industry_name: 'Steel' },
    ];
    openTransactionEditor({ state, actions: actions([]) });
    expect(values()).toEqual({
      broker: 'alpha', market: 'US', code: '', transaction_type: 'BUY', quantity: '0', price: '0', commission: '0',
      currency: 'USD', sector: 'Energy', sub_sector: 'Coal', traded_at: expect.any(String), reason: '',
    });
    // The trade time as the interface's language (US English here) writes it.
    expect(values().traded_at!.replace(/\s/gu, ' ')).toBe('03/05/2025, 09:07 AM');
    expect(document.querySelector('.dialog-delete')).toBeNull();
    expect(document.querySelector('.dialog-title')!.textContent).toBe('Add Transaction');
  });

  it('starts on empty classifications without a catalogue and on the first catalogue currency', () => {
    const state = signedIn();
    state.currencies = [{ code: 'HKD', name: '', symbol: '', flag: '', fx_to_usd: 0.128 }, { code: 'USD', name: '', symbol: '', flag: '', fx_to_usd: 1 }];
    openTransactionEditor({ state, actions: actions([]) });
    expect([values().sector, values().sub_sector, values().currency]).toEqual(['', '', 'HKD']);
  });

  it.each([
    ['no session', (state: AppState) => void (state.session = null)],
    ['a transaction being created', (state: AppState) => void (state.transactionSaving = true)],
  ])('does not open with %s', (_name, change) => {
    const state = signedIn();
    change(state);
    openTransactionEditor({ state, actions: actions([]) });
    expect(form()).toBeNull();
  });

  it.each([
    // [language, the starting text, what the user types, the local time sent]
    ['ko-KR', /^2025\. 03\. 05\. \S+ 09:07$/u, '2025. 3. 6. 오후 3:30', '2025-03-06T15:30:00'],
    ['ja-JP', /^2025\/03\/05 09:07$/u, '2025/03/06 15:30', '2025-03-06T15:30:00'],
    ['en-GB', /^05\/03\/2025, 09:07$/u, '06/03/2025 15:30', '2025-03-06T15:30:00'],
    ['en-US', /^03\/05\/2025, 09:07 AM$/u, '3/6/2025, 3:30 PM', '2025-03-06T15:30:00'],
    ['zh-CN', /^2025-03-05 09:07$/u, '2025-03-06 15:30', '2025-03-06T15:30:00'],
    ['de-DE', /^05\.03\.2025, 09:07$/u, '6.3.2025 15:30:20', '2025-03-06T15:30:20'],
  ])('a %s editor shows and reads the trade time as that language writes it', async (language, shown, typed, sentLocal) => {
    const sent: TransactionCreateInput[] = [];
    const state = signedIn();
    state.language = language;
    openTransactionEditor({ state, actions: actions(sent) });
    const field = form()!.elements.namedItem('traded_at') as HTMLInputElement;
    expect(field.type).toBe('text');
    expect(field.value.replace(/\s/gu, ' ')).toMatch(shown);
    const set = (name: string, value: string) => {
      (form()!.elements.namedItem(name) as HTMLInputElement).value = value;
    };
    set('code', 'aapl');
    set('quantity', '1');
    set('price', '2');
    set('traded_at', typed);
    form()!.requestSubmit();
    await flush();
    expect(sent).toHaveLength(1);
    expect(sent[0]!.traded_at.slice(0, 19)).toBe(sentLocal);
    expect(sent[0]!.traded_at).toMatch(/[+-]\d\d:\d\d$/);
  });

  it('refuses a weekend in its error line and sends a weekday', async () => {
    const sent: TransactionCreateInput[] = [];
    openTransactionEditor({ state: signedIn(), actions: actions(sent) });
    const set = (name: string, value: string) => {
      (form()!.elements.namedItem(name) as HTMLInputElement).value = value;
    };
    set('code', 'aapl');
    set('quantity', '1');
    set('price', '2');
    set('traded_at', '2025-03-09T10:00');
    form()!.requestSubmit();
    await flush();
    expect(document.querySelector('[role=alert]')!.textContent).toBe('The selected date is a weekend; the market is closed.');
    set('traded_at', '2025-03-07T10:00');
    form()!.requestSubmit();
    await flush();
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ code: 'AAPL', traded_at: expect.stringMatching(/^2025-03-07T10:00:00[+-]\d\d:\d\d$/) });
    expect(form()).toBeNull();
  });
});
