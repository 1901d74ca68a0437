// The reader's thumbnail strip and settings popover in the inkshelf process: a chapter of "Lonely Dragon"
// opened from its detail page, its thumbnails filling in as the pages arrive, a tap on one turning to its
// page, then the settings popover switching the reading mode, the direction and night mode.
import assert from 'node:assert/strict';
import { buttonTitled, byId, labelText, openBrowser, shot, startProgram, step, tap, tempDir, wait } from '../harness.mjs';
import { expectColours, ground, kBlack, kWhite, text } from './dark.mjs';
import { openDetail } from './detail.mjs';

const pageLabel = (page) => byId(page, 'readerPageLabel').textContent();

// The drawn box of a view, relative to the screen.
const boxOf = (page, id) => page.$eval(`.v[data-aid="${id}"]`, (e) => {
  const s = document.getElementById('screen').getBoundingClientRect();
  const r = e.getBoundingClientRect();
  return { l: r.left - s.left, t: r.top - s.top, r: r.right - s.left, b: r.bottom - s.top };
});
const apart = (a, b) => a.r <= b.l + 0.5 || b.r <= a.l + 0.5 || a.b <= b.t + 0.5 || b.b <= a.t + 0.5;
const thumbnails = (page) => page.locator('.v[data-type="ThumbnailStripView"] .v[data-aid="thumbnail"]');

// Shows the bars with a tap in the middle of the page, unless they show already.
async function showBars(page) {
  if (await byId(page, 'readerToolbar').isVisible()) return;
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await byId(page, 'readerToolbar').waitFor({ state: 'visible', ...wait });
}

// The bars shown and the settings button tapped until the panel shows `shownId`: the page turn or slide of
// a step before may still be hiding the bars when they are looked at, so a tap that finds them gone is made
// again once they are shown.
async function openSettingsPanel(page, shownId) {
  for (let attempt = 0; ; ++attempt) {
    await showBars(page);
    await tap(page, byId(page, 'readerSettings')).catch(() => {});
    const opened = await byId(page, shownId).waitFor({ timeout: 5000 }).then(() => true, () => false);
    if (opened) return;
    assert.ok(attempt < 3, 'the settings popover opens');
  }
}

// Watches the page's picture from now on: every moment (each change of the screen and each frame) the
// page's image view shows no loaded picture, or its view or picture link changes, is noted.
const watchPagePicture = (page) => page.evaluate(() => {
  const watch = { blanks: [], changes: [], samples: 0 };
  let last = null;
  const sample = (when) => {
    const v = document.querySelector('.v[data-aid="readerPage"]');
    const img = v && v.querySelector('img');
    const now = v && img ? `${v.dataset.id} ${img.getAttribute('src')}` : 'none';
    watch.samples += 1;
    if (!img || !img.complete || img.naturalWidth === 0) watch.blanks.push(`${when}: ${now}`);
    if (last !== null && now !== last) watch.changes.push(`${when}: ${last} -> ${now}`);
    last = now;
  };
  const observer = new MutationObserver(() => sample('change'));
  observer.observe(document.getElementById('screen'), { subtree: true, childList: true, attributes: true });
  let frames = true;
  const frame = () => { if (!frames) return; sample('frame'); requestAnimationFrame(frame); };
  frame();
  window.__pageWatch = watch;
  window.__stopPageWatch = () => { frames = false; observer.disconnect(); };
});
const pageWatch = (page) => page.evaluate(() => window.__pageWatch);
const pagePictureLoaded = (page) => page.waitForFunction(() => {
  const img = document.querySelector('.v[data-aid="readerPage"] img');
  return img && img.complete && img.naturalWidth > 0;
}, null, wait);

// The reader's own ground (what its back button lies on) and its page's, in each appearance (the black
// reader background is off); the detail page's, whose dark colours are the platform's pairs.
const readerColours = [
  ground('.v[data-aid="readerBack"]', 'the reader', kBlack, kWhite),
  ground('.v[data-aid="readerPage"]', 'the page', kBlack, kWhite),
];
const detailColours = [
  ground('.v[data-aid="detailName"]', 'the detail page', kBlack, kWhite),
  text('.v[data-aid="detailName"]', 'the comic name', kWhite, 'rgb(0, 0, 0)'),
];

export function popoverSuite(program) {
  return async function readerPopoverPhone() {
    const app = await startProgram(program, [
      '--display-port', '0', '--home', tempDir('inkshelf-popover-home-'), '--device', 'phone',
    ]);
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'thumbnails: a chapter of "Lonely Dragon" opens', async () => {
      await openDetail(page, app, undefined, 'popover-detail');
      await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
      await byId(page, 'readerPage').waitFor(wait);
    });

    await step(page, 'thumbnails: the strip fills in as the pages arrive', async () => {
      await page.waitForFunction(() => {
        const fill = document.querySelector('.v[data-aid="readerProgress"] .fill');
        return fill && fill.style.width === '100%';
      }, null, wait);
      // The opening shows the bars a moment, then the reader hides them on its own: a tap that shows
      // them before that would see them go again.
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
      await showBars(page);
      const count = await thumbnails(page).count();
      assert.ok(count >= 5, `${count} thumbnails`);
      // Every thumbnail is drawn from its page once the loader has been through them.
      await page.waitForFunction(() => {
        const imgs = [...document.querySelectorAll('.v[data-type="ThumbnailStripView"] .v[data-aid="thumbnail"] img')];
        return imgs.length >= 5 && imgs.slice(0, 5).every((i) => i.complete && i.naturalWidth > 0);
      }, null, wait);
      await shot(page, 'popover-01-thumbnails.png');
    });

    await step(page, 'thumbnails: a tap on the fourth turns to page 4', async () => {
      assert.match(await pageLabel(page), /^1 \/ \d+$/);
      await tap(page, thumbnails(page).nth(3));
      await page.waitForFunction(() => /^4 \/ \d+$/.test(
        document.querySelector('.v[data-aid="readerPageLabel"]').textContent.trim()), null, wait);
      await showBars(page);
      await shot(page, 'popover-02-thumbnail-tapped.png');
    });

    const segment = (id, index) => page.locator(`.v[data-aid="${id}"] .c > span`).nth(index);
    const toastShows = (text) => page.waitForFunction((t) => [...document.querySelectorAll('.v[data-type="Toast"]')]
      .some((e) => e.textContent.includes(t)), text, wait);
    const selectedSegment = (id) => page.$eval(`.v[data-aid="${id}"] .c`,
      (c) => [...c.children].findIndex((s) => s.classList.contains('selected')));

    await step(page, 'page picture: it stays on the page while the bars come and go', async () => {
      await pagePictureLoaded(page);
      await watchPagePicture(page);
      await shot(page, 'popover-02a-bars-shown.png');
      const box = await page.locator('#screen').boundingBox();
      for (const shown of [false, true, false, true]) {
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        // The bars' slide ends before the next tap: the toolbar is hidden at the end of a slide away, and
        // the page number shows again at the end of a slide in.
        await byId(page, 'readerToolbar').waitFor({ state: shown ? 'visible' : 'hidden', ...wait });
        if (shown) await byId(page, 'readerPageLabel').waitFor({ state: 'visible', ...wait });
        if (!shown) await shot(page, 'popover-02b-bars-hidden.png');
      }
      const watch = await pageWatch(page);
      assert.ok(watch.samples > 10, `${watch.samples} samples`);
      assert.deepEqual(watch.blanks, [], 'the page never shows without its picture');
      assert.deepEqual(watch.changes, [], 'the page keeps its view and its picture');
      await shot(page, 'popover-02c-bars-shown-again.png');
    });

    await step(page, 'popover: the settings button opens it', async () => {
      await openSettingsPanel(page, 'settingsReadMode');
      // The bundle's icons are drawn once fetched.
      await page.waitForFunction(() => document.querySelectorAll('.v[data-aid="settingsReadMode"] .bundle').length === 3,
        null, wait);
      const watch = await pageWatch(page);
      assert.deepEqual(watch.blanks, [], 'the page never shows without its picture');
      assert.deepEqual(watch.changes, [], 'the page keeps its view and its picture');
      await page.evaluate(() => window.__stopPageWatch());
      // The panel is opaque: the page does not show through its icons.
      const background = await page.$eval('.v[data-aid="settingsPanel"]', (e) => getComputedStyle(e).backgroundColor);
      assert.match(background, /^rgb\(/, `the panel's background ${background}`);
      assert.ok(apart(await boxOf(page, 'settingsPanel'), await boxOf(page, 'readerPageLabel')), 'the page label shows');
      await shot(page, 'popover-03-opened.png');
    });

    await step(page, 'popover: page curl, page scroll, the strip, then page curl again', async () => {
      if ((await selectedSegment('settingsReadMode')) !== 2) {
        await tap(page, segment('settingsReadMode', 2));
        await toastShows('Page curl');
      }
      assert.equal(await selectedSegment('settingsReadMode'), 2);
      await pagePictureLoaded(page);
      await watchPagePicture(page);
      await tap(page, segment('settingsReadMode', 1));
      await toastShows('Page scroll');
      await page.waitForFunction(() => document.querySelector('.v[data-aid="settingsReadMode"] .c > span:nth-child(2)')
        .classList.contains('selected'), null, wait);
      // The container built for the mode shows the page in a new view, with the picture already here.
      await pagePictureLoaded(page);
      const watch = await pageWatch(page);
      await page.evaluate(() => window.__stopPageWatch());
      assert.ok(watch.changes.length > 0, 'a new page view');
      assert.deepEqual(watch.blanks, [], 'the page never shows without its picture');
      await shot(page, 'popover-04-page-scroll.png');
      await tap(page, segment('settingsReadMode', 0));
      await toastShows('Continual scroll');
      await page.locator('.v[data-type="CollectionView"]').first().waitFor(wait);
      await pagePictureLoaded(page);
      await shot(page, 'popover-05-strip.png');
      await tap(page, segment('settingsReadMode', 2));
      await toastShows('Page curl');
      await page.locator('.v[data-type="CollectionView"]').first().waitFor({ state: 'detached', ...wait });
    });

    await step(page, 'popover: right to left', async () => {
      await tap(page, segment('settingsDirection', 2));
      await toastShows('Right to left');
      assert.equal(await selectedSegment('settingsDirection'), 2);
      await shot(page, 'popover-06-right-to-left.png');
    });

    await step(page, 'popover: night mode darkens the pages', async () => {
      // The desktop is light: night mode forces the dark appearance on the window, whose colours the reader
      // and its page take.
      await expectColours(page, readerColours, 'light');
      await tap(page, byId(page, 'settingsNight'));
      await byId(page, 'readerNightLayer').waitFor({ state: 'attached', ...wait });
      await page.waitForFunction(() => document.getElementById('screen').classList.contains('dark'), null, wait);
      await expectColours(page, readerColours, 'dark');
      await page.waitForFunction(() => document.querySelector('.v[data-aid="settingsNight"] .bundle'), null, wait);
      await shot(page, 'popover-07-night.png');
    });

    await step(page, 'popover: its "⋯" opens the settings at their top, below the title bar', async () => {
      await tap(page, byId(page, 'settingsMore'));
      const general = labelText(page, 'General');
      await general.waitFor(wait);
      await buttonTitled(page, 'Close').waitFor(wait);
      const bars = await page.$$eval('.v[data-type="NavigationBar"]', (els) => els
        .filter((e) => e.offsetParent !== null).map((e) => e.getBoundingClientRect().bottom));
      assert.ok(bars.length > 0, 'a title bar');
      const barEnd = Math.max(...bars);
      // The first section's header just below the bar, after the grouped list's own space above it.
      const box = await general.boundingBox();
      const scale = await page.evaluate(() => {
        const screen = document.getElementById('screen');
        return screen.getBoundingClientRect().width / (parseFloat(screen.style.width) || 1);
      });
      assert.ok(box && box.y >= barEnd - 0.5 && (box.y - barEnd) / scale <= 60,
        `"General" at ${box && box.y}, the bar ends at ${barEnd}`);
      await shot(page, 'popover-08-more-settings.png');
      await tap(page, buttonTitled(page, 'Close'));
      await general.waitFor({ state: 'detached', ...wait });
    });

    await step(page, 'popover: in landscape the panel leaves the status strip and the page label clear', async () => {
      await page.click('[data-orientation="landscapeLeft"]');
      await page.waitForFunction(() => document.getElementById('screen').style.width === '667px', null, wait);
      await openSettingsPanel(page, 'settingsPanel');
      const panel = await boxOf(page, 'settingsPanel');
      for (const id of ['readerStatus', 'readerPageLabel'])
        if (await byId(page, id).isVisible())
          assert.ok(apart(panel, await boxOf(page, id)), `the panel covers ${id}: ${JSON.stringify(panel)}`);
      assert.ok(panel.t >= 0 && panel.b <= 375 && panel.l >= 0 && panel.r <= 667, `inside the screen: ${JSON.stringify(panel)}`);
      await shot(page, 'popover-09-landscape.png');
    });

    await step(page, 'night: the detail page after the reader is dark, and light again once night is off', async () => {
      // Upright again (the turn closes the panel), then back to the detail page: the window keeps its style.
      await page.click('[data-orientation="portrait"]');
      await page.waitForFunction(() => document.getElementById('screen').style.width === '375px', null, wait);
      await byId(page, 'settingsPanel').waitFor({ state: 'detached', ...wait });
      await tap(page, byId(page, 'readerBack'));
      await byId(page, 'readerPage').waitFor({ state: 'detached', ...wait });
      await byId(page, 'detailName').waitFor(wait);
      assert.ok(await page.evaluate(() => document.getElementById('screen').classList.contains('dark')));
      await expectColours(page, detailColours, 'dark');
      await shot(page, 'popover-10-detail-night.png');
      // The chapter again, night mode off from its panel: light, though the window stays forced (light).
      await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
      await byId(page, 'readerPage').waitFor(wait);
      await expectColours(page, readerColours, 'dark');
      await openSettingsPanel(page, 'settingsNight');
      await tap(page, byId(page, 'settingsNight'));
      await byId(page, 'readerNightLayer').waitFor({ state: 'detached', ...wait });
      await page.waitForFunction(() => !document.getElementById('screen').classList.contains('dark'), null, wait);
      await expectColours(page, readerColours, 'light');
      await shot(page, 'popover-11-reader-night-off.png');
      // The panel closed by a turn and back, as above, then back to the detail page.
      await page.click('[data-orientation="landscapeLeft"]');
      await byId(page, 'settingsPanel').waitFor({ state: 'detached', ...wait });
      await page.click('[data-orientation="portrait"]');
      await page.waitForFunction(() => document.getElementById('screen').style.width === '375px', null, wait);
      await tap(page, byId(page, 'readerBack'));
      await byId(page, 'readerPage').waitFor({ state: 'detached', ...wait });
      await expectColours(page, detailColours, 'light');
      await shot(page, 'popover-12-detail-night-off.png');
    });

    await step(page, 'the process ends cleanly', async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
  };
}
