// What a newcomer meets on the other screens, on a phone and a tablet in both orientations: the Home tag
// strip following its page and slow drags turning it, Topics' more buttons and lists, the detail page's
// grid under the bars, its list look, chosen chapters and a turned tablet, the storage screen's trash
// button, cloud files and tablet sheet, history's selection circles, search's website label and counts,
// and the source list's open rows.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  answered, buttonTitled, byId, centre, heldFor, labelText, longPress, openBrowser, press, shot,
  startProgram, step, tap, tempDir, wait, waitForSourceSwitch,
} from '../harness.mjs';
import { titlesInStrip } from './helpers-library.mjs';
import { historyArchive } from './library.mjs';

const kNotice = 'Welcome to the sample catalogue';
const kHomeGuide = 'Tap here to choose where your comics come from';
const kSelected = 'rgb(228, 45, 88)';

function startInkshelf(program, device, { home = tempDir('inkshelf-screens-home-'), env = {} } = {}) {
  return startProgram(program, ['--display-port', '0', '--home', home, '--device', device], env);
}

async function answerNotice(page) {
  await labelText(page, kNotice).waitFor(wait);
  await tap(page, buttonTitled(page, 'OK'));
  await labelText(page, kNotice).waitFor({ state: 'detached', ...wait });
}

async function homeTab(page) {
  await tap(page, buttonTitled(page, 'Home'));
  const guide = labelText(page, kHomeGuide);
  if (await guide.isVisible().catch(() => false) || await guide.waitFor({ timeout: 3000 }).then(() => true, () => false)) {
    await tap(page, guide);
    await guide.waitFor({ state: 'detached', ...wait });
  }
}

async function rotate(page, orientation, width) {
  await page.click(`[data-orientation="${orientation}"]`);
  await page.waitForFunction((w) => document.getElementById('screen').style.width === `${w}px`, width, wait);
}

// The tag strip's selected tab: its title, and whether it lies whole inside the strip as drawn.
const selectedTab = (page) => page.evaluate((colour) => {
  const strip = document.querySelector('.v[data-aid="pageMenu"]');
  const s = strip.getBoundingClientRect();
  const tabs = [...strip.querySelectorAll('.v[data-kind="button"]')];
  const chosen = tabs.find((t) => getComputedStyle(t.querySelector('.title')).color === colour);
  if (!chosen) return null;
  const r = chosen.getBoundingClientRect();
  return {
    title: chosen.textContent.trim(),
    inView: r.left >= s.left - 1 && r.right <= s.right + 1 && r.top >= s.top - 1 && r.bottom <= s.bottom + 1,
  };
}, kSelected);

async function waitForSelectedTab(page, title, limit = wait) {
  await page.waitForFunction(([t, colour]) => [...document.querySelectorAll('.v[data-aid="pageMenu"] .title')]
    .some((e) => e.textContent === t && getComputedStyle(e).color === colour), [title, kSelected], limit);
}

const tabTitles = (page) => page.$$eval('.v[data-aid="pageMenu"] .v[data-kind="button"]',
  (tabs) => tabs.map((t) => t.textContent.trim()));

// A quick flick across the pages, over most of their width (on a loaded machine a flick can last long
// enough to count as a drag, which turns the page as well once past half the width).
async function flick(page, direction) {
  const { x, y, box } = await centre(page.locator('.v[data-aid="pageMenuPages"]').first());
  const dx = direction * box.width * 0.6;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y, { steps: 2 });
  await page.mouse.move(x + dx, y, { steps: 2 });
  await page.mouse.up();
}

// A slow drag across `fraction` of the pages' width, held long enough to be no flick.
async function slowDrag(page, fraction) {
  const box = await page.locator('.v[data-aid="pageMenuPages"]').first().boundingBox();
  const y = box.y + box.height / 2;
  const from = box.x + box.width * 0.9;
  const to = from - box.width * fraction;
  await press(page, from, y);
  await page.mouse.move((from + to) / 2, y, { steps: 5 });
  await heldFor(page, 500);
  await page.mouse.move(to, y, { steps: 5 });
  const heard = answered(page, 'pan');
  await page.mouse.up();
  await heard;
}

async function homeStrip(page, prefix) {
  await step(page, `${prefix}: the tag strip follows the page flicked to, also to a tab out of view`, async () => {
    await homeTab(page);
    await waitForSelectedTab(page, 'Action');
    assert.equal((await titlesInStrip(page))[0], 'Action', 'the strip draws its titles');
    // A favourite tag joins the tabs after the recommended ones.
    await tap(page, page.locator('.v[data-kind="button"]:has([title="ion-pricetags"])').first());
    const drawer = page.locator('.v[data-aid="tagDrawer"]').first();
    await drawer.waitFor(wait);
    await tap(page, drawer.locator('.v[data-kind="cell"]').filter({ has: labelText(page, 'Adventure') })
      .first().locator('.v[data-aid="tagRowButton"]'));
    await page.waitForFunction(() => {
      const header = [...document.querySelectorAll('.v[data-aid="tagDrawer"] .v[data-kind="label"]')]
        .find((l) => l.textContent === 'All tags');
      return header && [...document.querySelectorAll('.v[data-aid="tagDrawer"] .v[data-kind="cell"]')]
        .some((c) => c.getBoundingClientRect().top < header.getBoundingClientRect().top
          && c.textContent.includes('Adventure'));
    }, null, wait);
    await shot(page, `${prefix}-01-drawer-adventure.png`);
    const screen = await page.locator('#screen').boundingBox();
    await page.mouse.click(screen.x + 20, screen.y + screen.height - 80);
    await drawer.waitFor({ state: 'detached', ...wait });
    const titles = await tabTitles(page);
    const target = titles.indexOf('Adventure');
    assert.ok(target > 0, `Adventure is a tab: ${titles}`);
    for (let i = 1; i <= target; i += 1) {
      // A flick a loaded machine leaves unanswered is tried again, at most twice, and only while the strip
      // still shows the tab before: a flick that turns too far still fails.
      for (let attempt = 0; ; attempt += 1) {
        await flick(page, -1);
        const turned = await waitForSelectedTab(page, titles[i], { timeout: 8000 }).then(() => true, () => false);
        if (turned) break;
        assert.ok(attempt < 2 && (await selectedTab(page))?.title === titles[i - 1],
          `the flick to ${titles[i]} turned no page or turned too far: ${JSON.stringify(await selectedTab(page))}`);
      }
    }
    const tab = await selectedTab(page);
    assert.deepEqual(tab, { title: 'Adventure', inView: true });
    await shot(page, `${prefix}-02-strip-follows.png`);
  });

  await step(page, `${prefix}: a slow drag past half the width turns the page, a short one does not`, async () => {
    const titles = await tabTitles(page);
    const at = titles.indexOf((await selectedTab(page)).title);
    // Back towards the start: a slow drag to the right.
    const box = await page.locator('.v[data-aid="pageMenuPages"]').first().boundingBox();
    const y = box.y + box.height / 2;
    await press(page, box.x + box.width * 0.1, y);
    await page.mouse.move(box.x + box.width * 0.5, y, { steps: 5 });
    await heldFor(page, 500);
    await page.mouse.move(box.x + box.width * 0.9, y, { steps: 5 });
    const heard = answered(page, 'pan');
    await page.mouse.up();
    await heard;
    await waitForSelectedTab(page, titles[at - 1]);
    assert.equal((await selectedTab(page)).inView, true);
    await slowDrag(page, 0.3);
    assert.equal((await selectedTab(page)).title, titles[at - 1], 'a drag of 30 % leaves the page');
    await shot(page, `${prefix}-03-slow-drag.png`);
  });
}

async function topics(page, prefix) {
  await step(page, `${prefix}: Topics draws each more button as its text and arrow, and lists a comic once`, async () => {
    await tap(page, buttonTitled(page, 'Topics'));
    await page.locator('.v[data-type="ComicItemView"] img').first().waitFor(wait);
    const more = page.locator('.v[data-kind="button"]').filter({ hasText: /^更多\s*›$/ });
    await more.first().waitFor(wait);
    // No empty box of a glyph the machine lacks, no dot standing in for one.
    assert.equal(await more.first().locator('.named:not(.bundle)').count(), 0);
    assert.doesNotMatch(await more.first().textContent(), /[\u25cf\ue000-\uf8ff]/);
    // Every topic's comics, by the headers above them: no name twice under one header.
    const sections = await page.evaluate(() => {
      const headers = [...document.querySelectorAll('.v[data-kind="label"]')]
        .filter((l) => /^● /.test(l.textContent.trim()) || l.querySelector('span span'))
        .map((l) => ({ y: l.getBoundingClientRect().top, name: l.textContent.trim() }))
        .sort((a, b) => a.y - b.y);
      const tiles = [...document.querySelectorAll('.v[data-type="ComicItemView"]')]
        .filter((t) => t.offsetParent !== null)
        .map((t) => ({ y: t.getBoundingClientRect().top, name: t.querySelector('.v[data-kind="label"]')?.textContent.trim() }));
      return headers.map((h, i) => ({
        header: h.name,
        names: tiles.filter((t) => t.y > h.y && (i + 1 >= headers.length || t.y < headers[i + 1].y)).map((t) => t.name),
      }));
    });
    assert.ok(sections.length > 0, 'topics are listed');
    for (const s of sections) assert.equal(new Set(s.names).size, s.names.length, `${s.header}: ${s.names}`);
    await shot(page, `${prefix}-04-topics.png`);
  });
}

const kTour = ['Tap here to choose chapters to download.', 'Tap here for comics like this one.',
  'Add the comic to your favourites.', 'Continue where you stopped.', 'Your bookmarks of this comic.'];

// The first cover of the Home tab's first page, opened, its tour and hint gone.
async function openDetail(page, { longest = false } = {}) {
  await tap(page, buttonTitled(page, 'Home'));
  const covers = page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"]');
  await covers.first().locator('img').waitFor(wait);
  // The comic with the most chapters shown (its latest chapter's number), for a grid that scrolls.
  const pick = !longest ? 0 : await covers.evaluateAll((tiles) => {
    const numbers = tiles.map((t) => Number((t.textContent.match(/(\d+)\s*$/) || [])[1] || 0));
    return numbers.indexOf(Math.max(...numbers));
  });
  await tap(page, covers.nth(pick).locator('img').first());
  await byId(page, 'detailFavorite').waitFor(wait);
  // The first detail page walks through its items, one message each; a tap shows the next.
  for (const text of kTour) {
    const message = labelText(page, text);
    if (!(await message.waitFor({ timeout: 3000 }).then(() => true, () => false))) break;
    await tap(page, message);
    await message.waitFor({ state: 'detached', ...wait });
  }
  await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
  await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
}

async function detail(page, prefix) {
  await step(page, `${prefix}: the scrolled grid stays below the status bar`, async () => {
    await openDetail(page, { longest: true });
    const grid = page.locator('.v[data-aid="chapterGrid"]').first();
    const { x, y } = await centre(grid);
    const cover = await byId(page, 'detailCover').boundingBox();
    await page.mouse.move(x, y);
    const scrolled = answered(page, 'scroll');
    await page.mouse.wheel(0, 150);
    await scrolled;
    // The header moved up with the chapters, and is cut at the status bar's bottom.
    const moved = await byId(page, 'detailCover').boundingBox();
    assert.ok(!moved || moved.y < cover.y - 50, 'the grid scrolled');
    await shot(page, `${prefix}-05-detail-scrolled.png`);
    const back = answered(page, 'scroll');
    await page.mouse.wheel(0, -2000);
    await back;
  });

  await step(page, `${prefix}: a chapter chosen for download is told by its colour alone`, async () => {
    await tap(page, page.locator('.v[data-aid="detailSelectMode"]').first());
    await byId(page, 'detailDownloadBar').waitFor(wait);
    const chapter = page.locator('.v[data-aid^="chapter:"]').first();
    // Blue when chosen, red when a chosen chapter is already downloaded; its own colour again when let go.
    const chosen = ['rgb(20, 111, 154)', 'rgb(255, 0, 0)'];
    const aid = await chapter.getAttribute('data-aid');
    const colourOf = (a) => {
      const e = document.querySelector(`.v[data-aid="${CSS.escape(a)}"]`);
      return e ? getComputedStyle(e).backgroundColor : '';
    };
    const before = await page.evaluate(colourOf, aid);
    await tap(page, chapter);
    await page.waitForFunction(([a, colours]) => {
      const e = document.querySelector(`.v[data-aid="${CSS.escape(a)}"]`);
      return !!e && colours.includes(getComputedStyle(e).backgroundColor);
    }, [aid, chosen], wait);
    const inside = page.locator(`.v[data-aid="${aid}"]`).first().locator('.v, img');
    assert.equal(await inside.count(), 0, 'something is drawn beside the name');
    await shot(page, `${prefix}-06-detail-chosen.png`);
    await tap(page, chapter);
    await page.waitForFunction(([a, colour]) => {
      const e = document.querySelector(`.v[data-aid="${CSS.escape(a)}"]`);
      return !!e && getComputedStyle(e).backgroundColor === colour;
    }, [aid, before], wait);
    await tap(page, buttonTitled(page, 'Cancel'));
    await byId(page, 'detailDownloadBar').waitFor({ state: 'hidden', ...wait }).catch(() => {});
  });
}

// The header's author and status lines show their whole text inside the screen.
async function headerLinesWhole(page) {
  const lines = await page.evaluate(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    return [...document.querySelectorAll('.v[data-aid="comicInfoContentView"] .v[data-kind="label"]')]
      .filter((l) => /^(Author|Ongoing|Completed)/.test(l.textContent.trim()))
      .map((l) => {
        const r = l.getBoundingClientRect();
        const span = l.querySelector('.label > span');
        return { text: l.textContent.trim(), fits: span.scrollWidth <= span.clientWidth + 1 && r.right <= screen.right + 1 };
      });
  });
  assert.equal(lines.length, 2, JSON.stringify(lines));
  for (const l of lines) assert.ok(l.fits, `"${l.text}" is cut off`);
}

async function storage(page, prefix, home, { pad }) {
  await step(page, `${prefix}: the storage screen shows its trash button and the files in the cloud`, async () => {
    for (const name of ['notes.txt', 'covers.zip']) {
      fs.writeFileSync(path.join(home, 'cloud', 'Documents', name), 'kept in the cloud');
    }
    await tap(page, buttonTitled(page, 'More'));
    await labelText(page, 'Storage').waitFor(wait);
    await tap(page, labelText(page, 'Storage'));
    const guide = "Tap a website's details to see its comics";
    await labelText(page, guide).waitFor(wait);
    await tap(page, labelText(page, guide));
    await labelText(page, guide).waitFor({ state: 'detached', ...wait });
    await labelText(page, '2 files').waitFor(wait);
    const trash = page.locator('.v[data-type="NavigationBar"] .v[data-kind="button"]:has(.bundle[title="trash"])').last();
    await trash.waitFor(wait);
    await shot(page, `${prefix}-07-storage.png`);
    await tap(page, trash);
    await buttonTitled(page, 'Cancel').waitFor(wait);
    await shot(page, `${prefix}-08-storage-trash.png`);
    await tap(page, buttonTitled(page, 'Cancel'));
    await buttonTitled(page, 'Cancel').waitFor({ state: 'detached', ...wait });
    if (!pad) {
      await tap(page, page.locator('.v[data-type="NavigationBar"] .v[data-kind="button"]').first());
      await labelText(page, 'Backup and restore').waitFor(wait);
    } else {
      // A sheet over More: its close button takes it away.
      await tap(page, buttonTitled(page, 'Close'));
      await labelText(page, '2 files').waitFor({ state: 'detached', ...wait });
      await labelText(page, 'Backup and restore').waitFor(wait);
    }
  });
}

const kHistory = [
  { name: 'Harbor Lights', index: 0, chapter: 'Chapter 7', minutesAgo: 5 },
  { name: 'Paper Lanterns', index: 1, chapter: 'Chapter 2', minutesAgo: 180 },
  { name: 'Salt and Iron', index: 2, chapter: 'Chapter 11', minutesAgo: 3000 },
];

async function historyEditing(page, prefix) {
  await step(page, `${prefix}: history in edit mode shows a circle per row, ticked when chosen`, async () => {
    await tap(page, buttonTitled(page, 'History'));
    for (const c of kHistory) await labelText(page, c.name).waitFor(wait);
    await longPress(page, labelText(page, kHistory[1].name));
    await buttonTitled(page, 'Delete').waitFor(wait);
    await page.waitForFunction((n) => [...document.querySelectorAll('.selection-circle')]
      .filter((c) => c.getBoundingClientRect().width > 0).length >= n, kHistory.length, wait);
    await shot(page, `${prefix}-10-history-editing.png`);
    await tap(page, labelText(page, kHistory[1].name));
    await buttonTitled(page, 'Delete (1)').waitFor(wait);
    assert.equal(await page.locator('.selection-circle.on').count(), 1);
    await shot(page, `${prefix}-11-history-one-chosen.png`);
    await tap(page, labelText(page, kHistory[1].name));
    await buttonTitled(page, 'Delete all').waitFor(wait);
    await tap(page, buttonTitled(page, 'Done'));
    await buttonTitled(page, 'Edit').waitFor(wait);
  });
}

// A home with a cloud folder and a reading history of three comics.
function seededHome() {
  const home = tempDir('inkshelf-screens-home-');
  fs.mkdirSync(path.join(home, 'cloud', 'Documents'), { recursive: true });
  fs.mkdirSync(path.join(home, 'Documents'), { recursive: true });
  fs.writeFileSync(path.join(home, 'Documents', 'comicHistroy.dat'), historyArchive(kHistory, 'http://127.0.0.1:9'));
  return home;
}

const websiteLabelReads = (page, text) => page.waitForFunction((t) =>
  document.querySelector('.v[data-aid="websiteLabel"]')?.textContent.trim() === t, text, wait);

async function searchAndSources(page, prefix) {
  await step(page, `${prefix}: after a switch from search the website label counts the new index`, async () => {
    await tap(page, buttonTitled(page, 'Home'));
    await tap(page, page.locator('.v[data-kind="button"]:has(.glyph[title="ion-search"])').first());
    await byId(page, 'searchBar').waitFor(wait);
    await websiteLabelReads(page, 'mangachan: 40');
    await tap(page, page.locator('.v[data-kind="button"]:has(.glyph[title="ion-earth"])').first());
    await labelText(page, 'Sources').waitFor(wait);
    const intro = buttonTitled(page, 'Got it');
    if (await intro.waitFor({ timeout: 3000 }).then(() => true, () => false)) await tap(page, intro);
    await shot(page, `${prefix}-12-sources.png`);
    // An open row is as tall as its introduction needs.
    const row = page.locator('.v[data-type="MangaSourceCell"]').filter({ has: labelText(page, 'PanelBay') }).first();
    await tap(page, row.locator('.v[data-aid="expandButton"]').first());
    const introView = row.locator('.v[data-aid="intro"]').first();
    await introView.waitFor(wait);
    const gap = await row.evaluate((r) => {
      const text = r.querySelector('.v[data-aid="intro"] textarea');
      const lines = Math.ceil(text.scrollHeight);
      return r.getBoundingClientRect().bottom - (text.getBoundingClientRect().top + lines);
    });
    assert.ok(gap < 60, `${gap} points of blank space under the introduction`);
    await shot(page, `${prefix}-13-sources-open-row.png`);
    await tap(page, row.locator('.v[data-aid="expandButton"]').first());
    await introView.waitFor({ state: 'detached', ...wait });
    await tap(page, labelText(page, 'PanelBay'));
    await waitForSourceSwitch(page, 'PanelBay');
    await labelText(page, 'Sources').waitFor({ state: 'detached', ...wait }).catch(() => {});
    await websiteLabelReads(page, 'PanelBay: 40');
    await shot(page, `${prefix}-14-search-after-switch.png`);
  });
}

export function screensSuites(program) {
  async function screensPhone() {
    const home = seededHome();
    const app = await startInkshelf(program, 'phone', { home, env: { INKSHELF_CLOUD_DIR: path.join(home, 'cloud') } });
    const page = await openBrowser({ width: 900, height: 900 });
    await page.goto(app.link);
    await answerNotice(page);
    await homeStrip(page, 'screens-phone');
    await topics(page, 'screens-phone');
    await detail(page, 'screens-phone');
    await step(page, 'screens-phone: turned to landscape, Home stays upright with its selected tab in view', async () => {
      await tap(page, page.locator('.v[data-type="NavigationBar"] .v[data-kind="button"]').first());
      await byId(page, 'detailFavorite').waitFor({ state: 'detached', ...wait });
      // A phone turns only its reader: Home stays upright, its strip as it was.
      const turned = answered(page, 'rotate');
      await page.click('[data-orientation="landscapeLeft"]');
      await turned;
      assert.equal(await page.$eval('#screen', (el) => el.style.width), '375px');
      assert.equal((await selectedTab(page)).inView, true);
      await shot(page, 'screens-phone-09-home-after-turn.png');
      await rotate(page, 'portrait', 375);
    });
    await storage(page, 'screens-phone', home, { pad: false });
    await historyEditing(page, 'screens-phone');
    await searchAndSources(page, 'screens-phone');
  }

  async function screensTablet() {
    const home = seededHome();
    const app = await startInkshelf(program, 'tablet', { home, env: { INKSHELF_CLOUD_DIR: path.join(home, 'cloud') } });
    const page = await openBrowser({ width: 1300, height: 1200 });
    await page.goto(app.link);
    await answerNotice(page);
    await rotate(page, 'landscapeLeft', 1024);
    await homeStrip(page, 'screens-pad');
    await topics(page, 'screens-pad');
    await step(page, 'screens-pad: a detail page opened in landscape keeps its header lines whole when turned', async () => {
      await openDetail(page);
      await headerLinesWhole(page);
      await shot(page, 'screens-pad-05-detail-landscape.png');
      await rotate(page, 'portrait', 768);
      await headerLinesWhole(page);
      await shot(page, 'screens-pad-06-detail-portrait.png');
      await tap(page, page.locator('.v[data-type="NavigationBar"] .v[data-kind="button"]').first());
      await byId(page, 'detailFavorite').waitFor({ state: 'detached', ...wait });
    });
    await storage(page, 'screens-pad', home, { pad: true });
    await historyEditing(page, 'screens-pad');
    await searchAndSources(page, 'screens-pad');
  }

  return [screensPhone, screensTablet];
}
