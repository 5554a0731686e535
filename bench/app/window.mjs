// The real window (WebKitGTK under Xvfb) with a large vault: a keystroke in the search field and a press
// on a row card, timed in the page, in a 5,000-entry vault against the same in a 50-entry one (the floor:
// the same page doing the same work over few entries), each as a median with its ratio on one line.
import { Driver, tempDataHome } from '../../tests/e2e/app/driver.mjs';
import { PageUser } from '../../tests/e2e/app/ui.mjs';
import { seedVault } from './seed.mjs';
import { KEYS, keystrokes, median, rowPresses } from './frames.mjs';

const LARGE = Number(process.env.WINDOW_BENCH_COUNT ?? 5000);
const SMALL = 50;
const CARD_SAMPLES = Number(process.env.WINDOW_BENCH_CARDS ?? 12);
const MASTER = 'bench master 1';
const TOOL = process.env.CINDREL_VAULT_TOOL;
if (!TOOL) throw new Error('CINDREL_VAULT_TOOL must name the vault_tool program');

async function measure(count) {
  const home = tempDataHome();
  seedVault(TOOL, home, count, MASTER);
  const driver = await Driver.start({ XDG_DATA_HOME: home });
  try {
    await driver.newSession();
    await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.lock-page')");
    const ui = new PageUser(driver);
    await ui.type('.lock-page input[placeholder="输入主密码"]', MASTER);
    await ui.click('.lock-page .unlock-btn');
    await ui.waitScreen('vault');
    await ui.waitText('.pool-head', `密码库 ${count} 条`);
    await driver.execute('return new Promise((r) => setTimeout(r, 500));');

    const keys = await keystrokes(driver, ui);
    const cards = await rowPresses(driver, ui, CARD_SAMPLES);
    return { keys, cards };
  } finally {
    await driver.stop();
  }
}

const large = await measure(LARGE);
const small = await measure(SMALL);
const line = (label, pick, from) => {
  const a = median(pick(large[from]));
  const b = median(pick(small[from]));
  console.log(`${label.padEnd(40)} ${String(LARGE).padStart(5)} entries ${a.toFixed(1).padStart(7)} ms` +
    `   ${SMALL} entries ${b.toFixed(1).padStart(7)} ms   ratio ${(a / b).toFixed(2)}x`);
};
console.log(`app/window: medians of ${KEYS.length} keystrokes and ${CARD_SAMPLES} row presses in WebKitGTK`);
line('app/window keystroke_to_list_in_document', (xs) => xs.map((x) => x.inDocument), 'keys');
line('app/window keystroke_to_next_frame', (xs) => xs.map((x) => x.frame), 'keys');
line('app/window row_press_to_card_in_document', (xs) => xs.map((x) => x.inDocument), 'cards');
line('app/window row_press_to_next_frame', (xs) => xs.map((x) => x.frame), 'cards');
