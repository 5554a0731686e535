// The processes of one application under WebKitWebDriver: the app (or the bare web view) and everything it
// started, its web processes directly or under a sandbox launcher.
import { childPids, readProc } from '../../tests/e2e/app/driver.mjs';

/** The app and its web processes by name ("app", "WebKitWebProcess", "WebKitNetworkProcess"); with
 * `others`, every other process below it as well, under its own command name (a sandbox launcher). */
export function processes(appPid, { others = false } = {}) {
  const found = [{ name: 'app', pid: appPid }];
  const walk = (pid) => {
    for (const k of childPids(pid)) {
      const comm = readProc(`/proc/${k}/comm`).trim();
      if (!comm) continue; // gone meanwhile
      if (comm.startsWith('WebKitWebProces')) found.push({ name: 'WebKitWebProcess', pid: k });
      else if (comm.startsWith('WebKitNetworkPr')) found.push({ name: 'WebKitNetworkProcess', pid: k });
      else if (others) found.push({ name: comm, pid: k });
      walk(k);
    }
  };
  walk(appPid);
  if (!found.some((p) => p.name === 'WebKitWebProcess')) throw new Error(`no WebKitWebProcess under the app (pid ${appPid})`);
  return found;
}

/** User plus system CPU time of each process, in clock ticks, by pid (a process that ended is left out). */
export function cpuTicks(procs) {
  const ticks = new Map();
  for (const p of procs) {
    const stat = readProc(`/proc/${p.pid}/stat`);
    if (!stat) continue;
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ticks.set(p.pid, Number(f[11]) + Number(f[12])); // utime, stime
  }
  return ticks;
}
