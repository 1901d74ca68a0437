// The reader's banner ad, crop, share and report in the inkshelf process: with a configuration that turns
// the banner on, a chapter opened from the detail page shows the banner at the bottom of the page, and a
// tap on it opens the advertiser's page; closing that page after a long enough visit removes the banner.
// Then the share button opens the crop screen on the page; a dragged corner narrows the crop, Report
// writes the page report mail to the outbox, and Done offers the cropped page to the share sheet, whose
// Save Image puts it in the photo album folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  buttonTitled, byId, heldFor, openBrowser, press, shot, startFeedServer, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { openDetail } from './detail.mjs';

// Starts inkshelf on Wi-Fi (ads are asked for only with a network) for the feed server given.
function startOnWifi(program, home, device, feed) {
  const saved = process.env.INKSHELF_NETWORK;
  process.env.INKSHELF_NETWORK = 'wifi';
  try {
    return startProgram(program,
      ['--display-port', '0', '--home', home, '--device', device, '--config-base', feed.base]);
  } finally {
    if (saved === undefined) delete process.env.INKSHELF_NETWORK;
    else process.env.INKSHELF_NETWORK = saved;
  }
}

// Opens the first chapter of the detail page and waits for its first page to be drawn.
async function openFirstChapter(page) {
  await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
  await byId(page, 'readerPage').waitFor(wait);
  await page.waitForFunction(() => {
    const img = document.querySelector('.v[data-aid="readerPage"] img');
    return img && img.complete && img.naturalWidth > 0;
  }, null, wait);
}

// The files of a folder below the home (none when it is missing).
function filesIn(home, folder) {
  try {
    return fs.readdirSync(path.join(home, folder)).filter((n) => !n.startsWith('.'));
  } catch {
    return [];
  }
}

async function waitUntil(what, predicate, page) {
  const deadline = Date.now() + 30000;
  while (!predicate()) {
    assert.ok(Date.now() < deadline, what);
    await page.waitForTimeout(100);
  }
}

// A person's slow drag of the view by (dx, dy) screen pixels: held past the display's 350 ms before it
// is lifted, so the display sends it as a drag, not a swipe.
async function drag(page, locator, dx, dy) {
  const box = await locator.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await press(page, x, y);
  await page.mouse.move(x + dx, y + dy, { steps: 12 });
  await heldFor(page, 400);
  await page.mouse.up();
}

const isVisible = (page, id) => page.$eval(`.v[data-aid="${id}"]`, (el) => el.offsetParent !== null
  && getComputedStyle(el).display !== 'none').catch(() => false);

// The reader's banner ad loaded and slid up: its text shown, its bottom edge on the screen's bottom edge,
// centred. Until then a tap meant for it may land on the page under it.
export async function bannerSlidIn(page) {
  await byId(page, 'bannerAd').waitFor({ state: 'visible', ...wait });
  await page.waitForFunction(() => /banner/.test(
    document.querySelector('.v[data-aid="bannerAdText"]')?.textContent ?? ''), null, wait);
  await page.waitForFunction(() => {
    const s = document.getElementById('screen').getBoundingClientRect();
    const b = document.querySelector('.v[data-aid="bannerAd"]').getBoundingClientRect();
    return Math.abs(b.bottom - s.bottom) < 2 && Math.abs((b.left + b.right) / 2 - (s.left + s.right) / 2) < 2;
  }, null, wait);
}

export function readerAdsSuites(program) {
  const feedProgram = path.join(path.dirname(program), 'feedserver');

  async function readerBannerTablet() {
    const feed = await startFeedServer(feedProgram, ['--config', 'bannerIsOn=YES']);
    const home = tempDir('inkshelf-browser-readerads-');
    const app = await startOnWifi(program, home, 'tablet', feed);
    const page = await openBrowser({ width: 1000, height: 1150 });

    await step(page, 'reader ads: the banner slides in at the bottom of the page', async () => {
      await openDetail(page, app, undefined, 'readerads-detail');
      await openFirstChapter(page);
      await bannerSlidIn(page);
      assert.ok(await isVisible(page, 'bannerAdCloseMark'), 'the close mark shows on the banner');
      await shot(page, 'readerads-01-banner.png');
    });

    await step(page, 'reader ads: a tap on the banner opens the advertiser page', async () => {
      await tap(page, byId(page, 'bannerAd'));
      await byId(page, 'bannerAdLanding').waitFor({ state: 'visible', ...wait });
      await shot(page, 'readerads-02-landing.png');
    });

    await step(page, 'reader ads: closing it after a long enough visit removes the banner', async () => {
      // The visit counts from the tap: stay past the three seconds it must last. The pause is the visit
      // itself, which the process times on its own clock from the tap it drew before this.
      await page.waitForTimeout(3300);
      await tap(page, byId(page, 'bannerAdLandingClose'));
      await byId(page, 'bannerAdLanding').waitFor({ state: 'detached', ...wait });
      await byId(page, 'bannerAd').waitFor({ state: 'detached', ...wait });
      await byId(page, 'readerPage').waitFor(wait);
      await shot(page, 'readerads-03-banner-removed.png');
    });

    await step(page, 'crop: the share button opens the crop screen on the page shown', async () => {
      // The bars hidden first (the opening's own slide away included), so the tap shows them.
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
      const box = await byId(page, 'readerPage').boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await byId(page, 'readerToolbar').waitFor({ state: 'visible', ...wait });
      await tap(page, byId(page, 'readerShare'));
      await byId(page, 'cropScreen').waitFor({ state: 'visible', ...wait });
      await page.waitForFunction(() => {
        const img = document.querySelector('.v[data-aid="cropImage"] img');
        return img && img.complete && img.naturalWidth > 0;
      }, null, wait);
      await shot(page, 'readerads-04-crop.png');
    });

    await step(page, 'crop: dragging a corner narrows the crop', async () => {
      const before = await byId(page, 'cropRect').boundingBox();
      await drag(page, byId(page, 'cropCorner.topLeft'), 120, 160);
      await page.waitForFunction((w) => {
        const r = document.querySelector('.v[data-aid="cropRect"]').getBoundingClientRect();
        return r.width < w - 60;
      }, before.width, wait);
      await drag(page, byId(page, 'cropCorner.bottomRight'), -100, -200);
      await page.waitForFunction((h) => {
        const r = document.querySelector('.v[data-aid="cropRect"]').getBoundingClientRect();
        return r.height < h - 250;
      }, before.height, wait);
      await shot(page, 'readerads-05-cropped.png');
    });

    await step(page, 'report: Report writes the page report mail with the page attached', async () => {
      await tap(page, byId(page, 'cropReport'));
      await byId(page, 'mailSend').waitFor({ state: 'visible', ...wait });
      await shot(page, 'readerads-06-report-mail.png');
      await tap(page, byId(page, 'mailSend'));
      await waitUntil('the report mail is in the outbox', () => filesIn(home, 'Outbox').length === 1, page);
      const eml = fs.readFileSync(path.join(home, 'Outbox', filesIn(home, 'Outbox')[0]), 'utf8');
      assert.match(eml, /^Subject: Report a page\r?$/m);
      assert.match(eml, /Content-Type: image\/jpeg; name="[^"\/]+\.jpg"/);
      await byId(page, 'mailSend').waitFor({ state: 'detached', ...wait });
      await byId(page, 'cropScreen').waitFor({ state: 'visible', ...wait });
    });

    await step(page, 'share: Done offers the cropped page to the share sheet', async () => {
      await tap(page, byId(page, 'cropDone'));
      await buttonTitled(page, 'Save Image').waitFor({ state: 'visible', ...wait });
      await shot(page, 'readerads-07-share-sheet.png');
    });

    await step(page, 'share: Save Image puts the picture in the photo album folder', async () => {
      await tap(page, buttonTitled(page, 'Save Image'));
      await waitUntil('the picture is in the album', () => filesIn(home, 'Photos').length === 1, page);
      const [file] = filesIn(home, 'Photos');
      assert.match(file, /^IMG_0001\.jpg$/);
      const bytes = fs.readFileSync(path.join(home, 'Photos', file));
      assert.ok(bytes[0] === 0xff && bytes[1] === 0xd8, 'a JPEG');
      await byId(page, 'cropScreen').waitFor({ state: 'detached', ...wait });
      await byId(page, 'readerPage').waitFor(wait);
      await shot(page, 'readerads-08-back-in-reader.png');
    });

    await step(page, 'reader ads: the process ends cleanly', async () => {
      assert.equal(await app.stop(), 0, app.output());
      feed.stop();
    });
  }

  return [readerBannerTablet];
}
