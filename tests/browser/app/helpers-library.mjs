// What the library's browser suites (the favourites shelf, the cloud backup) share: the texts they wait
// for, the shelf's tiles, a long press, and favouriting a comic from the Home tab.
import assert from 'node:assert/strict';
import {
  buttonTitled, byId, labelText, longPress, scaled, tap, wait,
} from '../harness.mjs';
import { tapThroughTour } from './detail.mjs';

export { longPress };

export const kNotice = 'Welcome to the sample catalogue';
export const kHomeGuide = 'Tap here to choose where your comics come from';
export const kEmpty = 'No favourite comics yet';
export const kShelfGuide = 'The label under a cover names its latest chapter: red when a new chapter has come out, '
  + 'teal while the comic is still running, grey once it has ended. Pull down to check for new chapters; '
  + 'press and hold a comic to edit the shelf.';

export const shelfTiles = (page) => page.locator('.v[data-type="TouchableUICollectionView"] .v[data-type="ComicItemView"]');
export const backButton = (page) => page.locator('.v[data-type="NavigationBar"] .v[data-kind="button"]').first();

// The titles Home's tag strip draws inside itself, left to right (a tab scrolled past the strip's ends is
// not drawn), once it draws at least `least` of them: what a person reads there.
export async function titlesInStrip(page, least = 2) {
  const titles = await page.waitForFunction((n) => {
    const strip = document.querySelector('.v[data-aid="pageMenu"]');
    if (!strip || strip.offsetParent === null) return null;
    const s = strip.getBoundingClientRect();
    const shown = [...strip.querySelectorAll('.v[data-kind="button"]')].map((b) => ({ b, r: b.getBoundingClientRect() }))
      .filter(({ b, r }) => b.offsetParent !== null && r.width > 0 && r.left + r.width / 2 >= s.left
        && r.left + r.width / 2 < s.right && r.top >= s.top - 1 && r.bottom <= s.bottom + 1)
      .sort((x, y) => x.r.left - y.r.left).map(({ b }) => b.textContent.trim()).filter(Boolean);
    return shown.length >= n ? shown : null;
  }, least, wait);
  return titles.jsonValue();
}

// A one-time guide showing that text, tapped away.
export async function tapAwayGuide(page, text) {
  await labelText(page, text).waitFor(wait);
  await tap(page, labelText(page, text));
  await labelText(page, text).waitFor({ state: 'detached', ...wait });
}

// The first launch's notice about the sample catalogue, answered.
export async function answerNotice(page) {
  await labelText(page, kNotice).waitFor(wait);
  await tap(page, buttonTitled(page, 'OK'));
  await labelText(page, kNotice).waitFor({ state: 'detached', ...wait });
}

// On a home with a favourite the first screen is the shelf: its first-visit guide and the first launch's
// notice are both answered, whichever comes first (the notice waits while a guide is showing).
export async function answerNoticeAndShelfGuide(page) {
  const quiet = (p) => { p.catch(() => {}); return p; };
  await Promise.race([quiet(labelText(page, kNotice).waitFor(wait)), quiet(labelText(page, kShelfGuide).waitFor(wait))]);
  if (await labelText(page, kNotice).isVisible()) {
    await answerNotice(page);
    await tapAwayGuide(page, kShelfGuide);
  } else {
    await tapAwayGuide(page, kShelfGuide);
    await answerNotice(page);
  }
}


// A person's pull down on the shelf, from its first tile (below the search header), straight down.
export async function pullDownShelf(page) {
  const tile = await shelfTiles(page).first().boundingBox();
  const x = tile.x + tile.width / 2;
  const y = tile.y + tile.height / 3;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y + 180, { steps: 12 });
  // Held a moment, so the display takes it for a drag and not a flick.
  await page.waitForTimeout(400);
  await page.mouse.up();
}

// The names on the shelf's tiles, in reading order.
export async function tileNames(page) {
  return page.$$eval('.v[data-type="TouchableUICollectionView"] .v[data-type="ComicItemView"]', (tiles) => tiles
    .filter((t) => t.offsetParent !== null)
    .map((t) => ({ box: t.getBoundingClientRect(), name: t.querySelector('.v[data-kind="label"]').textContent.trim() }))
    .sort((a, b) => (a.box.top - b.box.top) || (a.box.left - b.box.left))
    .map((t) => t.name));
}

export async function waitForTiles(page, expected) {
  for (let i = 0; i < 100; i += 1) {
    const names = await tileNames(page);
    if (JSON.stringify(names) === JSON.stringify(expected)) return;
    await page.waitForTimeout(100);
  }
  assert.deepEqual(await tileNames(page), expected);
}

// Opens the nth cover of the Home tab's first page, favourites it and returns its name.
export async function favouriteFromHome(page, nth) {
  await tap(page, buttonTitled(page, 'Home'));
  const covers = page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"]');
  await page.waitForFunction(() =>
    document.querySelectorAll('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').length >= 3,
  null, wait);
  await tap(page, covers.nth(nth).locator('img').first());
  await byId(page, 'detailFavorite').waitFor(wait);
  // The header settles once the comic's document is in (its chapters drawn): a tap before that can land
  // where the favourite button no longer is by the time the process hears it.
  await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
  // The first detail page walks through its items first. The tour starts as the page appears, in the
  // same drawing as its favourite button: if it is not drawn now, it is not coming.
  const tour = labelText(page, 'Tap here to choose chapters to download.');
  if (await tour.isVisible()) await tapThroughTour(page, 'shelf-detail');
  await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
  const name = (await byId(page, 'detailName').textContent()).trim();
  await tap(page, byId(page, 'detailFavorite'));
  // Favourited once the button says so; going back sooner could leave before the tap was heard.
  await page.waitForFunction(() => /Favourited/.test(
    document.querySelector('.v[data-aid="detailFavorite"]')?.textContent ?? ''), null, wait);
  await tap(page, backButton(page));
  await byId(page, 'detailFavorite').waitFor({ state: 'detached', ...wait });
  return name;
}

// Five seconds into a launch after the first, the source list comes up by itself with its introduction;
// a person closes it. Waiting for it here keeps it from coming up under a later tap.
export async function closeLaunchSourceList(page) {
  await labelText(page, 'Choose your sources').waitFor(wait);
  await tap(page, buttonTitled(page, 'Got it'));
  await tap(page, buttonTitled(page, 'Close'));
  await labelText(page, 'Sources').waitFor({ state: 'detached', ...wait });
}

// The reader's bars, shown by a tap in the middle of the screen, which is the middle of the page it shows.
// The screen is tapped rather than the page's own view: a page is drawn anew whenever the reader lays itself
// out (after a turn, while a spread settles), so its view can be gone between being found and being measured.
// A tap while the bars still slide may go unanswered: tapped again until they show.
export async function showReaderBars(page) {
  for (let attempt = 0; !(await byId(page, 'readerToolbar').isVisible()); attempt++) {
    assert.ok(attempt < 5, 'the reader shows its bars');
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await byId(page, 'readerToolbar').waitFor({ state: 'visible', timeout: scaled(5000) }).catch(() => {});
  }
}
