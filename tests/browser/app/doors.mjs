// The detail page and the reader reached through every door a person uses (Home, Topics, search, a
// related comic, History, Favourites and its bookmark list, Downloads by a cover and by a downloaded
// chapter), on a phone and on a tablet, one launch each against the feed server with a chapter queued:
// the reader is full screen from each (no tab bar over it), its bars show on a tap and a toolbar button
// there answers; the Topics detail page keeps the tab bar and its own toolbar above it. Every screenshot
// passes the screen sanity check, which fails a control that anything covers.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import {
  buttonTitled, byId, labelText, openBrowser, scaled, shot, startFeedServer, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import {
  answerNotice, backButton, kHomeGuide, kShelfGuide, showReaderBars, tapAwayGuide,
} from './helpers-library.mjs';
import { tapThroughTour } from './detail.mjs';
import { raiseBookmark } from './reader.mjs';

// The comic found by search.
const kSearched = 'Lonely Dragon';
// The Downloads tab's first-visit guide.
const kDownloadsGuide = "Tap a cover for the comic's page, tap the comic to see its chapters";

const tabBarShown = (page) => page.evaluate(() => [...document.querySelectorAll('.v[data-type="TabBar"]')]
  .some((bar) => bar.offsetParent !== null && bar.getBoundingClientRect().height > 0));

// The page on the screen shows its picture (its file may have been stored by an earlier visit).
const pageDrawn = (page) => page.waitForFunction(() => {
  const screen = document.getElementById('screen').getBoundingClientRect();
  return [...document.querySelectorAll('.v[data-aid="readerPage"] img')].some((img) => {
    const r = img.getBoundingClientRect();
    return img.complete && img.naturalWidth > 0 && r.width > 100 && r.left < screen.right && r.right > screen.left;
  });
}, null, wait);

// The detail page of the comic shown, its first-visit tour tapped through when it comes, and its chapters.
async function detailShown(page, prefix) {
  await byId(page, 'detailFavorite').waitFor(wait);
  await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
  // The first visit's swipe hint goes by itself after the page has appeared, and with it any tour: once
  // the hint is gone, a tour not drawn is not coming.
  await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
  const tour = labelText(page, 'Tap here to choose chapters to download.');
  if (await tour.isVisible()) await tapThroughTour(page, `${prefix}-detail`);
}

// The reader on screen: full screen once its bars went, a tap shows them over the page, the bookmark
// button on its toolbar answers, and the corner button leaves.
async function readerFromDoor(page, prefix) {
  await byId(page, 'readerPage').waitFor(wait);
  await pageDrawn(page);
  await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
  assert.equal(await tabBarShown(page), false, 'no tab bar over the reader');
  await shot(page, `${prefix}-reader.png`);
  await showReaderBars(page);
  assert.equal(await tabBarShown(page), false, 'no tab bar over the reader\'s bars');
  await shot(page, `${prefix}-reader-bars.png`);
  await raiseBookmark(page);
  await shot(page, `${prefix}-reader-bookmarked.png`);
  await tap(page, byId(page, 'readerBack'));
  await byId(page, 'readerToolbar').waitFor({ state: 'detached', ...wait });
}

async function readFirstChapter(page, prefix) {
  // A tap while the grid is laid out again may go unanswered: tapped again until the reader shows.
  for (let i = 0; i < 3 && !(await byId(page, 'readerPage').isVisible()); i++) {
    await tap(page, page.locator('.v[data-aid^="chapter:"]').filter({ visible: true }).first());
    await byId(page, 'readerPage').waitFor({ timeout: scaled(10000) }).catch(() => {});
  }
  await readerFromDoor(page, prefix);
  await byId(page, 'detailFavorite').waitFor(wait);
}

// Back from a pushed detail page to the screen under it.
async function leaveDetail(page) {
  await tap(page, backButton(page));
  await byId(page, 'detailFavorite').waitFor({ state: 'detached', ...wait });
  await tabBarSettled(page);
}

// The tab bar drawn and still where it was a moment before: a tab tapped while the bar is coming back
// could land on its neighbour.
async function tabBarSettled(page) {
  await page.waitForFunction(() => {
    const bar = [...document.querySelectorAll('.v[data-type="TabBar"]')].find((b) => b.offsetParent !== null);
    if (!bar) return false;
    const at = JSON.stringify(bar.getBoundingClientRect());
    const still = window.__tabBarAt === at;
    window.__tabBarAt = at;
    return still;
  }, null, { ...wait, polling: 200 });
}

async function tapTab(page, title) {
  await tabBarSettled(page);
  await tap(page, buttonTitled(page, title));
}

async function doors(program, device, viewport) {
  const build = path.dirname(program);
  const feed = await startFeedServer(path.join(build, 'feedserver'));
  try {
    await doorsOn(program, feed, device, viewport);
  } finally {
    feed.stop();
  }
}

async function doorsOn(program, feed, device, viewport) {
  const home = tempDir(`inkshelf-browser-doors-${device}-`);
  // One chapter queued for download: the engine fetches it at launch, for the Downloads door.
  const [downloaded] = execFileSync(path.join(path.dirname(program), 'tests', 'downloads_seed'),
    ['--home', home, '--base', feed.base, '--chapters', '1']).toString().trim().split('\t');
  const app = await startProgram(program,
    ['--display-port', '0', '--home', home, '--device', device, '--config-base', feed.base]);
  const page = await openBrowser(viewport);
  const p = `doors-${device}`;
  let home0 = '';

  await step(page, `${p}: Home opens the detail page and the reader`, async () => {
    await page.goto(app.link);
    await answerNotice(page);
    await tapTab(page, 'Home');
    await tapAwayGuide(page, kHomeGuide);
    const covers = '.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"]';
    await page.waitForFunction((s) => document.querySelectorAll(`${s} img`).length >= 3, covers, wait);
    await tap(page, page.locator(covers).first().locator('img').first());
    await detailShown(page, `${p}-home`);
    home0 = (await byId(page, 'detailName').textContent()).trim().slice(0, 8);
    await shot(page, `${p}-home-detail.png`);
    await readFirstChapter(page, `${p}-home`);
    await leaveDetail(page);
  });

  await step(page, `${p}: Topics keeps the tab bar under the detail page, its toolbar above it`, async () => {
    await tapTab(page, 'Topics');
    await labelText(page, '推荐专题').waitFor(wait);
    // The topics come a moment after the tab shows.
    const covers = page.locator('.v[data-kind="cell"] .v[data-type="ComicItemView"] img').filter({ visible: true });
    await covers.first().waitFor(wait);
    // The top row's first cover (the cells are not drawn in screen order).
    await shot(page, `${p}-topics.png`);
    // Once the cells are laid out: on a slow machine the first cover is drawn before its cell has its place.
    const first = await page.waitForFunction(() => {
      const bar = [...document.querySelectorAll('.v[data-type="TabBar"]')].find((b) => b.offsetParent !== null);
      if (!bar) return null;
      const top = bar.getBoundingClientRect().top;
      const boxes = [...document.querySelectorAll('.v[data-kind="cell"] .v[data-type="ComicItemView"] img')]
        .filter((img) => img.offsetParent !== null).map((img) => img.getBoundingClientRect())
        .filter((b) => b.width > 20 && b.top >= 0 && b.bottom < top)
        .sort((a, b) => (a.top - b.top) || (a.left - b.left));
      return boxes.length ? { x: boxes[0].left + boxes[0].width / 2, y: boxes[0].top + boxes[0].height / 2 } : null;
    }, null, wait).then((handle) => handle.jsonValue());
    await page.mouse.click(first.x, first.y);
    await detailShown(page, `${p}-topics`);
    assert.equal(await tabBarShown(page), true, 'the tab bar stays under the Topics detail page');
    await shot(page, `${p}-topics-detail.png`);
    // The list/grid button on the toolbar answers: the chapter buttons change width.
    const width = async () => (await page.locator('.v[data-aid^="chapter:"]').first().boundingBox()).width;
    const before = await width();
    await tap(page, byId(page, 'detailListOrGrid'));
    await page.waitForFunction(([w]) => {
      const b = document.querySelector('.v[data-aid^="chapter:"]');
      return b && Math.abs(b.getBoundingClientRect().width - w) > 2;
    }, [before], wait);
    assert.equal(await tabBarShown(page), true);
    await shot(page, `${p}-topics-detail-list.png`);
    await readFirstChapter(page, `${p}-topics`);
    assert.equal(await tabBarShown(page), true, 'the tab bar is back under the Topics detail page');
    await shot(page, `${p}-topics-detail-again.png`);
    await leaveDetail(page);
  });

  await step(page, `${p}: History continues reading in the reader`, async () => {
    await tapTab(page, 'History');
    const cover = page.locator('.v[data-aid="hisCover"]').first();
    await cover.waitFor(wait);
    // The first visit's hint, tapped away.
    const hint = page.locator('.v[data-type="HintOverlay"]').first();
    await hint.waitFor(wait);
    await tap(page, hint);
    await hint.waitFor({ state: 'detached', ...wait });
    await shot(page, `${p}-history.png`);
    // A row goes on reading at once, through the detail page.
    await tap(page, page.locator('.v[data-kind="cell"]').filter({ has: cover }).first().locator('.v[data-kind="label"]').first());
    await readerFromDoor(page, `${p}-history`);
    await detailShown(page, `${p}-history`);
    await leaveDetail(page);
  });

  await step(page, `${p}: Favourites opens the detail page, its bookmark list opens the reader`, async () => {
    await tapTab(page, 'Favourites');
    const guide = labelText(page, kShelfGuide);
    await guide.waitFor({ timeout: scaled(5000) }).catch(() => {});
    if (await guide.isVisible()) await tapAwayGuide(page, kShelfGuide);
    // The comic bookmarked from Home, a favourite since: its cover (a tap on the tile's name reads on at once).
    const tile = page.locator('.v[data-type="TouchableUICollectionView"] .v[data-type="ComicItemView"]')
      .filter({ has: page.locator('.v[data-kind="label"]', { hasText: home0 }) }).first();
    await tile.waitFor(wait);
    const box = await tile.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height * 0.3);
    await detailShown(page, `${p}-favourites`);
    await readFirstChapter(page, `${p}-favourites`);
    await tap(page, byId(page, 'detailBookmarks'));
    const mark = page.locator('.v[data-kind="label"]').filter({ hasText: /^Page \d+$/ }).first();
    await mark.waitFor(wait);
    await shot(page, `${p}-bookmarks.png`);
    await tap(page, mark);
    await mark.waitFor({ state: 'detached', ...wait });
    await readerFromDoor(page, `${p}-bookmark`);
    await byId(page, 'detailFavorite').waitFor(wait);
    await leaveDetail(page);
  });

  await step(page, `${p}: Downloads opens the detail page by a cover and the reader by a chapter`, async () => {
    await tapTab(page, 'Downloads');
    await labelText(page, downloaded).waitFor(wait);
    const guide = labelText(page, kDownloadsGuide);
    await guide.waitFor({ timeout: scaled(5000) }).catch(() => {});
    if (await guide.isVisible()) {
      await tap(page, guide);
      await guide.waitFor({ state: 'detached', ...wait });
    }
    await shot(page, `${p}-downloads.png`);
    // The cover: the comic's detail page, which reads on like any other.
    await tap(page, byId(page, 'downloadCover'));
    await detailShown(page, `${p}-downloads`);
    await shot(page, `${p}-downloads-detail.png`);
    await readFirstChapter(page, `${p}-downloads-detail`);
    await leaveDetail(page);
    // The comic's name: its downloaded chapter, which opens the reader from the disk.
    await tap(page, labelText(page, downloaded));
    await byId(page, 'downloadChapterName').first().waitFor(wait);
    await labelText(page, '100%').waitFor(wait);
    await shot(page, `${p}-downloads-chapters.png`);
    await tap(page, byId(page, 'downloadChapterName'));
    await readerFromDoor(page, `${p}-downloads-chapter`);
    await byId(page, 'downloadChapterName').first().waitFor(wait);
    assert.equal(await tabBarShown(page), true, 'the tab bar is back under the downloads list');
    await shot(page, `${p}-downloads-after-reading.png`);
  });

  await step(page, `${p}: search and a related comic open the detail page and the reader`, async () => {
    await tapTab(page, 'Home');
    const button = page.locator('.v[data-kind="button"]:has(.glyph[title="ion-search"])').first();
    for (let i = 0; i < 5 && !(await byId(page, 'searchBar').isVisible()); i++) {
      await tap(page, button);
      await byId(page, 'searchBar').waitFor({ timeout: scaled(3000) }).catch(() => {});
    }
    const field = page.locator('.v[data-aid="searchBar"] input').first();
    const result = page.locator('.v[data-aid$="HalfCell"]')
      .filter({ has: page.locator('.v[data-kind="label"]', { hasText: new RegExp(`^${kSearched}$`) }) }).first();
    for (let i = 0; i < 40 && !(await result.isVisible()); i++) {
      if (i) await page.waitForTimeout(500);
      await field.fill(kSearched);
      await field.press('Enter');
      await result.waitFor({ timeout: scaled(3000) }).catch(() => {});
    }
    for (let i = 0; i < 5 && !(await byId(page, 'detailFavorite').isVisible()); i++) {
      if (await result.isVisible()) await tap(page, result);
      await byId(page, 'detailFavorite').waitFor({ timeout: scaled(3000) }).catch(() => {});
    }
    await detailShown(page, `${p}-search`);
    await shot(page, `${p}-search-detail.png`);
    await readFirstChapter(page, `${p}-search`);

    await tap(page, byId(page, 'detailRelated'));
    const rows = page.locator('.v[data-type="SearchTableCell"]');
    await rows.first().waitFor(wait);
    await shot(page, `${p}-related.png`);
    await tap(page, rows.first());
    await rows.first().waitFor({ state: 'detached', ...wait });
    await detailShown(page, `${p}-related`);
    await readFirstChapter(page, `${p}-related`);
  });

  await step(page, `${p}: the process ends cleanly`, async () => {
    assert.equal(await app.stop(), 0, app.output());
  });
}

export function doorsSuites(program) {
  return [
    async function doorsPhone() { await doors(program, 'phone', { width: 900, height: 900 }); },
    async function doorsTablet() { await doors(program, 'tablet', { width: 1300, height: 1200 }); },
  ];
}
