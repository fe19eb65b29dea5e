import { describe, expect, it } from 'vitest';
import type { PerformanceHistoryCache } from './records';
import { startInterface, type StartOptions } from './startup';
import { FakeBridge, flush } from './testing/fake-bridge';
import { FakeClock } from './testing/fake-clock';
import { MemoryStore, recordingViews, session } from './testing/test-app';
import { testCrypto } from './testing/test-crypto';

const CACHE: PerformanceHistoryCache = {
  revision: 1,
  snapshots: [{ revision: 1, date: '2025-01-01', payload: { holdings: [], cash_balances: [] } }],
  benchmark: [],
  status: 'ready',
};

function options(store = new MemoryStore()) {
  const bridge = new FakeBridge();
  const views = recordingViews();
  const start: StartOptions = {
    root: {} as HTMLElement,
    createViews: () => views,
    bridge,
    clock: new FakeClock(),
    store,
    crypto: testCrypto,
    apiBaseUrl: 'http://127.0.0.1:8787',
  };
  return { start, bridge, views, store };
}

describe('start-up', () => {
  it('stops without a root element', async () => {
    const { start, bridge } = options();
    await expect(startInterface({ ...start, root: null })).rejects.toThrow('Application root was not found.');
    expect(bridge.events).toEqual([]);
  });

  it('registers for callbacks before reading the stored session and draws nothing until it answers', async () => {
    const { start, bridge, views } = options();
    const starting = startInterface(start);
    await flush();
    expect(bridge.events).toEqual(['listenDeepLinks', 'invoke:load_session']);
    expect(views.drawn).toEqual([]);
    bridge.answer('load_session', null);
    await starting;
    expect(views.drawn).toEqual(['login']);
  });

  it('shows the login view with the reason when the stored session cannot be read', async () => {
    const { start, bridge, views } = options();
    const starting = startInterface(start);
    await flush();
    bridge.fail('load_session', 'The keyring that holds the Tarnvelle session is locked. Unlock it and try again.');
    const app = await starting;
    expect(views.drawn).toEqual(['login']);
    expect(app.state.error).toBe('The keyring that holds the Tarnvelle session is locked. Unlock it and try again.');
  });

  it('restores the cache of the stored user and computes the range before loading the account', async () => {
    const store = new MemoryStore({ 'tarnvelle-performance-history:ada%40example.com': JSON.stringify(CACHE) });
    const { start, bridge } = options(store);
    const starting = startInterface(start);
    await flush();
    bridge.answer('load_session', session());
    await flush();
    expect(bridge.pending().map((call) => call.name)).toEqual(['calculate_performance_history', 'calculate_money_comparison']);
    bridge.fail('calculate_performance_history', 'Snapshots refused.');
    await flush();
    expect(bridge.next('get_portfolio').args.token).toBe('token-a');
    for (const call of bridge.pending()) call.reject('offline');
    const app = await starting;
    expect(app.state.performanceHistory).toEqual(CACHE);
    expect(app.state.performanceByRange).toEqual({});
    expect(app.state.error).toBe('offline');
  });
});
