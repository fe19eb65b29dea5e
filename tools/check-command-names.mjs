// Compares the host's command names (`tarnvelle-invoke --list`) with the interface's typed
// command contract (client/commands.ts). Usage: node check-command-names.mjs INVOKE [REPO]
// Exits 0 when both name exactly the same commands, 1 with the differences otherwise.

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [invokePath, repoArgument = process.cwd()] = process.argv.slice(2);
const repo = path.resolve(repoArgument);
if (!invokePath) {
  console.error('usage: node check-command-names.mjs INVOKE [REPO]');
  process.exit(2);
}

// The contract file has only type imports, so its transpiled text runs on its own.
const require = createRequire(path.join(repo, 'package.json'));
const ts = require('typescript');
const source = readFileSync(path.join(repo, 'client/commands.ts'), 'utf8');
const { outputText } = ts.transpileModule(source, {
  compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
});
const contract = await import(`data:text/javascript;base64,${Buffer.from(outputText).toString('base64')}`);
const interfaceNames = new Set(contract.COMMAND_NAMES);

const listed = execFileSync(invokePath, ['--list'], { encoding: 'utf8' });
const hostNames = new Set(listed.split('\n').filter((line) => line !== ''));

const onlyHost = [...hostNames].filter((name) => !interfaceNames.has(name));
const onlyInterface = [...interfaceNames].filter((name) => !hostNames.has(name));
if (onlyHost.length > 0) console.error(`answered by the host but missing from the contract: ${onlyHost.join(', ')}`);
if (onlyInterface.length > 0) console.error(`in the contract but unknown to the host: ${onlyInterface.join(', ')}`);
if (onlyHost.length > 0 || onlyInterface.length > 0) process.exit(1);
console.log(`${hostNames.size} command names agree`);
