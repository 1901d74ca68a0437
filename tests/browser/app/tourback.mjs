// Going back from a comic's detail page in the middle of its first-visit tour: the tour and the swipe-back
// hint go with the page, and the Home tab below answers the next tap at once.
import assert from 'node:assert/strict';
import {
  buttonTitled, byId, labelText, openBrowser, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { answerNotice, kHomeGuide, tapAwayGuide } from './helpers-library.mjs';

const kFirstStop = 'Tap here to choose chapters to download.';
const kSecondStop = 'Tap here for comics like this one.';

const homeCovers = (page) => page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"]');

async function openCover(page, nth) {
  await page.waitForFunction(() =>
    document.querySelectorAll('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').length >= 2,
  null, wait);
  await tap(page, homeCovers(page).nth(nth).locator('img').first());
  await byId(page, 'detailFavorite').waitFor(wait);
}

export function tourBackSuite(program) {
  return async function tourBack() {
    const app = await startProgram(program,
      ['--display-port', '0', '--home', tempDir('inkshelf-browser-home-'), '--device', 'phone']);
    const page = await openBrowser({ width: 375, height: 667 });
    await page.goto(app.link);
    await answerNotice(page);
    await tap(page, buttonTitled(page, 'Home'));
    await tapAwayGuide(page, kHomeGuide);

    await step(page, 'tour back: the first detail page starts its tour', async () => {
      await openCover(page, 0);
      await labelText(page, kFirstStop).waitFor(wait);
      await tap(page, labelText(page, kFirstStop));
      await labelText(page, kSecondStop).waitFor(wait);
      await shot(page, 'tourback-01-mid-tour.png');
    });

    await step(page, 'tour back: a back swipe mid-tour takes the tour away with the page', async () => {
      await page.click('#back-gesture');
      await byId(page, 'detailFavorite').waitFor({ state: 'detached', ...wait });
      await byId(page, 'hintOverlay').waitFor({ state: 'detached', ...wait });
      await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
      await shot(page, 'tourback-02-home-after-back.png');
    });

    await step(page, 'tour back: the Home tab answers the next tap, and the tour does not come back', async () => {
      await openCover(page, 1);
      // The chapters are drawn after the page appeared, when a tour would already show.
      await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
      assert.equal(await byId(page, 'hintOverlay').count(), 0, 'the tour shows once');
      await shot(page, 'tourback-03-next-detail.png');
    });
    assert.equal(await app.stop(), 0, app.output());
  };
}
