// Advertising in the inkshelf process: the launch-screen ad the configuration turns on, the web page it
// opens, and a full-screen stand-in ad after chapters are queued, closed by a tap on "Close".
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {
  buttonTitled, byId, labelText, openBrowser, shot, startFeedServer, startProgram, step, tap, tempDir, wait,
  waitForText,
} from '../harness.mjs';
import { tapThroughTour } from './detail.mjs';
import { closeLaunchSourceList } from './helpers-library.mjs';

const kNotice = 'Welcome to the sample catalogue';

// Whether a configuration that turns the launch ad on is cached below the home.
function launchAdConfigurationCached(home) {
  const files = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (fs.statSync(p).size < (1 << 20)) files.push(p);
    }
  };
  walk(home);
  return files.some((f) => {
    try {
      const text = zlib.gunzipSync(fs.readFileSync(f)).toString();
      return /"splashAd"\s*:\s*"YES"/.test(text);
    } catch {
      return false;
    }
  });
}

// `app`, when given, has its log's end shown if the wait gives up.
async function waitUntil(what, predicate, page, app) {
  const deadline = Date.now() + 30000;
  while (!predicate()) {
    assert.ok(Date.now() < deadline, app ? `${what}; the program's log ends:\n${app.output().slice(-3000)}` : what);
    await page.waitForTimeout(100);
  }
}

async function waitForTitle(page, title) {
  await page.waitForFunction((t) => [...document.querySelectorAll('.v[data-type="NavigationBar"] .v[data-kind="label"]')]
    .some((l) => l.textContent.trim() === t && l.offsetParent !== null), title, wait);
}

export function adsSuites(program) {
  const feedProgram = path.join(path.dirname(program), 'feedserver');

  async function adsLaunchScreen() {
    const feed = await startFeedServer(feedProgram, ['--config', 'splashAd=YES']);
    const home = tempDir('inkshelf-browser-home-');
    const args = ['--display-port', '0', '--home', home, '--device', 'phone', '--config-base', feed.base];
    let app = await startProgram(program, args, { INKSHELF_NETWORK: 'wifi' });
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'ads: the first launch has no configuration yet, so no launch ad', async () => {
      await page.goto(app.link);
      await labelText(page, kNotice).waitFor(wait);
      assert.equal(await page.locator('.v[data-aid="launchAd"]').count(), 0);
      await tap(page, buttonTitled(page, 'OK'));
      await waitUntil('the configuration is cached', () => launchAdConfigurationCached(home), page);
      assert.equal(await app.stop(), 0, app.output());
    });

    app = await startProgram(program, args, { INKSHELF_NETWORK: 'wifi' });
    await step(page, 'ads: the next launch shows the ad counting down', async () => {
      await page.goto(app.link);
      const skip = byId(page, 'launchAdSkip');
      await page.waitForFunction(() => {
        const el = document.querySelector('.v[data-aid="launchAdSkip"]');
        return el && el.offsetParent !== null && /^[123] Skip$/.test(el.textContent.trim());
      }, null, wait);
      assert.match((await skip.textContent()).trim(), /^[123] Skip$/);
      await page.waitForFunction(() => {
        const img = document.querySelector('.v[data-aid="launchAdImage"] img');
        return img && img.complete && img.naturalWidth > 0;
      }, null, wait);
      await shot(page, 'ads-01-launch-ad.png');
    });

    await step(page, 'ads: a tap on the ad opens its page titled Detail', async () => {
      // High on the image, clear of the skip button and of any launch notice in the middle.
      const box = await byId(page, 'launchAdTapArea').boundingBox();
      assert.ok(box, 'the ad is drawn');
      await page.mouse.click(box.x + box.width / 2, box.y + box.height * 0.2);
      await waitForTitle(page, 'Detail');
      await byId(page, 'launchAd').waitFor({ state: 'detached', ...wait });
      await waitForText(page, 'webPageTitle', 'Sample advertisement');
      await shot(page, 'ads-02-web-page.png');
      // The source list of a later launch comes up over the page.
      await closeLaunchSourceList(page);
      await waitForText(page, 'webPageTitle', 'Sample advertisement');
    });

    await step(page, 'ads: a link on the page is followed, and "←" steps back, then closes the page', async () => {
      await tap(page, buttonTitled(page, 'More about the sample'));
      await waitForText(page, 'webPageTitle', 'More about the sample');
      await shot(page, 'ads-03-web-page-link.png');
      await tap(page, buttonTitled(page, '←'));
      await waitForText(page, 'webPageTitle', 'Sample advertisement');
      await tap(page, buttonTitled(page, '←'));
      await byId(page, 'webPageTitle').waitFor({ state: 'detached', ...wait });
      await shot(page, 'ads-04-web-page-closed.png');
    });

    await step(page, 'ads: the process ends cleanly', async () => {
      assert.equal(await app.stop(), 0, app.output());
      feed.stop();
    });
  }

  async function adsFullScreen() {
    const home = tempDir('inkshelf-browser-home-');
    // --verbose: the steps read the ad network's log lines from the terminal.
    const app = await startProgram(program, ['--display-port', '0', '--home', home, '--device', 'phone', '--verbose'],
      { INKSHELF_NETWORK: 'wifi' });
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'ads: queueing a chapter shows the stand-in full-screen ad', async () => {
      // The detail page pushed on the Home tab (the full-screen ad shows over the tab bar only when
      // nothing is presented on it, as the search screen would be).
      await page.goto(app.link);
      await labelText(page, kNotice).waitFor(wait);
      await tap(page, buttonTitled(page, 'OK'));
      await labelText(page, kNotice).waitFor({ state: 'detached', ...wait });
      await tap(page, buttonTitled(page, 'Home'));
      const guide = labelText(page, 'Tap here to choose where your comics come from');
      await guide.waitFor(wait);
      await tap(page, guide);
      await guide.waitFor({ state: 'detached', ...wait });
      await page.waitForFunction(() =>
        document.querySelectorAll('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').length >= 1,
      null, wait);
      await tap(page, page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').first());
      await tapThroughTour(page, 'ads-detail');
      await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
      // The first kind's ad is preloaded 3 s after launch.
      await waitUntil('the ad is preloaded', () => /ads: admob ready/.test(app.output()), page, app);
      await tap(page, byId(page, 'detailSelectMode'));
      await byId(page, 'detailDownloadBar').waitFor(wait);
      await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
      await tap(page, byId(page, 'detailDownload'));
      await byId(page, 'interstitialAd').waitFor(wait);
      await labelText(page, 'AdMob').waitFor(wait);
      await shot(page, 'ads-05-full-screen-ad.png');
    });

    await step(page, 'ads: "Close" closes the ad and the next one loads', async () => {
      await tap(page, byId(page, 'interstitialAdClose'));
      await byId(page, 'interstitialAd').waitFor({ state: 'detached', ...wait });
      await byId(page, 'detailContinue').waitFor(wait);
      await waitUntil('the network heard the close', () => /ads: admob closed/.test(app.output()), page, app);
      await shot(page, 'ads-06-ad-closed.png');
      assert.equal(await app.stop(), 0, app.output());
    });
  }

  return [adsLaunchScreen, adsFullScreen];
}
