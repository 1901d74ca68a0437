// The favourites shelf in the inkshelf process: empty at first; a comic favourited on its detail page
// (Home → cover → detail → favourite) shows as a tile; the sort popover, the in-shelf search, a tile that
// reads on and a cover that only opens the detail, and edit mode with a confirmed deletion, at phone and
// tablet sizes.
import assert from 'node:assert/strict';
import {
  answered, buttonTitled, byId, centre, labelText, openBrowser, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import {
  backButton, favouriteFromHome, kEmpty, kHomeGuide, kNotice, kShelfGuide, longPress, shelfTiles, tileNames,
  waitForTiles,
} from './helpers-library.mjs';

export { favouriteFromHome, tileNames, waitForTiles };

const startInkshelf = (program, device) =>
  startProgram(program, ['--display-port', '0', '--home', tempDir('inkshelf-browser-home-'), '--device', device]);

const searchField = (page) => page.locator('.v[data-aid="shelfSearchBar"] input').first();

// The cover picture of a cover button is drawn over the whole button: its box is the button's box
// (a picture drawn at its own pixel size would stand out of the button and be cut by it).
export async function assertCoverFillsItsButton(page, button, what) {
  const img = button.locator('img').first();
  await img.waitFor(wait);
  await page.waitForFunction((el) => el.complete && el.naturalWidth > 0, await img.elementHandle(), wait);
  const [outer, inner] = await Promise.all([button.boundingBox(), img.boundingBox()]);
  for (const k of ['x', 'y', 'width', 'height']) {
    assert.ok(Math.abs(outer[k] - inner[k]) < 1.5, `${what}: the cover's ${k} ${inner[k]} is the button's ${outer[k]}`);
  }
}

function shelfSuite(program, device, viewport, prefix) {
  return async function shelf() {
    const app = await startInkshelf(program, device);
    const page = await openBrowser(viewport);
    await page.goto(app.link);
    await labelText(page, kNotice).waitFor(wait);
    await tap(page, buttonTitled(page, 'OK'));
    await labelText(page, kNotice).waitFor({ state: 'detached', ...wait });

    await step(page, `shelf (${device}): the first screen is the empty favourites shelf`, async () => {
      await labelText(page, kEmpty).waitFor(wait);
      await byId(page, 'shelfSortButton').waitFor(wait);
      await shot(page, `${prefix}-01-empty.png`);
    });

    const names = [];
    await step(page, `shelf (${device}): comics favourited on their detail page show as tiles`, async () => {
      await tap(page, buttonTitled(page, 'Home'));
      await labelText(page, kHomeGuide).waitFor(wait);
      await tap(page, labelText(page, kHomeGuide));
      await labelText(page, kHomeGuide).waitFor({ state: 'detached', ...wait });
      names.push(await favouriteFromHome(page, 0));
      names.push(await favouriteFromHome(page, 1));
      await tap(page, buttonTitled(page, 'Favourites'));
      // The first visit with a favourite shows the shelf's guide once.
      await labelText(page, kShelfGuide).waitFor(wait);
      await shot(page, `${prefix}-02-guide.png`);
      await tap(page, labelText(page, kShelfGuide));
      await labelText(page, kShelfGuide).waitFor({ state: 'detached', ...wait });
      await labelText(page, kEmpty).waitFor({ state: 'detached', ...wait });
      // The newest favourite stands first.
      await waitForTiles(page, [names[1], names[0]]);
      await page.locator('.v[data-type="TouchableUICollectionView"] .v[data-type="ComicItemView"] img').first()
        .waitFor(wait);
      // The shelf's covers are drawn as whole as Home's: the picture fills the cover button.
      await assertCoverFillsItsButton(page, shelfTiles(page).first().locator('.v[data-kind="button"]').first(),
        'the first shelf tile');
      await shot(page, `${prefix}-03-tiles.png`);
    });

    const sorted = [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    await step(page, `shelf (${device}): the sort popover orders the shelf by name`, async () => {
      await tap(page, byId(page, 'shelfSortButton'));
      await labelText(page, 'Name A–Z').waitFor(wait);
      await labelText(page, 'Updated first').waitFor(wait);
      await shot(page, `${prefix}-04-sort-popover.png`);
      await tap(page, labelText(page, 'Name A–Z'));
      await labelText(page, 'Name A–Z').waitFor({ state: 'detached', ...wait });
      await waitForTiles(page, sorted);
      await shot(page, `${prefix}-05-sorted.png`);
    });

    await step(page, `shelf (${device}): the in-shelf search narrows the tiles`, async () => {
      const word = names[0].split(' ')[0];
      await searchField(page).fill(word);
      await waitForTiles(page, names.filter((n) => n.toLowerCase().includes(word.toLowerCase())).sort(
        (a, b) => a.toLowerCase().indexOf(word.toLowerCase()) - b.toLowerCase().indexOf(word.toLowerCase())
          || a.length - b.length));
      await shot(page, `${prefix}-06-search.png`);
      await searchField(page).fill('');
      await waitForTiles(page, sorted);
    });

    await step(page, `shelf (${device}): a tile continues reading; its cover opens the detail only`, async () => {
      await tap(page, shelfTiles(page).first().locator('.v[data-kind="label"]').first());
      await byId(page, 'readerPage').waitFor(wait);
      // The reader hides its bars on its own a moment after opening, and its corner button moves up with
      // them: tapped before that, the tap could land where the button no longer is.
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
      await shot(page, `${prefix}-07-tile-reader.png`);
      await tap(page, byId(page, 'readerBack'));
      await byId(page, 'readerToolbar').waitFor({ state: 'detached', ...wait });
      await byId(page, 'detailFavorite').waitFor(wait);
      await tap(page, backButton(page));
      await byId(page, 'shelfSortButton').waitFor(wait);
      // A tile that reads on pushes the reader as the detail appears, in the tap's own answer: once that
      // answer is drawn, no reader means none is coming.
      const opened = answered(page, 'tap');
      await tap(page, shelfTiles(page).first().locator('img').first());
      await opened;
      await byId(page, 'detailFavorite').waitFor(wait);
      assert.equal(await page.locator('.v[data-aid="readerPage"]').count(), 0, 'the cover does not read on');
      await shot(page, `${prefix}-08-cover-detail.png`);
      await tap(page, backButton(page));
      await byId(page, 'shelfSortButton').waitFor(wait);
      await waitForTiles(page, sorted);
    });

    await step(page, `shelf (${device}): a long press enters edit mode, a drag reorders and a confirmed deletion removes the tile`,
      async () => {
        await longPress(page, shelfTiles(page).first());
        await buttonTitled(page, 'Done').waitFor(wait);
        await shot(page, `${prefix}-09-edit-mode.png`);
        // Press, hold and drag the first tile onto the second: they change places.
        const from = await centre(shelfTiles(page).nth(0));
        const to = await centre(shelfTiles(page).nth(1));
        await page.mouse.move(from.x, from.y);
        const lifted = answered(page, 'longPress');
        await page.mouse.down();
        // Held until the display has sent the long press and drawn the tile lifted.
        await lifted;
        await page.mouse.move(to.x, to.y, { steps: 6 });
        await page.mouse.up();
        await waitForTiles(page, [sorted[1], sorted[0]]);
        await shot(page, `${prefix}-10-dragged.png`);
        await tap(page, shelfTiles(page).first().locator('.v[data-kind="label"]').first());
        await labelText(page, `Remove "${sorted[1]}" from my comics?`).waitFor(wait);
        await shot(page, `${prefix}-11-delete-alert.png`);
        await tap(page, buttonTitled(page, 'Confirm'));
        await waitForTiles(page, [sorted[0]]);
        await tap(page, buttonTitled(page, 'Done'));
        await buttonTitled(page, 'Read').waitFor(wait);
        await shot(page, `${prefix}-12-deleted.png`);
      });
  };
}

export function shelfSuites(program) {
  return [
    shelfSuite(program, 'phone', { width: 900, height: 900 }, 'shelf-phone'),
    shelfSuite(program, 'tablet', { width: 1200, height: 1100 }, 'shelf-tablet'),
  ];
}
