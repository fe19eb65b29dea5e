// The flag pickers of the top bar: a pill trigger announcing a list box of flagged options.
// Pickers are built closed on every render; `setupFlagPickers` wires them afterwards.

import { h } from '../dom';
import { flagIcon } from '../flags/flag-icon';
import './pickers.css';

export type PickerId = 'reporting-currency' | 'language';

export interface PickerItem {
  readonly code: string;
  readonly label: string;
  /** The catalogue's flag text (regional indicators). */
  readonly flag: string;
}

export interface PickerIntents {
  /** Adopts the chosen code and renders the workspace again (synchronously). */
  choose(id: PickerId, code: string): void;
}

const GLOBE = '';

const triggerId = (id: string): string => `picker-${id}-trigger`;
const listId = (id: string): string => `picker-${id}-list`;

export function flagPicker(id: PickerId, label: string, value: string, items: readonly PickerItem[]): HTMLElement {
  const selected = items.find((item) => item.code === value) ?? items[0];
  const shown = selected?.label ?? value;
  const trigger = h(
    'button',
    {
      type: 'button',
      id: triggerId(id),
      class: 'flag-picker-trigger',
      'aria-haspopup': 'listbox',
      'aria-expanded': 'false',
      'aria-controls': listId(id),
      // The name starts with the text the trigger shows, so a user can name it by what they see.
      'aria-label': `${shown}, ${label}`,
    },
    flagIcon(selected?.flag ?? GLOBE),
    h('span', { class: 'flag-picker-label' }, shown),
    h('span', { class: 'flag-picker-chevron', 'aria-hidden': 'true' }),
  );
  const options = items.map((item) => {
    const isSelected = item === selected;
    return h(
      'li',
      {
        role: 'option',
        class: 'flag-picker-option',
        tabindex: -1,
        'aria-selected': isSelected ? 'true' : 'false',
        'data-code': item.code,
      },
      flagIcon(item.flag),
      h('span', { class: 'flag-picker-option-label' }, item.label),
      h('span', { class: 'flag-picker-check', 'aria-hidden': 'true' }, isSelected ? '✓' : ''),
    );
  });
  const list = h('ul', { id: listId(id), class: 'flag-picker-list', role: 'listbox', 'aria-label': label, hidden: true }, ...options);
  return h('div', { class: 'flag-picker', 'data-picker': id }, trigger, list);
}

function parts(picker: HTMLElement): { trigger: HTMLButtonElement; list: HTMLElement; options: HTMLElement[] } {
  const trigger = picker.querySelector<HTMLButtonElement>('.flag-picker-trigger')!;
  const list = picker.querySelector<HTMLElement>('.flag-picker-list')!;
  return { trigger, list, options: Array.from(list.querySelectorAll<HTMLElement>('[role=option]')) };
}

function isOpen(picker: HTMLElement): boolean {
  return !parts(picker).list.hidden;
}

export function closePicker(picker: HTMLElement): void {
  const { trigger, list } = parts(picker);
  list.hidden = true;
  trigger.setAttribute('aria-expanded', 'false');
  picker.classList.remove('flag-picker-open');
}

function openPicker(picker: HTMLElement): void {
  for (const other of Array.from(document.querySelectorAll<HTMLElement>('.flag-picker'))) {
    if (other !== picker && isOpen(other)) closePicker(other);
  }
  const { trigger, list } = parts(picker);
  list.hidden = false;
  trigger.setAttribute('aria-expanded', 'true');
  picker.classList.add('flag-picker-open');
}

function focusTarget(picker: HTMLElement, key: string): HTMLElement | undefined {
  const { options } = parts(picker);
  if (options.length === 0) return undefined;
  if (key === 'Home') return options[0];
  if (key === 'End') return options[options.length - 1];
  const current = options.indexOf(document.activeElement as HTMLElement);
  if (current < 0) return options.find((option) => option.getAttribute('aria-selected') === 'true') ?? options[0];
  const step = key === 'ArrowDown' ? 1 : -1;
  return options[(current + step + options.length) % options.length];
}

const MOVE_KEYS = new Set(['ArrowDown', 'ArrowUp', 'Home', 'End']);

function wirePicker(picker: HTMLElement, on: PickerIntents): void {
  const id = picker.dataset.picker as PickerId;
  const { trigger, list } = parts(picker);
  const choose = (option: HTMLElement): void => {
    const code = option.dataset.code;
    if (code === undefined) return;
    closePicker(picker);
    on.choose(id, code);
    // The render built a new picker: the focus goes to its trigger.
    document.getElementById(triggerId(id))?.focus();
  };
  trigger.addEventListener('click', () => {
    if (isOpen(picker)) closePicker(picker);
    else openPicker(picker);
  });
  list.addEventListener('click', (event) => {
    const option = (event.target as Element).closest<HTMLElement>('[role=option]');
    if (option) choose(option);
  });
  picker.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      if (!isOpen(picker)) return;
      event.preventDefault();
      closePicker(picker);
      trigger.focus();
      return;
    }
    if (MOVE_KEYS.has(event.key)) {
      event.preventDefault();
      openPicker(picker);
      focusTarget(picker, event.key)?.focus();
      return;
    }
    const option = (event.target as Element).closest<HTMLElement>('[role=option]');
    if (option && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      choose(option);
    }
  });
  picker.addEventListener('focusout', (event) => {
    const next = event.relatedTarget as Node | null;
    if (next && picker.contains(next)) return;
    if (isOpen(picker)) closePicker(picker);
  });
}

const wired = new WeakSet<HTMLElement>();

/** Wires every picker under `root` not wired yet; called after each render. */
export function setupFlagPickers(root: ParentNode, on: PickerIntents): void {
  for (const picker of Array.from(root.querySelectorAll<HTMLElement>('.flag-picker'))) {
    if (wired.has(picker)) continue;
    wired.add(picker);
    wirePicker(picker, on);
  }
}

let dismissalInstalled = false;

/** Once per document: a pointer press outside an open picker closes it. */
export function installPickerDismissal(doc: Document = document): void {
  if (dismissalInstalled) return;
  dismissalInstalled = true;
  doc.addEventListener('pointerdown', (event) => {
    const target = event.target as Node | null;
    for (const picker of Array.from(doc.querySelectorAll<HTMLElement>('.flag-picker'))) {
      if (isOpen(picker) && !(target && picker.contains(target))) closePicker(picker);
    }
  });
}
