// What a comic reader sees over the page in the inkshelf process, with the bars shown: the status strip
// below the navigation bar (clear of the status bar's clock and battery), the bookmark button and its red
// flag drawn as bookmarks (and the close corner as a corner), the settings panel above the page label, and
// one toast at a time.
import assert from 'node:assert/strict';
import { byId, openBrowser, shot, startProgram, step, tap, tempDir, wait } from '../harness.mjs';
import { openFirstChapter, raiseBookmark } from './reader.mjs';

// Shows the bars with a tap in the middle of the page, unless they show already.
async function showBars(page) {
  if (await byId(page, 'readerToolbar').isVisible()) return;
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await byId(page, 'readerToolbar').waitFor({ state: 'visible', ...wait });
}

const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// What a button draws: a bundle picture (its colour) or a look-alike character (its text).
// A bundle picture is drawn once the display has loaded it, so its look is read after that (or after a
// few seconds, when the check below names what was drawn instead).
const drawing = async (page, id) => {
  const sel = `.v[data-aid="${id}"]`;
  await page.waitForFunction((s) => !!document.querySelector(`${s} .bundle`), sel, { timeout: 5000 }).catch(() => {});
  return page.$eval(sel, (el) => {
  const bundle = el.querySelector('.bundle');
  if (bundle) return { bundle: true, colour: getComputedStyle(bundle).backgroundColor };
  const glyph = el.querySelector('.glyph');
  return { bundle: false, text: glyph ? glyph.textContent : el.innerHTML.slice(0, 200) };
  });
};

// A reader's chrome stays put for a moment (the bars' animations end) before it is measured.
async function settled(page, id) {
  await page.waitForFunction(([aid]) => {
    const el = document.querySelector(`.v[data-aid="${aid}"]`);
    if (!el) return false;
    const r = el.getBoundingClientRect();
    const now = `${r.x},${r.y},${r.width},${r.height}`;
    const same = now === window.__lastBox;
    window.__lastBox = now;
    return same && r.width > 0;
  }, [id], { ...wait, polling: 200 });
}

export function readerChromeSuite(program) {
  return async function readerChromePhone() {
    const app = await startProgram(program, [
      '--display-port', '0', '--home', tempDir('inkshelf-readerchrome-home-'), '--device', 'phone',
    ]);
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'reader chrome: a chapter of "Lonely Dragon" opens and its pages arrive', async () => {
      await openFirstChapter(page, app, 'readerchrome-detail');
    });

    await step(page, 'reader chrome: with the bars shown the status strip sits below them', async () => {
      await showBars(page);
      await page.locator('#status-bar').waitFor({ state: 'visible', ...wait });
      await settled(page, 'readerStatus');
      const strip = await byId(page, 'readerStatus').boundingBox();
      const statusBar = await page.locator('#status-bar').boundingBox();
      const navBar = await page.locator('.v[data-type="NavigationBar"]').first().boundingBox();
      assert.ok(!overlaps(strip, statusBar), `strip ${JSON.stringify(strip)} over the status bar`);
      assert.ok(strip.y >= navBar.y + navBar.height - 1, 'the strip is below the navigation bar');
      assert.match(await byId(page, 'readerStatus').textContent(), /\d+\/\d+\s+\d\d:\d\d [AP]M/);
      await shot(page, 'readerchrome-01-bars-shown.png');
    });

    await step(page, 'reader chrome: the bookmark button and its red flag are drawn as bookmarks', async () => {
      // The corner that leaves the reader is drawn from the bundle too, not as a placeholder box.
      assert.ok((await drawing(page, 'readerBack')).bundle, 'the close corner is drawn');
      const button = await drawing(page, 'readerBookmark');
      assert.ok(button.bundle, `the bookmark button draws "${button.text}"`);
      assert.equal(button.colour, 'rgb(255, 255, 255)');
      await raiseBookmark(page);
      // A bundle picture is drawn once its file has been fetched; until then the flag shows a placeholder.
      await page.locator('.v[data-aid="readerBookmarkFlag"] :is(.bundle, .glyph)').first().waitFor(wait);
      const flag = await drawing(page, 'readerBookmarkFlag');
      assert.ok(flag.bundle, `the red flag draws "${flag.text}"`);
      const [r, g, b] = flag.colour.match(/\d+/g).map(Number);
      assert.ok(r > 150 && g < 100 && b < 100, `the flag is red: ${flag.colour}`);
      await showBars(page);
      await page.locator('#status-bar').waitFor({ state: 'visible', ...wait });
      await settled(page, 'readerBookmarkFlag');
      const flagBox = await byId(page, 'readerBookmarkFlag').boundingBox();
      const statusBar = await page.locator('#status-bar').boundingBox();
      assert.ok(!overlaps(flagBox, statusBar), `flag ${JSON.stringify(flagBox)} over the status bar`);
      await shot(page, 'readerchrome-02-bookmarked.png');
    });

    await step(page, 'reader chrome: the settings panel opens above the page label', async () => {
      for (;;) {
        await showBars(page);
        await tap(page, byId(page, 'readerSettings')).catch(() => {});
        if (await byId(page, 'settingsReadMode').waitFor({ timeout: 5000 }).then(() => true, () => false)) break;
      }
      await settled(page, 'settingsReadMode');
      const panel = await page.locator('.v[data-aid="popoverBackground"] > .v').first().boundingBox();
      const label = await byId(page, 'readerPageLabel').boundingBox();
      assert.ok(await byId(page, 'readerPageLabel').isVisible(), 'the page label shows');
      assert.ok(!overlaps(panel, label), `panel ${JSON.stringify(panel)} over the label ${JSON.stringify(label)}`);
      await shot(page, 'readerchrome-03-settings.png');
    });

    await step(page, 'reader chrome: quick choices leave one toast, naming the last', async () => {
      const segment = (index) => page.locator('.v[data-aid="settingsReadMode"] .c > span').nth(index);
      await tap(page, segment(1));
      await tap(page, segment(2));
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-type="Toast"]')]
        .some((e) => e.textContent.includes('Page curl')), null, wait);
      assert.equal(await page.locator('.v[data-type="Toast"]').count(), 1);
      await shot(page, 'readerchrome-04-one-toast.png');
    });
  };
}
