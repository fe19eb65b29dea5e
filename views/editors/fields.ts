// Captioned form fields of the editor dialogs. Values enter as properties and option texts as
// text, so a record text never becomes markup.

import { brokerKey } from '../../client/broker-key';
import { h } from '../dom';

let fieldCount = 0;

/** A caption above its control, tied to it for assistive technology. */
export function field(label: string, control: HTMLElement, wide = false): HTMLElement {
  const id = control.id || `field-${++fieldCount}`;
  control.id = id;
  return h(
    'div',
    { class: wide ? 'dialog-field dialog-field-wide' : 'dialog-field' },
    h('label', { class: 'dialog-caption', for: id }, label),
    control,
  );
}

export function textInput(name: string, value: string, placeholder = ''): HTMLInputElement {
  const input = h('input', {
    class: 'dialog-control',
    type: 'text',
    name,
    required: true,
    autocomplete: 'off',
    spellcheck: 'false',
    placeholder: placeholder || null,
  });
  input.value = value;
  return input;
}

/** A required number with any step and a lower bound. */
export function numberInput(name: string, value: number | null | undefined, minimum = 0): HTMLInputElement {
  const input = h('input', {
    class: 'dialog-control',
    type: 'number',
    name,
    required: true,
    step: 'any',
    min: String(minimum),
    inputmode: 'decimal',
  });
  input.value = typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
  return input;
}

/**
 * A select whose options are exactly `items`, each option's value its text. It starts on the
 * option equal to `selected`; a broker written with other case or blanks starts on its own
 * name (the lists hold one spelling per broker key); otherwise on the first option.
 */
export function selectInput(name: string, selected: string, items: readonly string[]): HTMLSelectElement {
  const select = h('select', { class: 'dialog-control', name });
  for (const item of items) select.appendChild(h('option', { value: item }, item));
  const exact = items.indexOf(selected);
  const byKey = exact >= 0 ? exact : items.findIndex((item) => brokerKey(item) === brokerKey(selected) && brokerKey(item) !== '');
  select.selectedIndex = items.length === 0 ? -1 : Math.max(byKey, 0);
  return select;
}

/** A classification select: one option, the initial value, until the dialog fills it. */
export function classificationField(label: string, name: string, value: string): HTMLElement {
  return field(label, selectInput(name, value, [value]));
}

export function textArea(name: string, value: string): HTMLTextAreaElement {
  const area = h('textarea', { class: 'dialog-control', name, rows: 2 });
  area.value = value;
  return area;
}

/** Replaces a select's options and selection. */
export function fillSelect(select: HTMLSelectElement, options: readonly string[], selected: string): void {
  select.textContent = '';
  for (const option of options) select.appendChild(h('option', { value: option }, option));
  select.value = selected;
}
