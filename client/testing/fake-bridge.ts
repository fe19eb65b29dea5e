// A scripted bridge: every call waits until the test answers or fails it, in any order.
// Commands given an automatic answer resolve at once.

import type { Bridge } from '../bridge';
import type { CommandArgs, CommandName, CommandResult, InvokeArgs } from '../commands';

export interface BridgeCall {
  readonly name: CommandName;
  readonly args: Record<string, unknown>;
  settled: boolean;
  resolve(value: unknown): void;
  reject(text: string): void;
}

/** An automatic answer; tests may answer with partial records, so the result is not checked. */
type AutoAnswer<K extends CommandName> = (args: CommandArgs<K>) => CommandResult<K> | unknown;

export class FakeBridge implements Bridge {
  readonly calls: BridgeCall[] = [];
  readonly opened: string[] = [];
  readonly events: string[] = [];
  openFailure: string | null = null;
  private deepLinkHandler: ((urls: string[]) => void) | null = null;
  private readonly automatic = new Map<CommandName, AutoAnswer<never>>();

  /** Answers every later call of `name` at once; a thrown text becomes the failure. */
  auto<K extends CommandName>(name: K, answer: AutoAnswer<K>): this {
    this.automatic.set(name, answer as AutoAnswer<never>);
    return this;
  }

  invoke<K extends CommandName>(name: K, ...argList: InvokeArgs<K>): Promise<CommandResult<K>> {
    this.events.push(`invoke:${name}`);
    const args = (argList[0] ?? {}) as Record<string, unknown>;
    return new Promise<CommandResult<K>>((resolve, reject) => {
      const call: BridgeCall = {
        name,
        args,
        settled: false,
        resolve: (value) => {
          call.settled = true;
          resolve(value as CommandResult<K>);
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
          call.resolve(answer(args as never));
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

  callsOf(name: CommandName): BridgeCall[] {
    return this.calls.filter((call) => call.name === name);
  }

  pending(name?: CommandName): BridgeCall[] {
    return this.calls.filter((call) => !call.settled && (name === undefined || call.name === name));
  }

  /** The oldest unanswered call of `name`. */
  next(name: CommandName): BridgeCall {
    const call = this.pending(name)[0];
    if (!call) throw new Error(`no pending ${name} call`);
    return call;
  }

  answer(name: CommandName, value: unknown): BridgeCall {
    const call = this.next(name);
    call.resolve(value);
    return call;
  }

  fail(name: CommandName, text: string): BridgeCall {
    const call = this.next(name);
    call.reject(text);
    return call;
  }
}

/** Lets every continuation that is already runnable run (promise chains of any depth). */
export async function flush(rounds = 50): Promise<void> {
  for (let round = 0; round < rounds; round += 1) await Promise.resolve();
}
