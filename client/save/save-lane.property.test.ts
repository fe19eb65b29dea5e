// The save lane against a scripted service that fails, stalls and answers out of order, under
// random sequences of edits, deletes, saves, sign-outs and sign-ins. Whatever happens, no
// row of one account is ever sent to or stored for another, the service never stores an
// older request of a user after a newer one, and once the service answers again the last
// state the signed-in user made is the state stored for that user.

import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { onAuthenticated, signOut } from '../account/session-flows';
import type { CashBalance, Holding, PortfolioPayload } from '../records';
import { flush, type BridgeCall } from '../testing/fake-bridge';
import { createTestApp, holding, session, type TestApp } from '../testing/test-app';
import { deleteRow } from './delete-row';
import { persist, portfolioData, saveEditor } from './save-lane';

const USERS = ['ann', 'bob', 'cat'] as const;
type User = (typeof USERS)[number];

interface Lists {
  holdings: Holding[];
  cash_balances: CashBalance[];
}

const SERVICE_CALLS = new Set([
  'save_portfolio',
  'get_portfolio',
  'get_currencies',
  'get_languages',
  'get_brokerages',
  'get_gics_classifications',
  'get_transactions',
  'fetch_stock_quote',
]);

/** The lists as content: member order does not matter (adopting a save moves the day change last). */
function content(lists: Lists): string {
  const sorted = (value: unknown): unknown =>
    Array.isArray(value)
      ? value.map(sorted)
      : value !== null && typeof value === 'object'
        ? Object.fromEntries(Object.entries(value).sort(([a], [b]) => (a < b ? -1 : 1)).map(([k, v]) => [k, sorted(v)]))
        : value;
  return JSON.stringify(sorted(JSON.parse(portfolioData(lists))));
}

/** Which account a row belongs to: every row id starts with its owner's name. */
const ownerOf = (row: { id?: string | null }): string => String(row.id ?? '').split('-')[0]!;

/**
 * The portfolio service, scripted: a request is applied only when the test processes it, in
 * any order, or fails without effect, or stalls until the end. Sign-out revokes the token as
 * the real service does, so a stalled request of an ended session is refused when it lands.
 */
class ScriptedService {
  readonly stored = new Map<User, Lists>();
  readonly violations: string[] = [];
  private readonly users = new Map<string, User>();
  private readonly sentAt = new Map<BridgeCall, number>();
  private readonly lastStoredAt = new Map<User, number>();
  private sent = 0;
  private tokens = 0;

  constructor(private readonly test: TestApp) {
    for (const user of USERS) {
      this.stored.set(user, { holdings: [holding(`${user}-0`, 'AAPL', { note: `${user} start` })], cash_balances: [] });
    }
    const { bridge } = test;
    bridge.auto('analyze_holdings', () => ({ total_market_value_usd: 0, positions: [], by_market: [], by_sector: [], by_broker: [] }));
    bridge.auto('logout_remote', ({ token }) => void this.users.delete(String(token)));
    bridge.auto('clear_session', () => null);
    bridge.auto('calculate_performance_history', () => ({ account: [], spx: [] }));
    bridge.auto('get_performance_history', () => {
      throw 'No history in this test.';
    });
  }

  signIn(user: User): string {
    this.tokens += 1;
    const token = `${user}-token-${this.tokens}`;
    this.users.set(token, user);
    return token;
  }

  /** Service calls not yet answered, oldest first; each save is checked when it is sent. */
  pending(): BridgeCall[] {
    const calls = this.test.bridge.pending().filter((call) => SERVICE_CALLS.has(call.name));
    for (const call of calls) {
      if (call.name !== 'save_portfolio' || this.sentAt.has(call)) continue;
      this.sentAt.set(call, ++this.sent);
      const sender = String(call.args.token).split('-')[0];
      const payload = call.args.payload as PortfolioPayload;
      for (const row of [...payload.holdings, ...payload.cash_balances]) {
        if (ownerOf(row) !== sender) this.violations.push(`${sender}'s save carried ${String(row.id)}`);
      }
      const open = calls.filter((other) => other.name === 'save_portfolio' && other.args.token === call.args.token);
      if (open.length > 1) this.violations.push(`two saves out at once for ${String(call.args.token)}`);
    }
    return calls;
  }

  process(call: BridgeCall, outcome: 'answer' | 'fail'): void {
    if (outcome === 'fail') return call.reject('The service is unavailable.');
    const user = this.users.get(String(call.args.token));
    if (user === undefined) return call.reject('Your session has expired.');
    switch (call.name) {
      case 'save_portfolio': {
        const payload = call.args.payload as PortfolioPayload;
        const lists: Lists = JSON.parse(JSON.stringify({ holdings: payload.holdings, cash_balances: payload.cash_balances }));
        for (const row of [...lists.holdings, ...lists.cash_balances]) {
          if (ownerOf(row) !== user) this.violations.push(`${String(row.id)} stored for ${user}`);
        }
        const at = this.sentAt.get(call)!;
        if (at < (this.lastStoredAt.get(user) ?? 0)) this.violations.push(`an older save of ${user} stored over a newer one`);
        this.lastStoredAt.set(user, at);
        this.stored.set(user, lists);
        return call.resolve(JSON.parse(JSON.stringify(lists)));
      }
      case 'get_portfolio':
        return call.resolve(JSON.parse(JSON.stringify(this.stored.get(user))));
      case 'fetch_stock_quote':
        return call.resolve({ symbol: call.args.symbol, price: 10 + (this.sent % 7), previous_close: 10 });
      default:
        return call.resolve([]);
    }
  }
}

type Step =
  | { kind: 'signIn'; user: User }
  | { kind: 'signOut' }
  | { kind: 'edit'; row: number; add: boolean }
  | { kind: 'delete'; row: number; confirmLater: boolean }
  | { kind: 'save' }
  | { kind: 'answer'; pick: number; fail: boolean }
  | { kind: 'timers' }
  | { kind: 'confirm'; agree: boolean };

const step: fc.Arbitrary<Step> = fc.oneof(
  { arbitrary: fc.record({ kind: fc.constant('signIn' as const), user: fc.constantFrom(...USERS) }), weight: 2 },
  { arbitrary: fc.constant({ kind: 'signOut' as const }), weight: 1 },
  { arbitrary: fc.record({ kind: fc.constant('edit' as const), row: fc.nat(4), add: fc.boolean() }), weight: 4 },
  { arbitrary: fc.record({ kind: fc.constant('delete' as const), row: fc.nat(4), confirmLater: fc.boolean() }), weight: 2 },
  { arbitrary: fc.constant({ kind: 'save' as const }), weight: 1 },
  // Most requests are answered, one in four fails.
  {
    arbitrary: fc.record({ kind: fc.constant('answer' as const), pick: fc.nat(20), fail: fc.nat(3).map((n) => n === 0) }),
    weight: 10,
  },
  { arbitrary: fc.constant({ kind: 'timers' as const }), weight: 2 },
  { arbitrary: fc.record({ kind: fc.constant('confirm' as const), agree: fc.boolean() }), weight: 1 },
);

async function run(steps: Step[]): Promise<void> {
  const test = createTestApp();
  const { app } = test;
  const service = new ScriptedService(test);
  const confirmations: Array<(agree: boolean) => void> = [];
  let edits = 0;
  const ignore = (work: Promise<unknown>) => void work.catch(() => undefined);
  const userOf = () => (app.state.session ? (app.state.session.access_token.split('-')[0] as User) : null);

  for (const next of steps) {
    const user = userOf();
    switch (next.kind) {
      case 'signIn':
        if (!app.state.session) ignore(onAuthenticated(app, session(service.signIn(next.user), `${next.user}@example.com`)));
        break;
      case 'signOut':
        ignore(signOut(app));
        break;
      case 'edit': {
        // What an editor does: change the live list, then save with the token it opened with.
        const rows = app.state.portfolio?.holdings;
        if (!user || !rows) break;
        edits += 1;
        let row = rows[next.row % Math.max(rows.length, 1)];
        if (next.add || !row) {
          row = holding(`${user}-${edits}`, edits % 3 === 0 ? 'MSFT' : '');
          rows.push(row);
        }
        row.note = `${user} edit ${edits}`;
        ignore(saveEditor(app, app.state.session!.access_token, [row.id!]));
        break;
      }
      case 'delete': {
        const confirm = next.confirmLater
          ? () => new Promise<boolean>((resolve) => confirmations.push(resolve))
          : () => Promise.resolve(true);
        ignore(deleteRow(app, 'holdings', next.row, confirm, () => `${user}-new-${++edits}`));
        break;
      }
      case 'save':
        ignore(persist(app));
        break;
      case 'answer': {
        const calls = service.pending();
        if (calls.length > 0) service.process(calls[next.pick % calls.length]!, next.fail ? 'fail' : 'answer');
        break;
      }
      case 'timers':
        test.clock.runTimers();
        break;
      case 'confirm':
        confirmations.shift()?.(next.agree);
        break;
    }
    await flush();
    service.pending();
  }

  // The user stops; open confirmations are declined and the service answers everything.
  for (const decline of confirmations.splice(0)) decline(false);
  const settle = async () => {
    for (let round = 0; round < 200; round += 1) {
      await flush();
      test.clock.runTimers();
      const calls = service.pending();
      if (calls.length === 0 && test.clock.pendingTimers === 0) return;
      for (const call of calls) service.process(call, 'answer');
    }
    throw new Error('the app did not settle');
  };
  await settle();
  const user = userOf();
  if (user && app.state.portfolio) {
    ignore(persist(app));
    await settle();
  }

  expect(service.violations).toEqual([]);
  for (const row of app.state.portfolio?.holdings ?? []) expect(ownerOf(row)).toBe(user);
  if (user && app.state.portfolio) {
    expect(content(service.stored.get(user)!)).toBe(content(app.state.portfolio));
  }
}

describe('save lane under a failing, stalling, reordering service', () => {
  it('keeps every account to its own rows and stores each user’s last state', async () => {
    await fc.assert(fc.asyncProperty(fc.array(step, { minLength: 10, maxLength: 80, size: 'max' }), run), { numRuns: 400 });
  }, 60_000);
});
