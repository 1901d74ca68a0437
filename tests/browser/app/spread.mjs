// A tablet turned to landscape reads two pages side by side over a backdrop that spans the screen: a
// chapter of "Lonely Dragon" opened from its detail page in portrait, then the tablet turned.
import assert from 'node:assert/strict';
import { byId, openBrowser, shot, startProgram, step, tap, tempDir, wait } from '../harness.mjs';
import { openFirstChapter } from './reader.mjs';

export function spreadSuite(program) {
  return async function readerSpreadTablet() {
    const app = await startProgram(program, [
      '--display-port', '0', '--home', tempDir('inkshelf-spread-home-'), '--device', 'tablet',
    ]);
    const page = await openBrowser({ width: 1300, height: 1200 });

    await step(page, 'spread: a chapter opens in portrait and its pages arrive', async () => {
      await openFirstChapter(page, app, 'spread-detail');
      assert.equal(await byId(page, 'readerCover').count(), 0, 'no backdrop in portrait');
    });

    await step(page, 'spread: in landscape two pages stand over a backdrop drawn across the screen', async () => {
      await page.click('[data-orientation="landscapeLeft"]');
      await page.waitForFunction(() => document.getElementById('screen').style.width === '1024px', null, wait);
      // Two pages, each with its picture drawn.
      await page.waitForFunction(() => {
        const imgs = [...document.querySelectorAll('.v[data-aid="readerPage"] img')];
        return imgs.length === 2 && imgs.every((i) => i.complete && i.naturalWidth > 0);
      }, null, wait);
      // The backdrop's picture comes from the bundle (not a placeholder box) at the screen's size.
      await page.waitForFunction(() => {
        const drawn = document.querySelector('.v[data-aid="readerCover"] .bundle');
        if (!drawn) return false;
        const r = drawn.getBoundingClientRect();
        const s = document.getElementById('screen').getBoundingClientRect();
        return Math.abs(r.width - s.width) < 2 && Math.abs(r.height - s.height) < 2;
      }, null, wait);
      assert.equal(await page.locator('.v[data-aid="readerCover"] .named').count(), 0, 'no placeholder box');
      await shot(page, 'spread-01-landscape-two-pages.png');
    });

    await step(page, 'spread: back in portrait the backdrop goes', async () => {
      await page.click('[data-orientation="portrait"]');
      await page.waitForFunction(() => document.getElementById('screen').style.width === '768px', null, wait);
      await byId(page, 'readerCover').waitFor({ state: 'detached', ...wait });
      // The rebuilt single page draws its picture.
      await page.waitForFunction(() => {
        const imgs = [...document.querySelectorAll('.v[data-aid="readerPage"] img')];
        return imgs.length === 1 && imgs[0].complete && imgs[0].naturalWidth > 0;
      }, null, wait);
      await shot(page, 'spread-02-portrait-again.png');
    });

    await step(page, 'spread: the process ends cleanly', async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
  };
}
