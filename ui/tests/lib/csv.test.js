import { describe, it, expect } from 'vitest';
import {
  csvQuote, buildCsvExport, parseCsv, planCsvImport, csvExportFileName, exportableGroups,
  buildImportEntry, csvRowLine, decodeCsvBytes,
} from '../../src/lib/csv.js';

const E = (id, domain, user, pass, group, note, rarity = 'B') =>
  ({ id, icon: 'x', bg: '#000', fg: '#fff', name: domain || '未命名条目', domain, user, pass,
    strength: 2, rarity, note, group, updated_at: 1 });

describe('csvQuote', () => {
  it.each([
    ['plain', 'plain'],
    ['', ''],
    ['  leading and trailing  ', '  leading and trailing  '],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['"', '""""'],
    ['line1\nline2', '"line1\nline2"'],
    ['cr\r', '"cr\r"'],
    ['tab\there', 'tab\there'],
  ])('%j is written as %j', (field, written) => {
    expect(csvQuote(field)).toBe(written);
  });
});

describe('buildCsvExport', () => {
  const list = [
    E(1, 'github.com', 'octo', 'p,w', '工作', 'a "note", with\nlines', 'S'),
    E(2, '', 'me', ' pw', null, null, 'A'),
    E(3, 'bank.cn', 'acct', 'x', '金融', '', 'B'),
    E(4, 'mail.com', 'm', 'y', '', undefined, 'B'),
  ];

  it.each([
    ['no choice exports everything in list order', [], [1, 2, 3, 4]],
    ['one group', ['金融'], [3]],
    ['未分组 picks entries without a group', ['未分组'], [2, 4]],
    ['several groups keep list order', ['金融', '工作'], [1, 3]],
    ['a group nobody has', ['旧'], []],
  ])('%s', (_, chosen, rows) => {
    const lines = {
      1: 'github.com,octo,"p,w",工作,"a ""note"", with\nlines",S',
      2: ',me, pw,,,A',
      3: 'bank.cn,acct,x,金融,,B',
      4: 'mail.com,m,y,,,B',
    };
    expect(buildCsvExport(list, chosen)).toBe(['site,user,pass,group,note,rarity', ...rows.map((r) => lines[r])].join('\n'));
  });

  it('offers the pills, then 未分组 when an entry has no group', () => {
    expect(exportableGroups(['全部', '工作', '金融'], list)).toEqual(['工作', '金融', '未分组']);
    expect(exportableGroups(['全部', '工作'], [list[0]])).toEqual(['工作']);
    expect(exportableGroups(['全部'], [])).toEqual([]);
  });
});

describe('csvExportFileName', () => {
  it.each([
    [[], 'vault-export-1700000000.csv'],
    [['工作'], 'vault-export-工作-1700000000.csv'],
    [['工作', '金融'], 'vault-export-多分组-1700000000.csv'],
    [['a/b\\c'], 'vault-export-a-b-c-1700000000.csv'],
    [['..\\..\\x:y*?"<>|\t'], 'vault-export-..-..-x-y--------1700000000.csv'],
  ])('%j', (chosen, name) => {
    expect(csvExportFileName(chosen, 1700000000.9)).toBe(name);
  });
});

describe('parseCsv', () => {
  const rec = (startLine, ...fields) => ({ fields, startLine });

  it.each([
    ['one record', 'a,b,c', [rec(1, 'a', 'b', 'c')]],
    ['CRLF and lone CR end lines', 'a,b\r\nc,d\re,f\n', [rec(1, 'a', 'b'), rec(2, 'c', 'd'), rec(3, 'e', 'f')]],
    ['doubled quotes inside quotes', '"say ""hi""",x', [rec(1, 'say "hi"', 'x')]],
    ['a quote opening mid-field', 'ab"c,d"e,f', [rec(1, 'abc,de', 'f')]],
    ['text after a closing quote continues the field', '"a"b,c', [rec(1, 'ab', 'c')]],
    ['an unclosed quote takes the rest', 'a,"b\nc,d\n', [rec(1, 'a', 'b\nc,d\n')]],
    ['fields are not trimmed', ' a , b ', [rec(1, ' a ', ' b ')]],
    ['an empty quoted field', '"",x', [rec(1, '', 'x')]],
    ['blank lines count for line numbers', '\n\nA,1\n , ,\n,,\nB,2', [rec(3, 'A', '1'), rec(6, 'B', '2')]],
    ['a record spanning lines keeps its first line', 'h\n"l1\r\nl2\nl3",n\nnext', [rec(1, 'h'), rec(2, 'l1\nl2\nl3', 'n'), rec(5, 'next')]],
    ['empty text', '', []],
    ['only white space', ' \n\t\n\u3000', []],
  ])('%s', (_, text, records) => {
    expect(parseCsv(text)).toEqual(records);
  });
});

describe('decodeCsvBytes', () => {
  const bytes = (...parts) => new Uint8Array(parts.flat());
  const utf8 = (s) => [...new TextEncoder().encode(s)];

  it.each([
    ['a UTF-8 byte-order mark is dropped', bytes([0xef, 0xbb, 0xbf], utf8('site,user')), 'site,user'],
    ['only the first mark is dropped', bytes([0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf], utf8('x')), '\ufeffx'],
    ['no mark means UTF-8', bytes(utf8('站点,账号')), '站点,账号'],
    ['malformed bytes become U+FFFD', bytes([0x61, 0xff, 0x62]), 'a\ufffdb'],
    ['a UTF-16LE mark', bytes([0xff, 0xfe, 0x73, 0x00, 0x2c, 0x00]), 's,'],
    ['a UTF-16BE mark', bytes([0xfe, 0xff, 0x00, 0x73, 0x00, 0x2c]), 's,'],
  ])('%s', (_, input, text) => {
    expect(decodeCsvBytes(input)).toBe(text);
  });

  it('an exported file with its mark is read back with its header', () => {
    const text = decodeCsvBytes(new TextEncoder().encode('\ufeffsite,user,pass\nx.com,u,p'));
    expect(planCsvImport(text, []).toImport.map((r) => r.site)).toEqual(['x.com']);
  });
});

describe('planCsvImport', () => {
  const vault = [E(1, 'GitHub.com', 'Octo', 'p')];
  const plan = (text, entries = vault) => {
    const { toImport, skipped } = planCsvImport(text, entries);
    return {
      toImport: toImport.map((r) => `${r.lineNum}:${r.site}|${r.user}`),
      skipped: skipped.map((s) => `${s.row.lineNum}:${s.reason}`),
    };
  };

  it('tests each row in order and gives the first failing reason', () => {
    const text = [
      'site,user,pass,group,note,rarity',
      ' ,u,p',
      'x.com,,',
      ' x.com , me ,  ',
      'https://github.com/login,OCTO,pw',
      'a.com,me,pw',
      'HTTPS://A.com/path,ME,other',
      'a.com, me ,pw',
    ].join('\n');
    expect(plan(text)).toEqual({
      toImport: ['6:a.com|me'],
      skipped: [
        '2:site（网站/应用）为空',
        '3:user（账号）为空',
        '4:pass（密码）为空',
        '5:与现有条目重复（https://github.com/login / OCTO）',
        '7:文件内重复行（HTTPS://A.com/path / ME）',
        '8:文件内重复行（a.com / me）',
      ],
    });
  });

  it('a skipped row claims no key', () => {
    expect(plan('b.com,u,\nb.com,u,pw\nb.com,U,pw2')).toEqual({
      toImport: ['2:b.com|u'],
      skipped: ['1:pass（密码）为空', '3:文件内重复行（b.com / U）'],
    });
  });

  it.each([
    ['SITE,x', ['2:a.com|u']],
    ['Name,user,pass', ['2:a.com|u']],
    [' site,user,pass', ['1:site|user', '2:a.com|u']],
    ['s.com,v,w', ['1:s.com|v', '2:a.com|u']],
  ])('a first line of %j', (first, imported) => {
    expect(plan(`${first}\na.com,u,p`, []).toImport).toEqual(imported);
  });

  it('takes the first six fields, completes missing ones and normalises the row', () => {
    const { toImport, skipped } = planCsvImport(
      ' a.com ,  u ,  p w  , 工作 ,  note  , s ,extra,more\nb.com,u,p\nc.com,u',
      [],
    );
    expect(toImport).toEqual([
      { lineNum: 1, site: 'a.com', user: 'u', pass: 'p w', group: '工作', note: '  note  ', rarity: 'S' },
      { lineNum: 2, site: 'b.com', user: 'u', pass: 'p', group: '', note: '', rarity: '' },
    ]);
    expect(skipped.map((s) => s.reason)).toEqual(['pass（密码）为空']);
  });
});

describe('import rows', () => {
  const row = (over) => ({ lineNum: 1, site: 'https://GitHub.com/x', user: 'u', pass: 'Xk7mPq2wRt9z', group: '', note: '', rarity: '', ...over });

  it('builds the entry from the row', () => {
    expect(buildImportEntry(row({ group: '工作', note: '  ', rarity: 'A' }))).toEqual({
      icon: 'G', bg: '#101827', fg: '#38bdf8', name: 'GitHub.com', domain: 'GitHub.com',
      user: 'u', pass: 'Xk7mPq2wRt9z', strength: 3, rarity: 'A', note: '  ', group: '工作',
    });
    const bare = buildImportEntry(row({}));
    expect('note' in bare || 'group' in bare).toBe(false);
  });

  it.each([['S', 'S'], ['A', 'A'], ['B', 'B'], ['C', 'B'], ['', 'B'], ['SS', 'B']])(
    'rarity %j imports as %s, whatever the score', (rarity, stored) => {
      expect(buildImportEntry(row({ rarity, pass: 'Xk7m!q2wRt9z#vB4' })).rarity).toBe(stored);
    },
  );

  it.each([
    [{ site: 'a.com', user: 'u' }, '第 7 行 (a.com / u)：原因'],
    [{ site: 'a.com', user: '' }, '第 7 行 (a.com)：原因'],
    [{ site: '', user: 'u' }, '第 7 行 (u)：原因'],
    [{ site: '', user: '' }, '第 7 行：原因'],
  ])('row line for %j', (over, line) => {
    expect(csvRowLine(row({ lineNum: 7, ...over }), '原因')).toBe(line);
  });
});

describe('export, parse and plan round trip', () => {
  const list = [
    E(1, 'github.com', 'octo', ' p,"w"\n ', '工作', 'line1\r\nline2, "q"', 'S'),
    E(2, 'bank.cn', 'spaced', 'x', null, null, 'A'),
    E(3, '', 'nodomain', 'y', '', '', 'B'),
  ];
  const text = buildCsvExport(list, []);

  it('reads back the exported values', () => {
    const { toImport, skipped } = planCsvImport(text, []);
    expect(toImport.map((r) => [r.site, r.user, r.pass, r.group, r.note, r.rarity])).toEqual([
      ['github.com', 'octo', 'p,"w"', '工作', 'line1\nline2, "q"', 'S'],
      ['bank.cn', 'spaced', 'x', '', '', 'A'],
    ]);
    expect(skipped.map((s) => s.reason)).toEqual(['site（网站/应用）为空']);
  });

  it('skips every row when imported into the vault it came from', () => {
    const { toImport, skipped } = planCsvImport(text, list);
    expect(toImport).toEqual([]);
    expect(skipped.map((s) => s.row.lineNum)).toEqual([2, 5, 6]);
  });
});

describe('export then import gives back the same entries', () => {
  it('domain, user, pass, group, note and rarity survive; absent group and note stay absent', () => {
    const list = [
      E(1, 'github.com', 'octo', 'Xk7m!q2wRt9z#vB4', '工作', 'a "note", with\nlines', 'S'),
      E(2, 'mail.qq.com', 'qq', 'weak', null, null, 'A'),
      E(3, 'bank.cn', 'acct', 'p', '', '  spaced  ', 'B'),
    ];
    const { toImport } = planCsvImport(buildCsvExport(list, []), []);
    const back = toImport.map(buildImportEntry);
    expect(back.map(({ domain, user, pass, group, note, rarity }) => ({ domain, user, pass, group, note, rarity })))
      .toEqual(list.map(({ domain, user, pass, group, note, rarity }) =>
        ({ domain, user, pass, group: group || undefined, note: note || undefined, rarity })));
  });
});
