// Swapping a view's blocks for freshly built ones while keeping each shown block that equals
// its fresh twin: an unchanged block is then neither styled nor laid out again.

/**
 * Makes `fresh` the element children of `host`. When the host shows as many elements as there
 * are fresh ones, each shown element equal to its fresh counterpart (same tags, attributes and
 * texts throughout) and allowed by `keep` stays; the others are replaced. Otherwise every
 * child is replaced.
 */
export function replaceKeepingEqual(host: Element, fresh: readonly Element[], keep: (element: Element) => boolean = () => true): void {
  const shown = Array.from(host.children);
  if (shown.length !== fresh.length || host.childNodes.length !== shown.length) {
    host.replaceChildren(...fresh);
    return;
  }
  fresh.forEach((element, index) => {
    const old = shown[index]!;
    if (!keep(element) || !old.isEqualNode(element)) old.replaceWith(element);
  });
}
