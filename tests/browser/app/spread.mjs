// A tablet turned to landscape reads two pages side by side over a backdrop that spans the screen: a
// chapter of "Lonely Dragon" opened from its detail page in portrait, then the tablet turned. The first
// chapter's first page is a wide one (a two-page picture): each picture keeps to its own half, whether the
// chapter was opened upright and turned or opened turned.
import assert from 'node:assert/strict';
import { byId, openBrowser, shot, startProgram, step, tap, tempDir, wait } from '../harness.mjs';
import { openDetail } from './detail.mjs';

const pagesArrived = (page) => page.waitForFunction(() => {
  const fill = document.querySelector('.v[data-aid="readerProgress"] .fill');
  return fill && fill.style.width === '100%';
}, null, wait);

// Continue reading on a fresh detail page opens the first chapter, whose first page is wide.
async function openFirstChapterFromStart(page) {
  await tap(page, byId(page, 'detailContinue'));
  await byId(page, 'readerPage').waitFor(wait);
  await pagesArrived(page);
  await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
}

// The spread's two pictures, drawn: each whole inside the screen and inside its own half, apart.
async function spreadFits(page) {
  await page.waitForFunction(() => {
    const imgs = [...document.querySelectorAll('.v[data-aid="readerPage"] img')];
    return imgs.length === 2 && imgs.every((i) => i.complete && i.naturalWidth > 0);
  }, null, wait);
  const { screen, pictures } = await page.evaluate(() => {
    const s = document.getElementById('screen').getBoundingClientRect();
    const box = (e) => { const r = e.getBoundingClientRect(); return { l: r.left - s.left, r: r.right - s.left, t: r.top - s.top, b: r.bottom - s.top }; };
    return { screen: { w: s.width, h: s.height },
      pictures: [...document.querySelectorAll('.v[data-aid="readerPage"]')].map(box).sort((a, b) => a.l - b.l) };
  });
  const [left, right] = pictures;
  const at = JSON.stringify(pictures);
  for (const p of pictures)
    assert.ok(p.l >= -0.5 && p.t >= -0.5 && p.r <= screen.w + 0.5 && p.b <= screen.h + 0.5, `inside the screen: ${at}`);
  assert.ok(left.r <= screen.w / 2 + 0.5, `the left picture keeps to the left half: ${at}`);
  assert.ok(right.l >= screen.w / 2 - 0.5, `the right picture keeps to the right half: ${at}`);
  assert.ok(left.r - left.l > 300 && right.r - right.l > 300, `both pictures fill their halves: ${at}`);
}

export function spreadSuite(program) {
  return async function readerSpreadTablet() {
    const app = await startProgram(program, [
      '--display-port', '0', '--home', tempDir('inkshelf-spread-home-'), '--device', 'tablet',
    ]);
    const page = await openBrowser({ width: 1300, height: 1200 });

    await step(page, 'spread: the first chapter, its first page wide, opens in portrait and its pages arrive', async () => {
      await openDetail(page, app, undefined, 'spread-detail');
      await openFirstChapterFromStart(page);
      assert.equal(await byId(page, 'readerCover').count(), 0, 'no backdrop in portrait');
      await shot(page, 'spread-00-portrait-wide-first-page.png');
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
      // The wide first page and the tall second one, each in its own half; the label names both.
      await spreadFits(page);
      assert.match((await byId(page, 'readerPageLabel').textContent()).trim(), /^\(1,2\) \/ \d+$/);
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

    await step(page, 'spread: the chapter opened again in landscape shows the same two pages, each in its half', async () => {
      await page.click('[data-orientation="landscapeLeft"]');
      await page.waitForFunction(() => document.getElementById('screen').style.width === '1024px', null, wait);
      const box = await page.locator('#screen').boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await byId(page, 'readerToolbar').waitFor({ state: 'visible', ...wait });
      await tap(page, byId(page, 'readerBack'));
      await byId(page, 'detailContinue').waitFor(wait);
      await tap(page, byId(page, 'detailContinue'));
      await byId(page, 'readerPage').waitFor(wait);
      await spreadFits(page);
      await shot(page, 'spread-03-opened-in-landscape.png');
    });

    await step(page, 'spread: the process ends cleanly', async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
  };
}
