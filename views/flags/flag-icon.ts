// A flag text drawn as a small vector image; never shown as an emoji.

import { h } from '../dom';
import { drawing } from '../svg';
import { flagRegion } from './decode';
import { FLAG_HEIGHT, FLAG_WIDTH } from './shapes';
import { DRAWN_REGIONS, flagShapes } from './drawings';

/** The drawing for a catalogue flag text, hidden from assistive technology. */
export function flagIcon(flag: string): HTMLElement {
  const region = flagRegion(flag);
  const image = drawing(`0 0 ${FLAG_WIDTH} ${FLAG_HEIGHT}`, flagShapes(region), {
    preserveAspectRatio: 'none',
    focusable: 'false',
  });
  return h('span', { class: 'flag-icon', 'aria-hidden': 'true', 'data-flag': region !== null && DRAWN_REGIONS.includes(region) ? region : 'globe' }, image);
}
