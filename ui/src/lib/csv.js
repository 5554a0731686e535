// CSV export and import of entries: the text format, the parser and the import plan.
import { scorePassword } from './scoring.js';
import { normalizeSite, displayNameForSite } from './site.js';
import { brandStyleForSite } from './brand.js';
import { ALL_GROUPS } from './pool.js';

export const CSV_HEADER = 'site,user,pass,group,note,rarity';
export const NO_GROUP = '未分组';
export const BOM = '\uFEFF';

export function csvQuote(field) {
  const text = field ?? '';
  if (/[",\n\r]/.test(text)) return `"${text.replace(/"/g, '""')}"`;
  return text;
}

function inChosen(entry, chosen) {
  return chosen.includes(entry.group ? entry.group : NO_GROUP);
}

export function buildCsvExport(entries, chosen) {
  const taken = chosen.length === 0 ? entries : entries.filter((e) => inChosen(e, chosen));
  const lines = [CSV_HEADER];
  for (const e of taken) {
    lines.push([e.domain, e.user, e.pass, e.group ?? '', e.note ?? '', e.rarity].map(csvQuote).join(','));
  }
  return lines.join('\n');
}

// The groups offered for export: the pills' groups, then "未分组" when some entry has none.
export function exportableGroups(pills, entries) {
  const groups = pills.filter((g) => g !== ALL_GROUPS);
  if (entries.some((e) => !e.group)) groups.push(NO_GROUP);
  return groups;
}

// A group name becomes part of a file name: separators and characters that file systems refuse
// would otherwise point the save dialog at another folder or make the name unusable.
function fileNamePart(name) {
  return name.replace(/[\\/:*?"<>|\u0000-\u001f]/g, '-');
}

export function csvExportFileName(chosen, unixSeconds) {
  let name = 'vault-export';
  if (chosen.length === 1) name += `-${fileNamePart(chosen[0])}`;
  else if (chosen.length > 1) name += '-多分组';
  return `${name}-${Math.floor(unixSeconds)}.csv`;
}

export function parseCsv(text) {
  const src = text.replace(/\r\n/g, '\n').replace(/\r/g, '\n');
  const records = [];
  let fields = [];
  let field = '';
  let quoted = false;
  let line = 1;
  let startLine = 1;

  const endRecord = () => {
    fields.push(field);
    if (fields.some((f) => f.trim() !== '')) records.push({ fields, startLine });
    fields = [];
    field = '';
  };

  for (let i = 0; i < src.length; i += 1) {
    const c = src[i];
    if (quoted) {
      if (c === '"') {
        if (src[i + 1] === '"') {
          field += '"';
          i += 1;
        } else {
          quoted = false;
        }
      } else {
        if (c === '\n') line += 1;
        field += c;
      }
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      fields.push(field);
      field = '';
    } else if (c === '\n') {
      endRecord();
      line += 1;
      startLine = line;
    } else {
      field += c;
    }
  }
  endRecord();
  return records;
}

function rowKey(site, user) {
  return `${normalizeSite(site).toLowerCase()}|${user.toLowerCase()}`;
}

export function planCsvImport(text, entries) {
  const records = parseCsv(text);
  const existing = new Set(entries.map((e) => `${(e.domain ?? '').toLowerCase()}|${(e.user ?? '').toLowerCase()}`));
  const taken = new Set();
  const toImport = [];
  const skipped = [];

  let data = records;
  if (records.length > 0) {
    const first = records[0].fields[0].toLowerCase();
    if (first === 'site' || first === 'name') data = records.slice(1);
  }

  for (const record of data) {
    const f = (k) => record.fields[k] ?? '';
    const row = {
      lineNum: record.startLine,
      site: f(0).trim(),
      user: f(1).trim(),
      pass: f(2).trim(),
      group: f(3).trim(),
      note: f(4),
      rarity: f(5).trim().toUpperCase(),
    };
    const key = rowKey(row.site, row.user);
    let reason = '';
    if (row.site === '') reason = 'site（网站/应用）为空';
    else if (row.user === '') reason = 'user（账号）为空';
    else if (row.pass === '') reason = 'pass（密码）为空';
    else if (existing.has(key)) reason = `与现有条目重复（${row.site} / ${row.user}）`;
    else if (taken.has(key)) reason = `文件内重复行（${row.site} / ${row.user}）`;
    if (reason) {
      skipped.push({ row, reason });
    } else {
      taken.add(key);
      toImport.push(row);
    }
  }
  return { toImport, skipped };
}

// The NewEntry an import row becomes; the rarity is taken from the file, never from the score.
export function buildImportEntry(row) {
  const { icon, bg, fg } = brandStyleForSite(row.site);
  const entry = {
    icon,
    bg,
    fg,
    name: displayNameForSite(row.site),
    domain: normalizeSite(row.site),
    user: row.user,
    pass: row.pass,
    strength: scorePassword(row.pass),
    rarity: row.rarity === 'S' || row.rarity === 'A' ? row.rarity : 'B',
  };
  if (row.note) entry.note = row.note;
  if (row.group) entry.group = row.group;
  return entry;
}

// One skipped or failed row as the import lists it.
export function csvRowLine(row, reason) {
  let where = '';
  if (row.site) where = row.user ? ` (${row.site} / ${row.user})` : ` (${row.site})`;
  else if (row.user) where = ` (${row.user})`;
  return `第 ${row.lineNum} 行${where}：${reason}`;
}

// A chosen file's bytes as text, the way a browser decodes a text file: a leading byte-order mark
// picks UTF-8, UTF-16LE or UTF-16BE and is dropped, anything else is UTF-8, malformed bytes
// become U+FFFD.
export function decodeCsvBytes(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let encoding = 'utf-8';
  let skip = 0;
  if (b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf) skip = 3;
  else if (b[0] === 0xfe && b[1] === 0xff) [encoding, skip] = ['utf-16be', 2];
  else if (b[0] === 0xff && b[1] === 0xfe) [encoding, skip] = ['utf-16le', 2];
  return new TextDecoder(encoding, { ignoreBOM: true }).decode(b.subarray(skip));
}
