// Sizes of the production page: the main script module and the style sheet, plain and Brotli,
// against the budget the embedded asset table was planned for. Run after `npx vite build` in ui/.
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui/dist');
const html = readFileSync(path.join(dist, 'index.html'), 'utf8');
const mainScript = html.match(/<script[^>]+src="\/([^"]+\.js)"/)?.[1];
const styleSheet = html.match(/<link[^>]+href="\/([^"]+\.css)"/)?.[1];
if (!mainScript || !styleSheet) throw new Error('index.html names no script module or style sheet; build the page first');
const sheets = readdirSync(path.join(dist, 'assets')).filter((f) => f.endsWith('.css'));
if (sheets.length !== 1) throw new Error(`expected one style sheet, found ${sheets.length}`);

const budget = { [mainScript]: 255695, [styleSheet]: 49295 };
let over = false;
for (const file of [mainScript, ...readdirSync(path.join(dist, 'assets')).map((f) => `assets/${f}`).filter((f) => f !== mainScript)]) {
  const bytes = readFileSync(path.join(dist, file));
  const br = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  const limit = budget[file];
  const verdict = limit === undefined ? '' : bytes.length <= limit ? `  within ${limit}` : `  OVER ${limit}`;
  if (limit !== undefined && bytes.length > limit) over = true;
  console.log(`${file.padEnd(36)} ${String(bytes.length).padStart(8)} B plain ${String(br).padStart(7)} B brotli${verdict}`);
}
if (over) process.exitCode = 1;
