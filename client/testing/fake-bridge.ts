// A scripted bridge: every call waits until the test answers or fails it, in any order.
// Commands given an automatic answer resolve at once.

import type { Bridge } from '../bridge';

export interface BridgeCall {
  readonly name: string;
  readonly args: Record<string, unknown>;
  settled: boolean;
  resolve(value: unknown): void;
  reject(text: string): void;
}

type AutoAnswer = (args: Record<string, unknown>) => unknown;

export class FakeBridge implements Bridge {
  readonly calls: BridgeCall[] = [];
  readonly opened: string[] = [];
  readonly events: string[] = [];
  openFailure: string | null = null;
  private deepLinkHandler: ((urls: string[]) => void) | null = null;
  private readonly automatic = new Map<string, AutoAnswer>();

  /** Answers every later call of `name` at once; a thrown text becomes the failure. */
  auto(name: string, answer: AutoAnswer): this {
    this.automatic.set(name, answer);
    return this;
  }

  invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
    this.events.push(`invoke:${name}`);
    return new Promise<T>((resolve, reject) => {
      const call: BridgeCall = {
        name,
        args,
        settled: false,
        resolve: (value) => {
          call.settled = true;
          resolve(value as T);
        },
        reject: (text) => {
          call.settled = true;
          reject(text);
        },
      };
      this.calls.push(call);
      const answer = this.automatic.get(name);
      if (answer) {
        try {
          call.resolve(answer(args));
        } catch (failure) {
          call.reject(String(failure));
        }
      }
    });
  }

  async listenDeepLinks(handler: (urls: string[]) => void): Promise<() => void> {
    this.events.push('listenDeepLinks');
    this.deepLinkHandler = handler;
    return () => {
      this.deepLinkHandler = null;
    };
  }

  async openUrl(url: string): Promise<void> {
    this.events.push('openUrl');
    if (this.openFailure !== null) throw this.openFailure;
    this.opened.push(url);
  }

  deliverDeepLinks(urls: string[]): void {
    if (!this.deepLinkHandler) throw new Error('no deep-link handler registered');
    this.deepLinkHandler(urls);
  }

  callsOf(name: string): BridgeCall[] {
    return this.calls.filter((call) => call.name === name);
  }

  pending(name?: string): BridgeCall[] {
    return this.calls.filter((call) => !call.settled && (name === undefined || call.name === name));
  }

  /** The oldest unanswered call of `name`. */
  next(name: string): BridgeCall {
    const call = this.pending(name)[0];
    if (!call) throw new Error(`no pending ${name} call`);
    return call;
  }

  answer(name: string, value: unknown): BridgeCall {
    const call = this.next(name);
    call.resolve(value);
    return call;
  }

  fail(name: string, text: string): BridgeCall {
    const call = this.next(name);
    call.reject(text);
    return call;
  }
}

/** Lets every continuation that is already runnable run (promise chains of any depth). */
export async function flush(rounds = 50): Promise<void> {
  for (let round = 0; round < rounds; round += 1) await Promise.resolve();
}
