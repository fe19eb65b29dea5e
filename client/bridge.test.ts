// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEEP_LINK_EVENT, invoke, listenDeepLinks, openUrl } from './bridge';
import type { CommandName } from './commands';

// A host page script's `post`, answering each message text as the test says.
function installHost(answer: (message: { cmd: string; args: unknown }) => Promise<unknown>) {
  const post = vi.fn((text: string) => answer(JSON.parse(text)));
  window.tarnvelleHost = Object.freeze({ post });
  return post;
}

afterEach(() => {
  delete window.tarnvelleHost;
});

describe('invoke', () => {
  it('posts one JSON message with the command and its arguments and resolves with the answer', async () => {
    const post = installHost(async () => ({ total_value_usd: 1 }));
    await expect(invoke('analyze_holdings', { holdings: [] })).resolves.toEqual({ total_value_usd: 1 });
    expect(post).toHaveBeenCalledWith('{"cmd":"analyze_holdings","args":{"holdings":[]}}');
  });

  it('sends an empty argument object when none is given', async () => {
    const post = installHost(async () => null);
    await expect(invoke('load_session')).resolves.toBeNull();
    expect(post).toHaveBeenCalledWith('{"cmd":"load_session","args":{}}');
  });

  it('gives each call its own answer when the host answers out of order', async () => {
    const pending = new Map<string, (value: unknown) => void>();
    installHost((message) => new Promise((resolve) => pending.set(message.cmd, resolve)));
    const first = invoke('load_session');
    const second = invoke('get_currencies', { token: 't' });
    pending.get('get_currencies')!(['USD']);
    pending.get('load_session')!(null);
    await expect(Promise.all([first, second])).resolves.toEqual([null, ['USD']]);
  });

  it.each([
    ['an Error from the host', new Error('Command nope not found'), 'Command nope not found'],
    ['a plain text', 'invalid args `token` for command `get_portfolio`: x', 'invalid args `token` for command `get_portfolio`: x'],
    ['another value', 42, '42'],
  ])('rejects with the failure as a plain text for %s', async (_, failure, text) => {
    installHost(() => Promise.reject(failure));
    await expect(invoke('nope' as CommandName)).rejects.toBe(text);
  });

  it('rejects with the failure text when post itself throws', async () => {
    window.tarnvelleHost = {
      post: () => {
        throw new Error('The message could not be sent.');
      },
    };
    await expect(invoke('load_session')).rejects.toBe('The message could not be sent.');
  });

  it('rejects with a text when the page runs outside the host', async () => {
    await expect(invoke('load_session')).rejects.toBe('The Tarnvelle host is not available.');
    await expect(openUrl('https://example.com/')).rejects.toBe('The Tarnvelle host is not available.');
  });
});

describe('openUrl', () => {
  it('posts the address as it is in the open_url message', async () => {
    const post = installHost(async () => null);
    await openUrl('https://example.com/a?b=c');
    expect(post).toHaveBeenCalledWith('{"cmd":"open_url","args":{"url":"https://example.com/a?b=c"}}');
  });

  it('rejects with the refusal text', async () => {
    installHost(() => Promise.reject(new Error('Only http, https, mailto and tel addresses can be opened outside Tarnvelle.')));
    await expect(openUrl('file:///etc/passwd')).rejects.toBe(
      'Only http, https, mailto and tel addresses can be opened outside Tarnvelle.',
    );
  });
});

describe('listenDeepLinks', () => {
  it('passes each event\'s addresses on until unsubscribed', async () => {
    const received: string[][] = [];
    const stop = await listenDeepLinks((urls) => received.push(urls));
    window.dispatchEvent(new CustomEvent(DEEP_LINK_EVENT, { detail: ['tarnvelle://oauth/callback?code=x'] }));
    window.dispatchEvent(new CustomEvent(DEEP_LINK_EVENT, { detail: ['tarnvelle://a', 7, 'tarnvelle://b'] }));
    window.dispatchEvent(new CustomEvent(DEEP_LINK_EVENT, { detail: 'not a list' }));
    stop();
    window.dispatchEvent(new CustomEvent(DEEP_LINK_EVENT, { detail: ['tarnvelle://late'] }));
    expect(received).toEqual([['tarnvelle://oauth/callback?code=x'], ['tarnvelle://a', 'tarnvelle://b']]);
  });
});
