// The modules of client/ and views/ import each other without a cycle. Type-only imports count
// too: they are erased from the bundle, but a cycle through them still ties the files together.

import { describe, expect, it } from 'vitest';

// Every module's text, keyed by its path from the repository root ("client/app.ts").
const SOURCES = new Map(
  Object.entries(
    import.meta.glob<string>(['./**/*.ts', '../views/**/*.ts'], { query: '?raw', import: 'default', eager: true }),
  ).map(([key, source]) => [key.startsWith('../') ? key.slice(3) : `client/${key.slice(2)}`, source]),
);

// `import … from './x'`, `import './x'` and `export … from './x'`, over several lines too.
const SPECIFIER = /^\s*(?:import|export)\b[^;'"]*?(?:\bfrom\s*)?['"](\.{1,2}\/[^'"]+)['"]/gm;

/** The relative specifiers of a module's import and export statements. */
function importedSpecifiers(source: string): string[] {
  return [...source.matchAll(SPECIFIER)].map((match) => match[1]!);
}

/** The module a relative specifier names from `from`; null for a stylesheet or another asset. */
function resolveModule(from: string, specifier: string): string | null {
  const parts = from.split('/').slice(0, -1);
  for (const part of specifier.split('/')) {
    if (part === '..') parts.pop();
    else if (part !== '.') parts.push(part);
  }
  const base = parts.join('/');
  return [base, `${base}.ts`, `${base}/index.ts`].find((path) => path.endsWith('.ts') && SOURCES.has(path)) ?? null;
}

/** The first cycle found by a depth-first walk, as a path that ends where it starts; or null. */
function findCycle(graph: ReadonlyMap<string, readonly string[]>): string[] | null {
  const done = new Set<string>();
  const path: string[] = [];
  const onPath = new Set<string>();
  const visit = (node: string): string[] | null => {
    if (onPath.has(node)) return [...path.slice(path.indexOf(node)), node];
    if (done.has(node)) return null;
    path.push(node);
    onPath.add(node);
    for (const next of graph.get(node) ?? []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    path.pop();
    onPath.delete(node);
    done.add(node);
    return null;
  };
  for (const node of graph.keys()) {
    const cycle = visit(node);
    if (cycle) return cycle;
  }
  return null;
}

describe('findCycle', () => {
  it.each([
    ['no edges', [['a', []]], null],
    ['a chain', [['a', ['b']], ['b', ['c']], ['c', []]], null],
    ['a diamond', [['a', ['b', 'c']], ['b', ['d']], ['c', ['d']], ['d', []]], null],
    ['a module importing itself', [['a', ['a']]], ['a', 'a']],
    ['two modules', [['a', ['b']], ['b', ['a']]], ['a', 'b', 'a']],
    ['a loop behind a chain', [['a', ['b']], ['b', ['c']], ['c', ['d']], ['d', ['b']]], ['b', 'c', 'd', 'b']],
  ] as const)('%s', (_name, edges, cycle) => {
    const graph = new Map(edges.map(([node, next]) => [node as string, next as readonly string[]]));
    expect(findCycle(graph)).toEqual(cycle);
  });
});

describe('importedSpecifiers', () => {
  it('reads value, type, side-effect, multi-line and re-export statements, and no package or comment', () => {
    const source = [
      "import { a, type B } from './a';",
      "import type { C } from '../c';",
      "import './d.css';",
      'import {',
      '  e,',
      '  f,',
      "} from './e';",
      "export { g } from './g';",
      "import { describe } from 'vitest';",
      "// an import from './h' in a comment",
      "const i = 'import x from \"./i\"';",
    ].join('\n');
    expect(importedSpecifiers(source)).toEqual(['./a', '../c', './d.css', './e', './g']);
  });
});

describe('the import graph of client/ and views/', () => {
  it('has no cycle', () => {
    const graph = new Map<string, string[]>();
    for (const [file, source] of SOURCES) {
      const targets = importedSpecifiers(source)
        .map((specifier) => resolveModule(file, specifier))
        .filter((target): target is string => target !== null);
      graph.set(file, targets);
    }
    // The walk saw the real imports: the list refresh calls the save lane.
    expect(graph.get('client/save/list-refresh.ts')).toContain('client/save/save-lane.ts');
    const cycle = findCycle(graph);
    expect(cycle, cycle ? `import cycle: ${cycle.join(' → ')}` : '').toBeNull();
  });
});
