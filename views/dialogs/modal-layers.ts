// Modal layers: while a layer is open everything else in the document is inert, the keyboard
// focus cycles inside the top layer, and closing the layer gives the focus back to the control
// that opened it. A layer opened from another (the delete confirmation over an editor) stacks.

interface Layer {
  readonly element: HTMLElement;
  readonly onEscape: () => void;
  readonly opener: Element | null;
  readonly openerId: string;
  /** The elements this layer made inert, to be released when it closes. */
  readonly madeInert: HTMLElement[];
}

const layers: Layer[] = [];

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusableIn(element: HTMLElement): HTMLElement[] {
  return [...element.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((candidate) => !candidate.closest('[inert]'));
}

function trapTab(layer: Layer, event: KeyboardEvent): void {
  if (event.key !== 'Tab') return;
  const focusable = focusableIn(layer.element);
  if (focusable.length === 0) {
    event.preventDefault();
    return;
  }
  const first = focusable[0]!;
  const last = focusable[focusable.length - 1]!;
  const active = document.activeElement;
  const inside = active instanceof Node && layer.element.contains(active);
  if (event.shiftKey && (active === first || !inside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !inside)) {
    event.preventDefault();
    first.focus();
  }
}

// One document-wide handler serves the top layer, so Tab and Escape work wherever the focus
// is, also on the page body after a click on a dialog's empty space.
let listening = false;

function onKeyDown(event: KeyboardEvent): void {
  const layer = layers[layers.length - 1];
  if (!layer) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    layer.onEscape();
    return;
  }
  trapTab(layer, event);
}

/** Adds `element` to the document as the top modal layer; Escape there calls `onEscape`. */
export function openLayer(element: HTMLElement, onEscape: () => void): void {
  if (!listening) {
    document.addEventListener('keydown', onKeyDown, true);
    listening = true;
  }
  const opener = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
  document.body.appendChild(element);
  const madeInert: HTMLElement[] = [];
  for (const sibling of [...document.body.children]) {
    if (sibling === element || !(sibling instanceof HTMLElement) || sibling.inert) continue;
    sibling.inert = true;
    madeInert.push(sibling);
  }
  layers.push({ element, onEscape, opener, openerId: opener?.id ?? '', madeInert });
}

/** Removes the layer, releases what it made inert and returns the focus to its opener. */
export function closeLayer(element: HTMLElement): void {
  const index = layers.findIndex((layer) => layer.element === element);
  if (index < 0) return;
  const [layer] = layers.splice(index, 1);
  element.remove();
  for (const sibling of layer!.madeInert) sibling.inert = false;
  returnFocus(layer!);
}

// A render while the dialog was open may have replaced the opener with a new element of the
// same id; the focus goes to that one then.
function returnFocus(layer: Layer): void {
  let target: Element | null = layer.opener;
  if (!target?.isConnected && layer.openerId) target = document.getElementById(layer.openerId);
  if (target instanceof HTMLElement && target.isConnected && !target.closest('[inert]')) target.focus();
}
