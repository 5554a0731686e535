// Large vaults for the real-application benchmarks, written in one save by vault_tool (no thousands of
// durable saves through the page). Entries are built as the page's own import builds them.
import { spawnSync } from 'node:child_process';
import { buildImportEntry, planCsvImport } from '../../ui/src/lib/csv.js';

const GROUPS = ['工作', '金融', '社交', '游戏', '购物', '学习'];
const DAY = 86400;

// With `health`, the mix gives the health check work to do: a quarter weak, a fifth sharing passwords,
// half not updated for more than 90 days; without it every password is unique and strong enough.
export function seedVault(tool, home, count, master, { health = false } = {}) {
  const lines = ['site,user,pass,group,note,rarity'];
  for (let i = 0; i < count; i++) {
    const note = i % 3 === 0 ? `备注 ${i}` : '';
    let pass = `Pw-${i}-${(i * 7919) % 10007}`;
    if (health && i % 5 === 0) pass = `Shared-${i % 50}-pw`;
    else if (health && i % 4 === 0) pass = `pw${i}`;
    lines.push(`site${String(i).padStart(4, '0')}.example.com,user${i}@mail.test,${pass},` +
      `${GROUPS[i % GROUPS.length]},${note},${'SAB'[i % 3]}`);
  }
  const now = Math.floor(Date.now() / 1000);
  seedCsv(tool, home, master, lines, health
    ? (i) => (i % 2 ? now - (i % 80) * DAY : now - (100 + (i % 900)) * DAY) : undefined);
}

// The vault of a CSV text's rows (header first); `updatedAt(i)` dates row i, else vault_tool's fixed date.
export function seedCsv(tool, home, master, lines, updatedAt) {
  const { toImport } = planCsvImport(lines.join('\n'), []);
  const input = toImport.map((row, i) => {
    const entry = buildImportEntry(row);
    if (updatedAt) entry.updated_at = updatedAt(i);
    return JSON.stringify(entry);
  }).join('\n');
  const r = spawnSync(tool, ['seed', `${home}/com.brassfen.cindrel`, master], { input, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`vault_tool seed failed: ${r.stderr}`);
}
