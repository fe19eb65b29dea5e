// The app's processes, read from /proc: the `tarnvelle` a WebKitWebDriver launched and
// every process below it (its web and network processes).
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';

export function processTable() {
  const table = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      let exe = '';
      try { exe = readlinkSync(`/proc/${name}/exe`); } catch { /* not readable */ }
      table.push({ pid: Number(name), ppid: Number(fields[1]), pgid: Number(fields[2]), exe });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

// `group` is the driver's process group; `app` the executable's real path.
export function appProcesses(group, app) {
  const table = processTable();
  const root = table.find((p) => p.pgid === group && p.exe === app);
  if (!root) return [];
  const family = [root.pid];
  for (let grew = true; grew;) {
    grew = false;
    for (const p of table) {
      if (family.includes(p.ppid) && !family.includes(p.pid)) { family.push(p.pid); grew = true; }
    }
  }
  return family;
}

export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}
