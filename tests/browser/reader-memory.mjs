// Memory over a long evening of reading, through the real inkshelf process and its display: on a phone, the
// oldest chapter of "Lonely Dragon" opened from its detail page, then 40 chapter moves with the reader's
// arrows (to the next chapter up to the newest, then back), each chapter turned two pages, then the reader
// left. The process's resident memory is
// read from /proc after each move and again 30 s after leaving.
// Goals: under 20 MB of growth over the last 20 moves, and back within 40 MB of the start after leaving.
// Takes several minutes, so no ctest runs it: scripts/reader-memory does.
//   node reader-memory.mjs <inkshelf program> <screenshot folder>   (INKSHELF_MEMORY_MOVES: moves, 40)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  byId, openBrowser, runSuites, shot, startProgram, step, tap, tempDir, useScreenshotFolder, wait,
} from './harness.mjs';
import { openDetail } from './app/detail.mjs';

const [program, shotsArg] = process.argv.slice(2);
if (!program) {
  console.error('usage: node reader-memory.mjs <inkshelf program> <screenshot folder>');
  process.exit(2);
}
useScreenshotFolder(shotsArg);
const kMoves = Number(process.env.INKSHELF_MEMORY_MOVES || 40);
const kGrowthGoalMB = 20;
const kBackGoalMB = 40;
const kAfterLeavingSeconds = 30;

// The resident figure of a process in MB, from its /proc status.
function residentMB(pid, field = 'VmRSS') {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const m = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text);
  assert.ok(m, `${field} in /proc/${pid}/status`);
  return Number(m[1]) / 1024;
}

// A home whose preferences read the chapters in page curl.
function curlHome() {
  const home = tempDir('inkshelf-memory-home-');
  const dir = path.join(home, 'Library', 'Preferences');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'com.inkshelf.app.plist'), `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>isScrollMode</key><false/><key>isContinualScroll</key><false/></dict></plist>
`);
  return home;
}

async function status(page) {
  const text = await byId(page, 'readerStatus').textContent();
  const m = /^\s*(.*?)\s+(\d+)\/(\d+)\s/.exec(text);
  assert.ok(m, `status strip: "${text}"`);
  return { chapter: m[1], page: Number(m[2]), count: Number(m[3]) };
}

// Until the status strip shows page `pageNumber` of chapter `chapter` (any chapter but `notChapter` when
// `chapter` is null).
async function waitForStatus(page, { chapter = null, notChapter = null, pageNumber }, options = wait) {
  await page.waitForFunction(([c, n, p]) => {
    const l = document.querySelector('.v[data-aid="readerStatus"]');
    const m = l && /^\s*(.*?)\s+(\d+)\/(\d+)\s/.exec(l.textContent);
    return m && (c === null || m[1] === c) && (n === null || m[1] !== n) && Number(m[2]) === p;
  }, [chapter, notChapter, pageNumber], options);
}

// Until a page picture on the screen is drawn.
async function pageDrawn(page) {
  await page.waitForFunction(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    return [...document.querySelectorAll('.v[data-aid="readerPage"] img')].some((img) => {
      const r = img.getBoundingClientRect();
      return img.complete && img.naturalWidth > 0 && img.offsetParent && r.width > 100 && r.left < screen.right &&
        r.right > screen.left;
    });
  }, null, wait);
}

async function dragLeft(page) {
  const box = await page.locator('#screen').boundingBox();
  const x = box.x + box.width / 2 + 125;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x - 250, y, { steps: 12 });
  await page.mouse.up();
}

// The bars shown by a tap in the middle of the page.
async function showBars(page) {
  await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await byId(page, 'readerToolbar').waitFor({ state: 'visible', ...wait });
}

// Two page turns; a chapter of fewer pages turns as far as it goes.
async function turnTwice(page) {
  for (let i = 0; i < 2; ++i) {
    const s = await status(page);
    if (s.page >= s.count) return;
    // A drag that lands as an ad's close button comes up is dragged again.
    for (let tries = 1; ; ++tries) {
      await dragLeft(page);
      const turned = await waitForStatus(page, { chapter: s.chapter, pageNumber: s.page + 1 }, { timeout: 5000 })
        .then(() => true, () => false);
      if (turned) break;
      assert.ok(tries < 5, `page ${s.page} of ${s.chapter} did not turn`);
    }
    await pageDrawn(page);
  }
}

async function readerMemory() {
  const app = await startProgram(program, ['--display-port', '0', '--home', curlHome(), '--device', 'phone']);
  const page = await openBrowser({ width: 900, height: 900 });
  const figures = { moves: [] };
  let chapters = 0;

  await step(page, 'memory: the detail page of "Lonely Dragon"', async () => {
    await openDetail(page, app, undefined, 'memory-detail');
    const names = await page.$$eval('.v[data-aid^="chapter:"]', (els) => els.map((e) => e.dataset.aid));
    chapters = names.length;
    assert.ok(chapters >= 2, `${chapters} chapters`);
    // Settled a moment on the detail page: its covers and the index's work done.
    await page.waitForTimeout(3000);
    figures.start_MB = residentMB(app.pid);
  });

  await step(page, 'memory: continue reading opens the oldest chapter, turned twice', async () => {
    await tap(page, byId(page, 'detailContinue'));
    await byId(page, 'readerStatus').waitFor(wait);
    await waitForStatus(page, { pageNumber: 1 });
    await pageDrawn(page);
    await turnTwice(page);
    figures.opened_MB = residentMB(app.pid);
  });

  await step(page, `memory: ${kMoves} chapter moves, each chapter turned twice`, async () => {
    let at = 0; // chapters above the oldest
    let direction = 1;
    for (let i = 1; i <= kMoves; ++i) {
      if (at + direction < 0 || at + direction >= chapters) direction = -direction;
      at += direction;
      const before = (await status(page)).chapter;
      await showBars(page);
      await tap(page, byId(page, direction > 0 ? 'readerNextChapter' : 'readerPreviousChapter'));
      await waitForStatus(page, { notChapter: before, pageNumber: 1 });
      await pageDrawn(page);
      await turnTwice(page);
      const mb = residentMB(app.pid);
      figures.moves.push(Math.round(mb * 10) / 10);
      console.log(`# move ${i}: ${(await status(page)).chapter}, ${mb.toFixed(1)} MB resident`);
    }
    await shot(page, 'memory-01-last-chapter.png');
  });

  await step(page, 'memory: the reader left, the memory comes back', async () => {
    await showBars(page);
    await tap(page, page.locator('.v[data-type="NavigationBar"] .v[data-kind="button"]').first());
    await byId(page, 'readerToolbar').waitFor({ state: 'detached', ...wait });
    figures.left_MB = residentMB(app.pid);
    // A person looks at the detail page meanwhile; nothing else is asked of the process.
    await page.waitForTimeout(kAfterLeavingSeconds * 1000);
    figures.after_leaving_MB = residentMB(app.pid);
    figures.peak_MB = residentMB(app.pid, 'VmHWM');
    await shot(page, 'memory-02-left.png');
    const m = figures.moves;
    const half = Math.floor(m.length / 2);
    figures.growth_last_half_MB = m[m.length - 1] - m[half - 1];
    figures.back_above_start_MB = figures.after_leaving_MB - figures.start_MB;
    console.log(`# figures ${JSON.stringify(figures)}`);
    assert.ok(figures.growth_last_half_MB < kGrowthGoalMB,
      `${figures.growth_last_half_MB.toFixed(1)} MB of growth over the last ${m.length - half} moves`);
    assert.ok(figures.back_above_start_MB < kBackGoalMB,
      `${figures.back_above_start_MB.toFixed(1)} MB above the start ${kAfterLeavingSeconds} s after leaving`);
  });

  await step(page, 'memory: the process ends cleanly', async () => {
    assert.equal(await app.stop(), 0, app.output());
  });
}

await runSuites(readerMemory);
