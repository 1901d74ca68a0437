// The reader's banner ad, crop, share and report in the inkshelf process: with a configuration that turns
// the banner on, a chapter opened from the detail page shows the banner at the bottom of the page, and a
// tap on it opens the advertiser's page; closing that page after a long enough visit removes the banner.
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  byId, openBrowser, shot, startFeedServer, startProgram, step, tap, tempDir, wait,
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

const isVisible = (page, id) => page.$eval(`.v[data-aid="${id}"]`, (el) => el.offsetParent !== null
  && getComputedStyle(el).display !== 'none').catch(() => false);

export function readerAdsSuites(program) {
  const feedProgram = path.join(path.dirname(program), 'feedserver');

  async function readerBannerTablet() {
    const feed = await startFeedServer(feedProgram, ['--config', 'bannerIsOn=YES']);
    const app = await startOnWifi(program, tempDir('inkshelf-browser-readerads-'), 'tablet', feed);
    const page = await openBrowser({ width: 1000, height: 1150 });

    await step(page, 'reader ads: the banner slides in at the bottom of the page', async () => {
      await openDetail(page, app, undefined, 'readerads-detail');
      await openFirstChapter(page);
      await byId(page, 'bannerAd').waitFor({ state: 'visible', ...wait });
      await page.waitForFunction(() => /banner/.test(
        document.querySelector('.v[data-aid="bannerAdText"]')?.textContent ?? ''), null, wait);
      // Slid up: its bottom edge on the screen's bottom edge, centred.
      await page.waitForFunction(() => {
        const s = document.getElementById('screen').getBoundingClientRect();
        const b = document.querySelector('.v[data-aid="bannerAd"]').getBoundingClientRect();
        return Math.abs(b.bottom - s.bottom) < 2 && Math.abs((b.left + b.right) / 2 - (s.left + s.right) / 2) < 2;
      }, null, wait);
      assert.ok(await isVisible(page, 'bannerAdCloseMark'), 'the close mark shows on the banner');
      await shot(page, 'readerads-01-banner.png');
    });

    await step(page, 'reader ads: a tap on the banner opens the advertiser page', async () => {
      await tap(page, byId(page, 'bannerAd'));
      await byId(page, 'bannerAdLanding').waitFor({ state: 'visible', ...wait });
      await shot(page, 'readerads-02-landing.png');
    });

    await step(page, 'reader ads: closing it after a long enough visit removes the banner', async () => {
      // The visit counts from the tap: stay past the three seconds it must last.
      await page.waitForTimeout(3300);
      await tap(page, byId(page, 'bannerAdLandingClose'));
      await byId(page, 'bannerAdLanding').waitFor({ state: 'detached', ...wait });
      await byId(page, 'bannerAd').waitFor({ state: 'detached', ...wait });
      await byId(page, 'readerPage').waitFor(wait);
      await shot(page, 'readerads-03-banner-removed.png');
    });

    await step(page, 'reader ads: the process ends cleanly', async () => {
      assert.equal(await app.stop(), 0, app.output());
      feed.stop();
    });
  }

  return [readerBannerTablet];
}
