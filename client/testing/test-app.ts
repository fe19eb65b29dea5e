// An app wired to a scripted bridge, a fixed clock, a memory store and recording views.

import { SignIn } from '../auth/sign-in';
import type { AuthSession, Holding, Portfolio } from '../records';
import { refreshListAfterSaves } from '../save/list-refresh';
import { type App, createController, createState, type Views } from '../state';
import type { KeyValueStore } from '../storage';
import { FakeBridge } from './fake-bridge';
import { FakeClock } from './fake-clock';
import { testCrypto } from './test-crypto';

export class MemoryStore implements KeyValueStore {
  readonly items = new Map<string, string>();
  failWrites = false;

  constructor(initial: Record<string, string> = {}) {
    for (const [key, value] of Object.entries(initial)) this.items.set(key, value);
  }

  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('The quota has been exceeded.');
    this.items.set(key, value);
  }
}

export interface RecordingViews extends Views {
  /** "login" or "workspace" per render, in order. */
  readonly drawn: string[];
}

export function recordingViews(): RecordingViews {
  const drawn: string[] = [];
  return {
    drawn,
    renderLogin: () => void drawn.push('login'),
    renderWorkspace: () => void drawn.push('workspace'),
    renderDataGrid: () => void drawn.push('grid'),
    stopObservers: () => undefined,
  };
}

export interface TestApp {
  app: App;
  bridge: FakeBridge;
  clock: FakeClock;
  store: MemoryStore;
  views: RecordingViews;
}

export function createTestApp(options: { store?: Record<string, string>; now?: string } = {}): TestApp {
  const bridge = new FakeBridge();
  const clock = new FakeClock(options.now);
  const store = new MemoryStore(options.store);
  const views = recordingViews();
  const app: App = {
    state: createState(store),
    control: createController(store),
    bridge,
    clock,
    store,
    signIn: new SignIn(bridge, testCrypto, 'http://127.0.0.1:8787'),
    views,
  };
  refreshListAfterSaves(app);
  return { app, bridge, clock, store, views };
}

export function session(token = 'token-a', email = 'ada@example.com'): AuthSession {
  return { access_token: token, name: 'Ada', email, picture: '' };
}

export function holding(id: string, code: string, extra: Partial<Holding> = {}): Holding {
  return {
    id,
    market: 'US',
    sector: 'Tech',
    sub_sector: '',
    code,
    currency: 'USD',
    broker: 'Alpha',
    average_price: 10,
    quantity: 2,
    current_price: 10,
    fx_to_usd: 1,
    note: '',
    ...extra,
  };
}

export function portfolio(holdings: Holding[] = [], extra: Partial<Portfolio> = {}): Portfolio {
  return { holdings, cash_balances: [], ...extra };
}

/** A signed-in app with a loaded portfolio. */
export function signedInApp(holdings: Holding[] = [], options: { store?: Record<string, string> } = {}): TestApp {
  const test = createTestApp(options);
  test.app.state.session = session();
  test.app.state.portfolio = portfolio(holdings);
  return test;
}
