// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { replaceKeepingEqual } from './keep-equal';

function block(markup: string): Element {
  const holder = document.createElement('div');
  holder.innerHTML = markup;
  return holder.firstElementChild!;
}

function host(...markups: string[]): { host: HTMLElement; shown: Element[] } {
  const element = document.createElement('main');
  const shown = markups.map(block);
  element.append(...shown);
  return { host: element, shown };
}

describe('replaceKeepingEqual', () => {
  it('keeps each shown block equal to its fresh twin and replaces the others in place', () => {
    const { host: main, shown } = host('<p class="a">one</p>', '<p class="b">two</p>', '<div><span title="x">three</span></div>');
    const fresh = [block('<p class="a">one</p>'), block('<p class="b">2</p>'), block('<div><span title="y">three</span></div>')];
    replaceKeepingEqual(main, fresh);
    expect([...main.children]).toEqual([shown[0], fresh[1], fresh[2]]);
    expect(main.innerHTML).toBe('<p class="a">one</p><p class="b">2</p><div><span title="y">three</span></div>');
  });

  it.each([
    ['a block more', ['<p>one</p>'], ['<p>one</p>', '<p>two</p>']],
    ['a block fewer', ['<p>one</p>', '<p>two</p>'], ['<p>one</p>']],
    ['text beside the blocks', ['<p>one</p>', 'loose text'], ['<p>one</p>']],
  ])('replaces every child with %s', (_case, shownMarkup, freshMarkup) => {
    const main = document.createElement('main');
    main.innerHTML = shownMarkup.join('');
    const kept = main.firstElementChild;
    const fresh = freshMarkup.map(block);
    replaceKeepingEqual(main, fresh);
    expect([...main.childNodes]).toEqual(fresh);
    expect(main.firstElementChild).not.toBe(kept);
  });

  it('replaces an equal block that may not be kept', () => {
    const { host: main, shown } = host('<p>one</p>', '<div class="grid-host"></div>');
    const grid = block('<div class="grid-host"></div>');
    replaceKeepingEqual(main, [block('<p>one</p>'), grid], (element) => element !== grid);
    expect([...main.children]).toEqual([shown[0], grid]);
  });
});
