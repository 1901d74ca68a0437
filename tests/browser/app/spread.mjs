// A tablet turned to landscape reads two pages side by side over a backdrop that spans the screen: a
// chapter of "Lonely Dragon" opened from its detail page in portrait, then the tablet turned. The first
// chapter's first page is a wide one (a two-page picture): each picture keeps to its own half, whether the
// chapter was opened upright and turned or opened turned.
import assert from 'node:assert/strict';
import { byId, openBrowser, shot, startProgram, step, tap, tempDir, wait } from '../harness.mjs';
import { openDetail } from './detail.mjs';
import { openFirstChapter } from './reader.mjs';
import { homeWith } from './strip.mjs';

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

// The one page shown, drawn: its picture's box against the screen and the picture file's shape.
async function onePicture(page) {
  await page.waitForFunction(() => {
    const imgs = [...document.querySelectorAll('.v[data-aid="readerPage"] img')];
    return imgs.length === 1 && imgs[0].complete && imgs[0].naturalWidth > 0;
  }, null, wait);
  return page.evaluate(() => {
    const s = document.getElementById('screen').getBoundingClientRect();
    const v = document.querySelector('.v[data-aid="readerPage"]');
    const r = v.getBoundingClientRect();
    const img = v.querySelector('img');
    return { sw: s.width, sh: s.height, l: r.left - s.left, t: r.top - s.top, w: r.width, h: r.height,
      nw: img.naturalWidth, nh: img.naturalHeight };
  });
}

// Until the one page shown is drawn at that size (a turn's zoom has reached the display).
const pictureSized = (page, w, h) => page.waitForFunction(([w, h]) => {
  const v = [...document.querySelectorAll('.v[data-aid="readerPage"]')];
  if (v.length !== 1) return false;
  const r = v[0].getBoundingClientRect();
  return Math.abs(r.width - w) < 2 && Math.abs(r.height - h) < 2;
}, [w, h], wait);

async function turnTo(page, orientation, width) {
  await page.click(`[data-orientation="${orientation}"]`);
  await page.waitForFunction((w) => document.getElementById('screen').style.width === `${w}px`, width, wait);
  await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
}

// After a turn a page takes the fitted scale of the new screen, top-left corner first: on a phone a wide
// page upright fills the screen's height and pans sideways; on a tablet showing one page in landscape a
// tall page spans the screen's width and scrolls down.
export function turnZoomSuites(program) {
  async function readerTurnZoomPhone() {
    const app = await startProgram(program, [
      '--display-port', '0', '--home', tempDir('inkshelf-turnzoom-phone-'), '--device', 'phone',
    ]);
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'turn zoom, phone: the wide first page opens upright, fitted to the width', async () => {
      await openDetail(page, app, undefined, 'turnzoom-phone-detail');
      await openFirstChapterFromStart(page);
      const p = await onePicture(page);
      assert.ok(p.nw > p.nh, `the first page is wide: ${JSON.stringify(p)}`);
      assert.ok(Math.abs(p.w - p.sw) < 2, `fitted to the width: ${JSON.stringify(p)}`);
      await shot(page, 'turnzoom-phone-01-upright.png');
    });

    await step(page, 'turn zoom, phone: turned and back, the wide page fills the height and pans sideways', async () => {
      await turnTo(page, 'landscapeLeft', 667);
      const turned = await onePicture(page);
      // Turned, the wide page spans the landscape screen's width and scrolls down, top-left corner first.
      await pictureSized(page, 667, 667 * turned.nh / turned.nw);
      const l = await onePicture(page);
      assert.ok(Math.abs(l.l) < 1 && Math.abs(l.t) < 1, `its top-left corner first: ${JSON.stringify(l)}`);
      await shot(page, 'turnzoom-phone-02-landscape.png');
      await turnTo(page, 'portrait', 375);
      const { nw, nh } = await onePicture(page);
      await pictureSized(page, 667 * nw / nh, 667);
      const p = await onePicture(page);
      assert.ok(p.w > p.sw + 100, `wider than the screen: ${JSON.stringify(p)}`);
      assert.ok(Math.abs(p.l) < 1 && Math.abs(p.t) < 1, `its top-left corner first: ${JSON.stringify(p)}`);
      await shot(page, 'turnzoom-phone-03-upright-again.png');
    });

    await step(page, 'turn zoom, phone: the process ends cleanly', async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
  }

  async function readerTurnZoomTablet() {
    const app = await startProgram(program, [
      '--display-port', '0', '--home', homeWith({ singlePageInLandscape: true }), '--device', 'tablet',
    ]);
    const page = await openBrowser({ width: 1300, height: 1200 });

    await step(page, 'turn zoom, tablet: a tall page opens upright, whole', async () => {
      await openFirstChapter(page, app, 'turnzoom-tablet-detail');
      const p = await onePicture(page);
      assert.ok(p.nh > p.nw, `the page is tall: ${JSON.stringify(p)}`);
      assert.ok(p.h <= p.sh + 1 && p.w <= p.sw + 1, `whole: ${JSON.stringify(p)}`);
      await shot(page, 'turnzoom-tablet-01-upright.png');
    });

    await step(page, 'turn zoom, tablet: one page in landscape spans the width and scrolls down', async () => {
      await turnTo(page, 'landscapeLeft', 1024);
      const { nw, nh } = await onePicture(page);
      await pictureSized(page, 1024, 1024 * nh / nw);
      const p = await onePicture(page);
      assert.ok(p.h > p.sh + 100, `taller than the screen: ${JSON.stringify(p)}`);
      assert.ok(Math.abs(p.l) < 1 && Math.abs(p.t) < 1, `its top-left corner first: ${JSON.stringify(p)}`);
      assert.equal(await byId(page, 'readerCover').count(), 0, 'one page: no spread backdrop');
      await shot(page, 'turnzoom-tablet-02-landscape.png');
    });

    await step(page, 'turn zoom, tablet: the process ends cleanly', async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
  }

  return [readerTurnZoomPhone, readerTurnZoomTablet];
}

// The zoomable page views drawn, from the view tree the display draws (frames relative to their superview's
// bounds, which a scroll view moves by its offset): each page view's frame on the screen, its offset,
// content size and zoom scale, and its picture's frame in it less the offset.
async function pageViews(page, link) {
  const url = new URL(link);
  const res = await page.request.get(`${url.origin}/api/snapshot?token=${url.searchParams.get('token')}`);
  assert.equal(res.status(), 200);
  const { snapshot } = await res.json();
  const found = [];
  const walk = (v, x, y) => {
    const [fx, fy, fw, fh] = v.frame;
    const ax = x + fx;
    const ay = y + fy;
    const picture = (v.subviews || []).find((s) => s.accessibilityIdentifier === 'readerPage');
    const [ox, oy] = v.contentOffset || [0, 0];
    if (picture && 'contentOffset' in v) {
      const [px, py, pw, ph] = picture.frame;
      found.push({ frame: [ax, ay, fw, fh], offset: [ox, oy], content: v.contentSize,
        zoom: v.zoom ? v.zoom.scale : 1, picture: [px - ox, py - oy, pw, ph] });
    }
    const [bx, by] = v.boundsOrigin || [0, 0];
    for (const s of v.subviews || []) walk(s, ax - bx, ay - by);
  };
  walk(snapshot.window, 0, 0);
  return found.sort((a, b) => a.frame[0] - b.frame[0]);
}

// Polls the page views until `ok` holds of them.
async function pageViewsWhen(page, link, ok, what) {
  const until = Date.now() + wait.timeout;
  for (;;) {
    const views = await pageViews(page, link);
    if (ok(views)) return views;
    if (Date.now() > until) assert.fail(`${what}: ${JSON.stringify(views)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const near = (a, b, slack = 0.5) => a.length === b.length && a.every((v, i) => Math.abs(v - b[i]) <= slack);

// A double tap in the middle of page view `which` through the display: the page zooms to twice its fitted
// scale with its offset inside the content; a second double tap brings it back, the picture where it was.
async function doubleTapInAndBack(page, link, which, shotPrefix) {
  const before = (await pageViews(page, link))[which];
  assert.ok(before, 'a page view is drawn');
  const box = await page.locator('#screen').boundingBox();
  const scale = box.width / (await page.evaluate(() => parseFloat(document.getElementById('screen').style.width)));
  const [x, y, w, h] = before.frame;
  const click = () => page.mouse.dblclick(box.x + (x + w / 2) * scale, box.y + (y + h / 2) * scale);

  await click();
  const zoomed = (await pageViewsWhen(page, link, (v) => v[which] && Math.abs(v[which].zoom - 2 * before.zoom) < 1e-6,
    'zoomed to twice the fitted scale'))[which];
  const [ox, oy] = zoomed.offset;
  const [cw, ch] = zoomed.content;
  assert.ok(ox >= -0.01 && oy >= -0.01 && ox <= cw - w + 0.01 && oy <= ch - h + 0.01,
    `the zoomed page's offset stays inside its content: ${JSON.stringify(zoomed)}`);
  await shot(page, `${shotPrefix}-zoomed.png`);

  await click();
  const back = (await pageViewsWhen(page, link, (v) => v[which] && Math.abs(v[which].zoom - before.zoom) < 1e-6,
    'back at the fitted scale'))[which];
  assert.ok(near(back.picture, before.picture),
    `the picture stands where it was fitted: ${JSON.stringify(back.picture)}, fitted ${JSON.stringify(before.picture)}`);
  await shot(page, `${shotPrefix}-back.png`);
  return before;
}

// A double tap zooms a page in and a second one brings it back where it was fitted: on a phone, on a tablet
// upright and on the right page of a tablet's spread, whose pages are 492 points wide, 20 apart.
export function zoomBackSuites(program) {
  async function readerZoomBackPhone() {
    const app = await startProgram(program, [
      '--display-port', '0', '--home', tempDir('inkshelf-zoomback-phone-'), '--device', 'phone',
    ]);
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'zoom back, phone: a double tap in and back leaves the page where it was fitted', async () => {
      await openFirstChapter(page, app, 'zoomback-phone-detail');
      await onePicture(page);
      await doubleTapInAndBack(page, app.link, 0, 'zoomback-phone-01');
    });

    await step(page, 'zoom back, phone: the process ends cleanly', async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
  }

  async function readerZoomBackTablet() {
    const app = await startProgram(program, [
      '--display-port', '0', '--home', tempDir('inkshelf-zoomback-tablet-'), '--device', 'tablet',
    ]);
    const page = await openBrowser({ width: 1300, height: 1200 });

    await step(page, 'zoom back, tablet: upright, a double tap in and back leaves the page where it was fitted', async () => {
      await openFirstChapter(page, app, 'zoomback-tablet-detail');
      await onePicture(page);
      await doubleTapInAndBack(page, app.link, 0, 'zoomback-tablet-01-upright');
    });

    await step(page, 'zoom back, tablet: turned, the spread\'s pages are 492 wide, 20 apart, and the right one zooms and comes back', async () => {
      await turnTo(page, 'landscapeLeft', 1024);
      await spreadFits(page);
      const views = await pageViewsWhen(page, app.link, (v) => v.length === 2, 'two page views');
      assert.ok(near(views[0].frame, [10, 0, 492, 768]) && near(views[1].frame, [522, 0, 492, 768]),
        `the spread's page views: ${JSON.stringify(views.map((v) => v.frame))}`);
      await shot(page, 'zoomback-tablet-02-spread.png');
      await doubleTapInAndBack(page, app.link, 1, 'zoomback-tablet-03-spread-right');
    });

    await step(page, 'zoom back, tablet: the process ends cleanly', async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
  }

  return [readerZoomBackPhone, readerZoomBackTablet];
}
