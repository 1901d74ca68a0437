// The reader turned in the middle of reading, in the inkshelf process: a chapter opened from the Home
// tab, from search and from the downloads screen, on a phone and on a tablet, in both orientations, with
// night mode on and off. After every turn the chrome is laid out for the new screen: the toolbar spans
// it with its three buttons, the chapter arrows can be reached, the night layer dims all of it, and the
// settings panel opens inside the screen without turning it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import {
  buttonTitled, byId, labelText, openBrowser, shot, startFeedServer, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { tapThroughTour } from './detail.mjs';
import { kHomeGuide, kNotice, tapAwayGuide } from './helpers-library.mjs';
import { openFirstChapter } from './reader.mjs';

const screenWidth = (page) => page.evaluate(() => parseFloat(document.getElementById('screen').style.width));

// Waits until the screen is drawn at that width (a turn has reached the display).
async function screenIs(page, width) {
  await page.waitForFunction((w) => parseFloat(document.getElementById('screen').style.width) === w, width, wait);
}

async function turn(page, orientation, width) {
  await page.click(`[data-orientation="${orientation}"]`);
  await screenIs(page, width);
  // A turn ends in full screen: the bars slide away.
  await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
}

// The reader's chrome stops moving (the bars' slides have ended).
async function still(page) {
  await page.waitForFunction(() => {
    const ids = ['readerToolbar', 'readerNextChapter', 'readerPageLabel', 'readerStatus'];
    const now = ids.map((id) => {
      const el = document.querySelector(`.v[data-aid="${id}"]`);
      if (!el) return '';
      const r = el.getBoundingClientRect();
      return `${r.x},${r.y},${r.width},${r.height},${getComputedStyle(el).opacity}`;
    }).join('|');
    const same = now === window.__chromeBoxes;
    window.__chromeBoxes = now;
    return same;
  }, null, { ...wait, polling: 250 });
}

// A tap in the middle of the page shows the bars.
async function showBars(page) {
  for (let i = 0; i < 5 && !(await byId(page, 'readerToolbar').isVisible()); i++) {
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await byId(page, 'readerToolbar').waitFor({ state: 'visible', timeout: 5000 }).catch(() => {});
  }
  await byId(page, 'readerToolbar').waitFor({ state: 'visible', ...wait });
  await still(page);
}

async function hideBars(page) {
  if (!(await byId(page, 'readerToolbar').isVisible())) return;
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
  await still(page);
}

// Where a view lies on the screen, in points.
const boxOf = (page, id) => page.evaluate((aid) => {
  const screen = document.getElementById('screen');
  const s = screen.getBoundingClientRect();
  const k = s.width / parseFloat(screen.style.width);
  const r = document.querySelector(`.v[data-aid="${aid}"]`).getBoundingClientRect();
  return { x: (r.left - s.left) / k, y: (r.top - s.top) / k, width: r.width / k, height: r.height / k };
}, id);

async function assertInside(page, id, width, height) {
  const b = await boxOf(page, id);
  assert.ok(b.x >= -0.5 && b.y >= -0.5 && b.x + b.width <= width + 0.5 && b.y + b.height <= height + 0.5,
    `${id} at ${JSON.stringify(b)} inside ${width} × ${height}`);
}

// With the bars shown: the toolbar spans the screen along its bottom, its three buttons and both chapter
// arrows lie inside the screen.
async function assertChrome(page, width, height) {
  const toolbar = await boxOf(page, 'readerToolbar');
  assert.equal(Math.round(toolbar.width), width, 'the toolbar spans the screen');
  assert.equal(Math.round(toolbar.y + toolbar.height), height, 'the toolbar sits on the bottom edge');
  for (const id of ['readerShare', 'readerBookmark', 'readerSettings', 'readerNextChapter', 'readerPreviousChapter']) {
    assert.ok(await byId(page, id).isVisible(), `${id} shows`);
    await assertInside(page, id, width, height);
  }
}

// Night mode from the settings panel; the panel is closed again with a tap beside it.
async function setNight(page, on) {
  await showBars(page);
  await tap(page, byId(page, 'readerSettings'));
  await byId(page, 'settingsNight').waitFor(wait);
  const layer = byId(page, 'readerNightLayer');
  if ((await layer.count()) > 0 !== on) {
    await tap(page, byId(page, 'settingsNight'));
    await layer.waitFor({ state: on ? 'attached' : 'detached', ...wait });
  }
  await closePanel(page);
}

async function closePanel(page) {
  const backdrop = page.locator('.v[data-aid="popoverBackground"]').first();
  if (!(await backdrop.count())) return;
  const s = await page.locator('#screen').boundingBox();
  await page.mouse.click(s.x + 8, s.y + s.height / 2);
  await backdrop.waitFor({ state: 'detached', ...wait });
}

async function assertDimmed(page, width, height) {
  const layer = await boxOf(page, 'readerNightLayer');
  assert.deepEqual([layer.x, layer.y, layer.width, layer.height].map(Math.round), [0, 0, width, height],
    'the night layer covers the screen');
}

// The settings button opens its panel inside the screen and leaves the screen as it was turned.
async function assertPanelInside(page, width, height) {
  await showBars(page);
  await tap(page, byId(page, 'readerSettings'));
  await byId(page, 'settingsReadMode').waitFor(wait);
  await page.waitForTimeout(400); // the panel's own slide in
  assert.equal(await screenWidth(page), width, 'the settings button does not turn the screen');
  const panel = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const s = screen.getBoundingClientRect();
    const k = s.width / parseFloat(screen.style.width);
    const r = document.querySelector('.v[data-aid="popoverBackground"] > .v').getBoundingClientRect();
    return { x: (r.left - s.left) / k, y: (r.top - s.top) / k, width: r.width / k, height: r.height / k };
  });
  assert.ok(panel.x >= -0.5 && panel.y >= -0.5 && panel.x + panel.width <= width + 0.5
    && panel.y + panel.height <= height + 0.5, `the panel ${JSON.stringify(panel)} inside the screen`);
}

// Reading goes on through the turns: a page turned, both orientations, night mode on and off.
async function readThroughTurns(page, prefix, { portrait, landscape }) {
  const [pw, ph] = portrait;
  await step(page, `${prefix}: the settings panel opens in portrait, inside the screen`, async () => {
    await assertPanelInside(page, pw, ph);
    await shot(page, `${prefix}-01-settings-portrait.png`);
    await closePanel(page);
  });

  await step(page, `${prefix}: turned to landscape, the bars span the screen and the arrows can be reached`,
    async () => {
      await hideBars(page);
      await turn(page, 'landscapeLeft', ph);
      await showBars(page);
      await assertChrome(page, ph, pw);
      await shot(page, `${prefix}-02-landscape-bars.png`);
    });

  await step(page, `${prefix}: night mode in landscape dims the whole page`, async () => {
    await setNight(page, true);
    await hideBars(page);
    await assertDimmed(page, ph, pw);
    await shot(page, `${prefix}-03-landscape-night.png`);
    await showBars(page);
    await assertChrome(page, ph, pw);
    await shot(page, `${prefix}-04-landscape-night-bars.png`);
  });

  await step(page, `${prefix}: the settings panel opens in landscape, inside the screen`, async () => {
    await assertPanelInside(page, ph, pw);
    await shot(page, `${prefix}-05-settings-landscape.png`);
  });

  await step(page, `${prefix}: turned back with the panel open, the panel goes and the chrome follows`,
    async () => {
      await page.click('[data-orientation="portrait"]');
      await screenIs(page, pw);
      await page.locator('.v[data-aid="popoverBackground"]').waitFor({ state: 'detached', ...wait });
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
      await assertDimmed(page, pw, ph);
      await shot(page, `${prefix}-06-portrait-night.png`);
      await showBars(page);
      await assertChrome(page, pw, ph);
      await shot(page, `${prefix}-07-portrait-night-bars.png`);
    });

  await step(page, `${prefix}: night mode off, the bars show in portrait`, async () => {
    await setNight(page, false);
    await showBars(page);
    await assertChrome(page, pw, ph);
    await shot(page, `${prefix}-08-portrait-day.png`);
  });

  await step(page, `${prefix}: leaving the reader, the screens keep their own appearance`, async () => {
    await hideBars(page);
    await showBars(page);
    await tap(page, page.locator('.v[data-type="NavigationBar"] .v[data-kind="button"]').first());
    await byId(page, 'readerToolbar').waitFor({ state: 'detached', ...wait });
    assert.equal(await page.evaluate(() => document.getElementById('screen').classList.contains('dark')), false,
      'the window is not left dark');
    await shot(page, `${prefix}-09-left.png`);
  });
}

// From the Home tab: a cover opens its detail page inside the tab, and its first chapter the reader.
async function openChapterFromHome(page, app, prefix) {
  await page.goto(app.link);
  await labelText(page, kNotice).waitFor(wait);
  await tap(page, buttonTitled(page, 'OK'));
  await labelText(page, kNotice).waitFor({ state: 'detached', ...wait });
  await tap(page, buttonTitled(page, 'Home'));
  await tapAwayGuide(page, kHomeGuide);
  await page.waitForFunction(() =>
    document.querySelectorAll('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').length >= 3,
  null, wait);
  const covers = page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"]');
  await tap(page, covers.first().locator('img').first());
  await byId(page, 'detailFavorite').waitFor(wait);
  const tour = labelText(page, 'Tap here to choose chapters to download.');
  if (await tour.isVisible()) await tapThroughTour(page, `${prefix}-detail`);
  await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
  await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
  await byId(page, 'readerPage').waitFor(wait);
  await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
}

export function readerTurnsSuites(program) {
  const device = (name) => ['--display-port', '0', '--home', tempDir(`inkshelf-turns-${name}-`), '--device', name];
  return [
    async function readerTurnsPhoneFromTab() {
      const app = await startProgram(program, device('phone'));
      const page = await openBrowser({ width: 900, height: 900 });
      await step(page, 'turns, phone: a chapter opens from the Home tab', async () => {
        await openChapterFromHome(page, app, 'turns-phone-tab');
      });
      await readThroughTurns(page, 'turns-phone-tab', { portrait: [375, 667], landscape: [667, 375] });
      await step(page, 'turns, phone: the process ends cleanly', async () => {
        assert.equal(await app.stop(), 0, app.output());
      });
    },
    async function readerTurnsTabletFromSearch() {
      const app = await startProgram(program, device('tablet'));
      const page = await openBrowser({ width: 1300, height: 1200 });
      await step(page, 'turns, tablet: a chapter opens from search', async () => {
        await openFirstChapter(page, app, 'turns-tablet-search');
      });
      await readThroughTurns(page, 'turns-tablet-search', { portrait: [768, 1024], landscape: [1024, 768] });
      await step(page, 'turns, tablet: the process ends cleanly', async () => {
        assert.equal(await app.stop(), 0, app.output());
      });
    },
    async function readerTurnsPhoneFromDownloads() {
      const build = path.dirname(program);
      const feed = await startFeedServer(path.join(build, 'feedserver'));
      const home = tempDir('inkshelf-turns-downloads-');
      const seeded = execFileSync(path.join(build, 'tests', 'downloads_seed'),
        ['--home', home, '--base', feed.base, '--chapters', '2']).toString().trim();
      const [comicName] = seeded.split('\t');
      const app = await startProgram(program,
        ['--display-port', '0', '--home', home, '--device', 'phone', '--config-base', feed.base]);
      const page = await openBrowser({ width: 900, height: 900 });
      try {
        await step(page, 'turns, downloads: a downloaded chapter opens from the Downloads tab', async () => {
          await page.goto(app.link);
          await labelText(page, kNotice).waitFor(wait);
          await tap(page, buttonTitled(page, 'OK'));
          await labelText(page, kNotice).waitFor({ state: 'detached', ...wait });
          await tap(page, buttonTitled(page, 'Downloads'));
          await labelText(page, comicName).waitFor(wait);
          const guide = "Tap a cover for the comic's page, tap the comic to see its chapters";
          await labelText(page, guide).waitFor(wait);
          await tap(page, labelText(page, guide));
          await labelText(page, guide).waitFor({ state: 'detached', ...wait });
          await tap(page, labelText(page, comicName));
          await byId(page, 'downloadChapterName').first().waitFor(wait);
          await labelText(page, '100%').waitFor(wait);
          await tap(page, byId(page, 'downloadChapterName'));
          await byId(page, 'readerPage').waitFor(wait);
          await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
        });
        await readThroughTurns(page, 'turns-downloads', { portrait: [375, 667], landscape: [667, 375] });
        await step(page, 'turns, downloads: the process ends cleanly', async () => {
          assert.equal(await app.stop(), 0, app.output());
        });
      } finally {
        feed.stop();
      }
    },
  ];
}
