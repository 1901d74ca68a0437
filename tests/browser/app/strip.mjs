// The reader's continual strip in the inkshelf process: with "isContinualScroll" stored in the home's
// preferences before the launch, a chapter of "Lonely Dragon" opened from its detail page shows as one long
// scroll, moved by the wheel and by a person's drags; dragging on past the last page opens the next chapter.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  buttonTitled, byId, labelText, openBrowser, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { openDetail } from './detail.mjs';

const searchField = (page) => page.locator('.v[data-aid="searchBar"] input').first();

// A home whose stored preferences hold the given reading-mode switches.
export function homeWith(prefs) {
  const home = tempDir('inkshelf-strip-home-');
  const dir = path.join(home, 'Library', 'Preferences');
  fs.mkdirSync(dir, { recursive: true });
  const entries = Object.entries(prefs).map(([k, v]) => `<key>${k}</key><${v}/>`).join('');
  fs.writeFileSync(path.join(dir, 'com.inkshelf.app.plist'), `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>${entries}</dict></plist>
`);
  return home;
}
const homeWithStrip = () => homeWith({ isContinualScroll: true });

// The reader's status strip: " <chapter>  <page>/<count>  <time>  ".
async function status(page) {
  const text = await byId(page, 'readerStatus').textContent();
  const m = /^\s*(.*?)\s+(\d+)\/(\d+)\s/.exec(text);
  assert.ok(m, `status strip: "${text}"`);
  return { chapter: m[1], page: Number(m[2]), count: Number(m[3]) };
}

// Until every strip row on the screen shows its picture.
async function pagesDrawn(page) {
  await page.waitForFunction(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const rows = [...document.querySelectorAll('.v[data-type="ImageViewCell"]')].filter((el) => {
      const r = el.getBoundingClientRect();
      return el.offsetParent && r.bottom > screen.top + 1 && r.top < screen.bottom - 1;
    });
    return rows.length > 0 && rows.every((el) => [...el.querySelectorAll('img')]
      .some((img) => img.complete && img.naturalWidth > 0 && img.offsetParent));
  }, null, wait);
}

// Until a page picture on the screen is drawn (the page container's modes).
async function pageDrawn(page) {
  await page.waitForFunction(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    return [...document.querySelectorAll('.v[data-aid="readerPage"] img, img')].some((img) => {
      const r = img.getBoundingClientRect();
      return img.closest('.v[data-aid="readerPage"]') && img.complete && img.naturalWidth > 0 &&
        img.offsetParent && r.width > 100 && r.left < screen.right && r.right > screen.left;
    });
  }, null, wait);
}

// A person's drag on the middle of the screen: pressed, moved by (dx, dy) at a finger's pace, lifted.
async function dragBy(page, dx, dy) {
  const box = await page.locator('#screen').boundingBox();
  const x = box.x + box.width / 2 - dx / 2;
  const y = box.y + box.height / 2 - dy / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps: 12 });
  await page.mouse.up();
}
const drag = (page, dy) => dragBy(page, 0, dy);

// Until the status strip reads the chapter and page wanted.
async function waitForStatus(page, chapter, pageNumber) {
  await page.waitForFunction(([name, p]) => {
    const l = document.querySelector('.v[data-aid="readerStatus"]');
    const m = l && /^\s*(.*?)\s+(\d+)\/(\d+)\s/.exec(l.textContent);
    return m && m[1] === name && (p === null || Number(m[2]) === p);
  }, [chapter, pageNumber], wait);
}

// The process takes each input `ms` late from now on, as on a loaded machine, until the returned function
// is called: a step that reads the screen before its input's answer is drawn reads the screen from before
// that input, and decides on it.
async function slowInputs(page, ms) {
  const inputs = '**/api/input*';
  await page.route(inputs, async (route) => {
    await new Promise((resolve) => { setTimeout(resolve, ms); });
    // The page may have closed meanwhile (a step failed): then nothing is left to send it to.
    await route.continue().catch(() => {});
  });
  return () => page.unroute(inputs);
}

// Opens the second-newest chapter from the detail page; returns its name and the newest one's.
async function openSecondNewest(page) {
  const names = await page.$$eval('.v[data-aid^="chapter:"]', (els) => els.map((e) => e.dataset.aid.slice(8)));
  assert.ok(names.length >= 2, `${names.length} chapters`);
  await tap(page, page.locator(`.v[data-aid="chapter:${names[1]}"]`).first());
  return { newest: names[0], opened: names[1] };
}

export function stripSuite(program) {
  return async function stripPhone() {
  const app = await startProgram(program, ['--display-port', '0', '--home', homeWithStrip(), '--device', 'phone']);
  const page = await openBrowser({ width: 900, height: 900 });

  await step(page, 'strip: the detail page of "Lonely Dragon"', async () => {
    await openDetail(page, app, undefined, 'strip-detail');
    await shot(page, 'strip-01-detail.png');
  });

  // The chapters are listed newest first: the second one has a next chapter, the first.
  let newest = '';
  let opened = '';
  await step(page, 'strip: a chapter opens as one scroll of pages', async () => {
    ({ newest, opened } = await openSecondNewest(page));
    await page.waitForFunction(() => document.querySelectorAll('.v[data-aid="readerPage"] img, .v[data-aid="readerPage"]')
      .length >= 2, null, wait);
    // Settled: the status names the chapter's first page, the rows on the screen show their pictures and
    // the bars have slid away.
    await waitForStatus(page, opened, 1);
    await pagesDrawn(page);
    await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
    await shot(page, 'strip-02-opened.png');
  });

  await step(page, 'strip: the wheel moves down the chapter', async () => {
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 900);
    // The status strip follows the page in the middle.
    await page.waitForFunction(() => [...document.querySelectorAll('.v[data-kind="label"]')]
      .some((l) => / [2-9]\/\d+ /.test(l.textContent)), null, wait);
    await pagesDrawn(page);
    await shot(page, 'strip-03-wheel.png');
  });

  await step(page, 'strip: the pages follow a finger while it drags', async () => {
    const rowTop = () => page.$eval('.v[data-type="ImageViewCell"]', (el) => el.getBoundingClientRect().top);
    const before = await rowTop();
    const box = await page.locator('#screen').boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height * 0.7;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 200, { steps: 10 });
    assert.ok(Math.abs((await rowTop()) - before + 200) < 1, 'the rows moved up with the finger');
    await shot(page, 'strip-04-mid-drag.png');
    await page.mouse.up();
    await pagesDrawn(page);
  });

  // The way down and on into the next chapter with every input taken late: a drag given at the bottom on a
  // status read from before the last drag opens the next chapter, and what follows then moves it on.
  let quick = null;
  await step(page, 'strip: drags move on down the chapter to its last page', async () => {
    quick = await slowInputs(page, 400);
    assert.equal((await status(page)).chapter, opened);
    const before = (await status(page)).page;
    await drag(page, -400);
    await page.waitForFunction((p) => {
      const m = /(\d+)\/\d+\s/.exec(document.querySelector('.v[data-aid="readerStatus"]').textContent);
      return m && Number(m[1]) > p;
    }, before, wait);
    await pagesDrawn(page);
    await shot(page, 'strip-05-dragged.png');
    // A drag that ends at the bottom is the next step's move into the next chapter: near the end the
    // drags are short, and each is decided on the status its drag before answered with.
    for (let i = 0; i < 100; ++i) {
      const s = await status(page);
      if (s.page === s.count || s.chapter !== opened) break;
      await drag(page, s.page < s.count - 2 ? -500 : -150);
      await pagesDrawn(page);
    }
    const s = await status(page);
    assert.equal(s.page, s.count, 'the last page reached');
    assert.equal(s.chapter, opened, 'still the chapter opened');
    // The next chapter comes from a drag that starts at the very bottom: the wheel, which is no drag,
    // takes the strip the last few points there.
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 2000);
    await pagesDrawn(page);
    await shot(page, 'strip-06-last-page.png');
  });

  await step(page, 'strip: dragging on past the end opens the next chapter at its start', async () => {
    await drag(page, -300);
    await quick();
    await waitForStatus(page, newest, 1);
    await pagesDrawn(page);
    const s = await status(page);
    assert.equal(`${s.chapter} ${s.page}`, `${newest} 1`, 'the next chapter stays at its start');
    await shot(page, 'strip-07-next-chapter.png');
  });

  await step(page, 'strip: the process ends cleanly', async () => {
    assert.equal(await app.stop(), 0, app.output());
  });
  };
}

// Page curl: turned by drags, a drag past the last page brings the next chapter into the same reader; the
// chapter arrows show with the bars, and the next arrow at the newest chapter says so.
export function chapterMovesSuite(program) {
  return async function chapterMovesPhone() {
  const home = homeWith({ isScrollMode: false, isContinualScroll: false });
  const app = await startProgram(program, ['--display-port', '0', '--home', home, '--device', 'phone']);
  const page = await openBrowser({ width: 900, height: 900 });

  let newest = '';
  let opened = '';
  await step(page, 'moves: a chapter opens in page curl', async () => {
    await openDetail(page, app, undefined, 'moves-detail');
    ({ newest, opened } = await openSecondNewest(page));
    await waitForStatus(page, opened, 1);
    await pageDrawn(page);
    await shot(page, 'moves-01-curl-opened.png');
  });

  await step(page, 'moves: drags to the left turn the pages to the last', async () => {
    for (let i = 0; i < 100; ++i) {
      const s = await status(page);
      if (s.page === s.count) break;
      await dragBy(page, -250, 0);
      await waitForStatus(page, opened, s.page + 1);
    }
    const s = await status(page);
    assert.equal(s.page, s.count, 'the last page reached');
    await pageDrawn(page);
    await shot(page, 'moves-02-last-page.png');
  });

  await step(page, 'moves: a curl past the last page brings the next chapter in place', async () => {
    await dragBy(page, -250, 0);
    await waitForStatus(page, newest, 1);
    await pageDrawn(page);
    // Still the one reader: no screen was pushed or popped.
    assert.equal(await page.locator('.v[data-aid="readerStatus"]').count(), 1);
    await shot(page, 'moves-03-next-chapter-in-place.png');
  });

  await step(page, 'moves: with the bars, the arrows show; the next one at the newest chapter says so', async () => {
    // The bars hidden first (the opening's own slide away included), so the tap shows them.
    await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await byId(page, 'readerToolbar').waitFor({ state: 'visible', ...wait });
    await byId(page, 'readerNextChapter').waitFor({ state: 'visible', ...wait });
    await byId(page, 'readerPreviousChapter').waitFor({ state: 'visible', ...wait });
    await shot(page, 'moves-04-arrows.png');
    await tap(page, byId(page, 'readerNextChapter'));
    await labelText(page, 'This is the last chapter').waitFor(wait);
    await shot(page, 'moves-05-last-chapter-toast.png');
  });

  await step(page, 'moves: the process ends cleanly', async () => {
    assert.equal(await app.stop(), 0, app.output());
  });
  };
}
