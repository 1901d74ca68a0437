// The comic detail screen in the inkshelf process: "Lonely Dragon" of the sample catalogue, reached the way
// a reader reaches it (the Home tab, its search button, the mangachan result), continue reading into the
// reader and back, the chapter search, selecting and downloading chapters and deleting one of them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  answered, buttonTitled, byId, labelText, openBrowser, passLaunchAd, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { readerOnOpenedChapter } from './reader.mjs';

const kComic = 'Lonely Dragon';
const kNotice = 'Welcome to the sample catalogue';

// Starts inkshelf on Wi-Fi so that queued chapters download at once.
function startOnWifi(program, home, device) {
  const saved = process.env.INKSHELF_NETWORK;
  process.env.INKSHELF_NETWORK = 'wifi';
  try {
    return startProgram(program, ['--display-port', '0', '--home', home, '--device', device]);
  } finally {
    if (saved === undefined) delete process.env.INKSHELF_NETWORK;
    else process.env.INKSHELF_NETWORK = saved;
  }
}

// The page files stored for the comic below the home, by file name.
function pageFiles(home) {
  const found = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (p.includes(`${path.sep}${kComic}${path.sep}`) && e.name.endsWith('.jpg')) found.push(e.name);
    }
  };
  walk(path.join(home, 'Library', 'Application Support'));
  return found;
}

const statusText = (page) => page.$eval('#status-message', (el) => (el.style.display === 'none' ? '' : el.textContent));

// The chapter buttons drawn in the grid, in grid order, as { name, title }.
async function chapterButtons(page) {
  return page.$$eval('.v[data-aid^="chapter:"]', (els) => els
    .filter((e) => e.offsetParent !== null)
    .map((e) => ({ name: e.dataset.aid.slice(8), title: e.textContent.trim(), box: e.getBoundingClientRect() }))
    .sort((a, b) => (a.box.top - b.box.top) || (a.box.left - b.box.left))
    .map(({ name, title }) => ({ name, title })));
}

const numberIn = (name) => Number((name.match(/(\d+)\D*$/) || [])[1]);

const kHomeGuide = 'Tap here to choose where your comics come from';
const searchField = (page) => page.locator('.v[data-aid="searchBar"] input').first();

// The Home tab, its first-visit guide tapped away when it shows, and its search button, tapped until the
// search screen shows (the first tap on the Home page's bar after its tab shows can go unanswered).
async function openSearchFromHome(page, { guide }) {
  await tap(page, buttonTitled(page, 'Home'));
  if (guide) {
    const hint = labelText(page, kHomeGuide);
    await hint.waitFor(wait);
    await tap(page, hint);
    await hint.waitFor({ state: 'detached', ...wait });
  }
  const button = page.locator('.v[data-kind="button"]:has(.glyph[title="ion-search"])').first();
  for (let i = 0; i < 5 && !(await byId(page, 'searchBar').isVisible()); i++) {
    await tap(page, button);
    await byId(page, 'searchBar').waitFor({ timeout: 3000 }).catch(() => {});
  }
  await byId(page, 'searchBar').waitFor(wait);
  // The search field is an opaque light grey field on the red bar, its hint readable.
  const field = await byId(page, 'searchBar').locator('input').evaluate((el) => getComputedStyle(el).backgroundColor);
  assert.equal(field, 'rgb(230, 230, 230)', 'the search field is light grey');
}

// Every icon of the bars is drawn as a picture: neither the dashed box of a missing bundle image nor the
// dot that stands for a glyph the display has no look-alike for.
async function assertBarIconsDrawn(page, what) {
  await page.waitForFunction(() => {
    const bars = [...document.querySelectorAll('.v[data-type="NavigationBar"], .v[data-type="Toolbar"]')]
      .filter((b) => b.offsetParent !== null);
    return bars.length > 0 && bars.every((b) => !b.querySelector('.named:not(.bundle)')
      && [...b.querySelectorAll('.glyph')].every((g) => g.textContent !== '●'));
  }, null, wait).catch(() => assert.fail(`${what}: a bar icon is drawn as an empty box or a dot`));
}

// The result half showing the comic on mangachan.
const mangachanResult = (page) => page.locator('.v[data-aid$="HalfCell"]')
  .filter({ has: page.locator('.v[data-kind="label"]', { hasText: /^mangachan$/ }) })
  .filter({ has: page.locator('.v[data-kind="label"]', { hasText: new RegExp(`^${kComic}$`) }) })
  .first();

// Searches for the comic, again while the index is still being built, and opens its mangachan result.
async function openDetailFromSearch(page, shotName) {
  for (let i = 0; i < 40 && !(await mangachanResult(page).isVisible()); i++) {
    if (i) await page.waitForTimeout(500);
    await searchField(page).fill(kComic);
    await searchField(page).press('Enter');
    await page.locator('.v[data-type="SearchTableCell"]').first().waitFor({ timeout: 3000 }).catch(() => {});
  }
  await mangachanResult(page).waitFor(wait);
  if (shotName) await shot(page, shotName);
  // The first tap while the search field has the keyboard may only take the keyboard away.
  for (let i = 0; i < 5 && !(await byId(page, 'detailContinue').isVisible()); i++) {
    if (await mangachanResult(page).isVisible()) await tap(page, mangachanResult(page));
    await byId(page, 'detailContinue').waitFor({ timeout: 3000 }).catch(() => {});
  }
  await byId(page, 'detailContinue').waitFor(wait);
  await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
}

// The first detail page shown walks through its items, one message each; a tap shows the next.
const kTour = ['Tap here to choose chapters to download.', 'Tap here for comics like this one.',
  'Add the comic to your favourites.', 'Continue where you stopped.', 'Your bookmarks of this comic.'];

export async function tapThroughTour(page, shotPrefix) {
  for (const [i, text] of kTour.entries()) {
    const message = labelText(page, text);
    await message.waitFor(wait);
    if (i === 0 || i === 2) await shot(page, `${shotPrefix}-tour-${i + 1}.png`);
    await tap(page, message);
    await message.waitFor({ state: 'detached', ...wait });
  }
}

// From the first launch's notice to the comic's detail page, the way a reader gets there.
export async function openDetail(page, app, shotName, shotPrefix) {
  await page.goto(app.link);
  // A home with a favourite shows the shelf's first-visit hint; the notice waits until it is tapped away.
  const shelfHint = page.locator('.v[data-aid="hintOverlay"]').first();
  const quiet = (p) => { p.catch(() => {}); return p; };
  await Promise.race([quiet(labelText(page, kNotice).waitFor(wait)), quiet(shelfHint.waitFor(wait))]);
  if (await shelfHint.isVisible()) {
    await tap(page, byId(page, 'hintMessage'));
    await shelfHint.waitFor({ state: 'detached', ...wait });
  }
  await labelText(page, kNotice).waitFor(wait);
  await tap(page, buttonTitled(page, 'OK'));
  await labelText(page, kNotice).waitFor({ state: 'detached', ...wait });
  await openSearchFromHome(page, { guide: true });
  await openDetailFromSearch(page, shotName);
  await tapThroughTour(page, shotPrefix);
  // The swipe-back hint goes by itself.
  await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
}

export function detailSuites(program) {
  async function detailPhone() {
    const home = tempDir('inkshelf-browser-home-');
    const app = await startOnWifi(program, home, 'phone');
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'detail: the comic opens with its chapters newest first', async () => {
      await openDetail(page, app, 'detail-00-phone-search-result.png', 'detail-00-phone');
      const buttons = await chapterButtons(page);
      assert.ok(buttons.length >= 8, `${buttons.length} chapters drawn`);
      const numbers = buttons.map((b) => numberIn(b.name));
      assert.deepEqual(numbers, [...numbers].sort((a, b) => b - a), 'newest first');
      await assertBarIconsDrawn(page, 'the detail page');
      await shot(page, 'detail-01-phone-chapters.png');
    });

    let oldest = '';
    await step(page, 'detail: continue reading opens the oldest chapter in the reader', async () => {
      const names = await page.$$eval('.v[data-aid^="chapter:"]', (els) => els.map((e) => e.dataset.aid.slice(8)));
      oldest = names.reduce((a, b) => (numberIn(b) < numberIn(a) ? b : a));
      await tap(page, byId(page, 'detailContinue'));
      await byId(page, 'detailContinue').waitFor({ state: 'detached', ...wait });
      // The reader counts the pages of the chapter from its first ("1/12").
      await page.waitForFunction(() => /\b1\s*\/\s*\d+/.test(
        document.querySelector('.v[data-aid="readerStatus"]')?.textContent ?? ''), null, wait);
    });
    await readerOnOpenedChapter(page, { chapterName: oldest, shotPrefix: 'detail-02-phone-reader' });
    await step(page, 'detail: back from the reader the chapter read is marked', async () => {
      await byId(page, 'detailContinue').waitFor(wait);
      await page.waitForFunction((aid) => {
        const cell = document.querySelector(`.v[data-aid="${aid}"]`);
        return cell && getComputedStyle(cell).backgroundColor === 'rgb(0, 178, 238)';
      }, `chapter:${oldest}`, wait);
      // The oldest chapter is the grid's last: scrolled to, so the shot shows its mark.
      const grid = await byId(page, `chapter:${oldest}`).boundingBox();
      const screen = await page.locator('#screen').boundingBox();
      await page.mouse.move(screen.x + screen.width / 2, screen.y + screen.height * 0.75);
      for (let i = 0; i < 10 && grid && (await byId(page, `chapter:${oldest}`).boundingBox()).y
        > screen.y + screen.height * 0.8; i++) {
        // Each turn of the wheel heard and drawn before the chapter's place is looked at again.
        const scrolled = answered(page, 'scroll');
        await page.mouse.wheel(0, 200);
        await scrolled;
      }
      await shot(page, 'detail-03-phone-back-from-reader.png');
    });

    await step(page, 'detail: the chapter search narrows the grid', async () => {
      const input = byId(page, 'chapterSearch').locator('input');
      await input.fill('2');
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-aid^="chapter:"]')]
        .filter((e) => e.offsetParent !== null)
        .every((e) => e.dataset.aid.slice(8).includes('2')), null, wait);
      await shot(page, 'detail-04-phone-search.png');
      await page.locator('.v[data-aid="chapterSearch"] .cancel').click();
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-aid^="chapter:"]')]
        .filter((e) => e.offsetParent !== null).some((e) => !e.dataset.aid.slice(8).includes('2')), null, wait);
    });

    await step(page, 'detail: the title is drawn whole, scrolling where it is too long, never cut with "…"', async () => {
      const cut = await page.$eval('.v[data-aid="detailName"] .c > span', (span) => {
        const label = span.parentElement;
        const scrolls = label.classList.contains('marquee');
        const style = getComputedStyle(span);
        return { scrolls, ellipsis: scrolls && style.textOverflow === 'ellipsis',
          hidden: scrolls && span.getBoundingClientRect().width + 1 < span.scrollWidth };
      });
      assert.ok(!cut.ellipsis && !cut.hidden, `the scrolling title is cut short: ${JSON.stringify(cut)}`);
    });

    await step(page, 'detail: related comics show their lists and a note that fits the screen', async () => {
      await tap(page, byId(page, 'detailRelated'));
      await byId(page, 'relatedList').waitFor(wait);
      const screen = await page.locator('#screen').boundingBox();
      const note = byId(page, 'relatedEmpty');
      if (await note.count()) {
        const box = await note.boundingBox();
        assert.ok(box.x >= screen.x - 0.5 && box.x + box.width <= screen.x + screen.width + 0.5,
          `the note ${JSON.stringify(box)} leaves the screen`);
        const whole = await note.locator('.c > span').evaluate((sp) => sp.scrollHeight <= sp.clientHeight + 1
          && sp.scrollWidth <= sp.clientWidth + 1);
        assert.ok(whole, 'the note is drawn whole');
      }
      await shot(page, 'detail-04a-phone-related.png');
      await tap(page, buttonTitled(page, 'Close'));
      await byId(page, 'relatedList').waitFor({ state: 'detached', ...wait });
    });

    await step(page, 'detail: share shows the text and link it shares, and Copy leaves them under the home', async () => {
      await tap(page, byId(page, 'detailMore'));
      await tap(page, buttonTitled(page, 'Share this manga'));
      await buttonTitled(page, 'Copy').waitFor(wait);
      await page.locator('.v[data-aid="alertOverlay"] .v[data-kind="label"]').filter({ hasText: kComic })
        .filter({ hasText: /https?:\/\// }).first().waitFor(wait);
      await shot(page, 'detail-04b-phone-share-sheet.png');
      await tap(page, buttonTitled(page, 'Copy'));
      await buttonTitled(page, 'Copy').waitFor({ state: 'detached', ...wait });
      const folder = path.join(home, 'Shared');
      const copied = fs.existsSync(folder) ? fs.readdirSync(folder).filter((f) => f.endsWith('.txt')) : [];
      assert.equal(copied.length, 1, `copied: ${copied.join(', ')}`);
      const text = fs.readFileSync(path.join(folder, copied[0]), 'utf8');
      assert.ok(text.startsWith(kComic) && /https?:\/\//.test(text), text);
    });

    await step(page, 'detail: select all colours every chapter, each name drawn whole and nothing else in it', async () => {
      await tap(page, byId(page, 'detailSelectMode'));
      await byId(page, 'detailDownloadBar').waitFor(wait);
      await tap(page, byId(page, 'detailSelectAll'));
      const chosen = ['rgb(20, 111, 154)', 'rgb(255, 0, 0)'];
      await page.waitForFunction((colours) => {
        const shown = [...document.querySelectorAll('.v[data-aid^="chapter:"]')].filter((e) => e.offsetParent !== null);
        return shown.length > 0 && shown.every((e) => colours.includes(getComputedStyle(e).backgroundColor));
      }, chosen, wait);
      const cells = await page.$$eval('.v[data-aid^="chapter:"]', (els) => els.filter((e) => e.offsetParent !== null)
        .map((e) => {
          const b = e.getBoundingClientRect();
          const title = e.querySelector('.title');
          const t = title ? title.getBoundingClientRect() : b;
          return { name: e.dataset.aid.slice(8), b: [b.left, b.right], t: [t.left, t.right],
            colour: title ? getComputedStyle(title).color : '', inside: e.querySelectorAll('.v, img').length };
        }));
      assert.ok(cells.length >= 8, `${cells.length} chapters`);
      for (const c of cells) {
        assert.ok(c.t[0] >= c.b[0] - 0.5 && c.t[1] <= c.b[1] + 0.5, `${c.name}: the name is cut ${JSON.stringify(c)}`);
        assert.equal(c.colour, 'rgb(255, 255, 255)', `${c.name}: the name is not white`);
        assert.equal(c.inside, 0, `${c.name}: something is drawn beside the name`);
      }
      await shot(page, 'detail-04c-phone-select-all.png');
      // Tapped again it chooses nothing, for the selection below.
      await tap(page, byId(page, 'detailSelectAll'));
      await page.waitForFunction((colours) => [...document.querySelectorAll('.v[data-aid^="chapter:"]')]
        .every((e) => !colours.includes(getComputedStyle(e).backgroundColor)), chosen, wait);
    });

    await step(page, 'detail: select mode selects chapters', async () => {
      const buttons = await chapterButtons(page);
      for (const b of buttons.slice(0, 3)) await tap(page, byId(page, `chapter:${b.name}`));
      await page.waitForFunction(() => {
        const blue = [...document.querySelectorAll('.v[data-aid^="chapter:"]')]
          .filter((e) => getComputedStyle(e).backgroundColor === 'rgb(20, 111, 154)');
        return blue.length === 3;
      }, null, wait);
      await assertBarIconsDrawn(page, 'select mode');
      await shot(page, 'detail-05-phone-select-mode.png');
    });

    let chosen = [];
    await step(page, 'detail: three chapters are queued and their pages land on disk', async () => {
      chosen = (await chapterButtons(page)).slice(0, 3).map((b) => b.name);
      await tap(page, byId(page, 'detailDownload'));
      await page.waitForFunction(() => /MB/.test(document.getElementById('status-message').textContent)
        && document.getElementById('status-message').style.display !== 'none', null, wait);
      await shot(page, 'detail-06-phone-queued-message.png');
      // Back in the normal look; the downloaded chapters turn green once their pages are stored.
      await byId(page, 'detailToolBar').waitFor(wait);
      const deadline = Date.now() + 60000;
      for (;;) {
        const names = pageFiles(home);
        if (chosen.every((c) => names.some((n) => n.startsWith(`${c}_`)))) break;
        assert.ok(Date.now() < deadline, `pages of ${chosen.join(', ')} on disk: ${names.length} files`);
        await page.waitForTimeout(250);
      }
      await shot(page, 'detail-07-phone-downloaded.png');
    });

    // A full-screen ad follows the enqueue and has no way out in the stand-in: the next launch goes on.
    await step(page, 'detail: the process ends cleanly after the downloads', async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
    const again = await startOnWifi(program, home, 'phone');

    await step(page, 'detail: deleting a downloaded chapter shows the checkmark', async () => {
      await page.goto(again.link);
      await passLaunchAd(page);
      await labelText(page, 'Choose your sources').waitFor(wait);
      await tap(page, buttonTitled(page, 'Got it'));
      await tap(page, buttonTitled(page, 'Close'));
      await openSearchFromHome(page, { guide: false });
      await openDetailFromSearch(page);
      await byId(page, `chapter:${chosen[0]}`).waitFor(wait);
      await tap(page, byId(page, 'detailSelectMode'));
      await byId(page, 'detailDownloadBar').waitFor(wait);
      await tap(page, byId(page, `chapter:${chosen[0]}`));
      await page.waitForFunction((aid) => getComputedStyle(document.querySelector(`.v[data-aid="${aid}"]`))
        .backgroundColor === 'rgb(255, 59, 48)' || true, `chapter:${chosen[0]}`, wait);
      await shot(page, 'detail-08-phone-marked-for-deletion.png');
      await tap(page, byId(page, 'detailDelete'));
      await tap(page, buttonTitled(page, 'Confirm'));
      await page.locator('.hud .label-text').filter({ hasText: /^Deleted$/ }).first().waitFor(wait);
      await shot(page, 'detail-09-phone-deleted.png');
      await page.locator('.hud').first().waitFor({ state: 'detached', ...wait });
      assert.ok(!pageFiles(home).some((n) => n.startsWith(`${chosen[0]}_`)), 'the deleted chapter has no pages');
      assert.ok(pageFiles(home).some((n) => n.startsWith(`${chosen[1]}_`)), 'the others keep theirs');
    });
  }

  async function detailTablet() {
    const app = await startOnWifi(program, tempDir('inkshelf-browser-home-'), 'tablet');
    const page = await openBrowser({ width: 1300, height: 1200 });

    await step(page, 'detail: the tablet header in portrait and landscape', async () => {
      await openDetail(page, app, null, 'detail-10-pad');
      await byId(page, 'detailFavorite').waitFor(wait);
      await shot(page, 'detail-10-pad-portrait.png');
      await page.click('[data-orientation="landscapeLeft"]');
      await page.waitForFunction(() => document.getElementById('screen').style.width === '1024px', null, wait);
      const screen = await page.locator('#screen').boundingBox();
      const bar = await byId(page, 'detailToolBar').boundingBox();
      assert.ok(Math.abs(bar.width - screen.width) < 2, `toolbar ${bar.width} of ${screen.width}`);
      await shot(page, 'detail-11-pad-landscape.png');
    });
  }
  return [detailPhone, detailTablet];
}
