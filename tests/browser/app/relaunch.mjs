// Two launches of one home on the built-in catalogue while another program holds port 8080. The first:
// the notice that arrives while the Home tab's first-visit hint shows waits for it instead of dimming the
// screen a second time, and the tab bar draws an icon over each title. The second takes the port its
// stored links name again, and a comic opened from the Home tab shows its chapters.
import assert from 'node:assert/strict';
import net from 'node:net';
import {
  buttonTitled, byId, labelText, openBrowser, passLaunchAd, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { closeLaunchSourceList, kHomeGuide, kNotice } from './helpers-library.mjs';
import { tapThroughTour } from './detail.mjs';

// Listens on 127.0.0.1:port as another program would; resolves with nothing when one already does.
function holdPort(port) {
  return new Promise((resolve) => {
    const server = net.createServer((socket) => socket.destroy());
    server.once('error', () => resolve(null));
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

const feedPort = (output) => Number((/sample feed server at http:\/\/127\.0\.0\.1:(\d+)/.exec(output) || [])[1]);

export function relaunchSuite(program) {
  return async function relaunch() {
    const held = await holdPort(8080);
    try {
      const home = tempDir('inkshelf-relaunch-home-');
      const start = () => startProgram(program, ['--display-port', '0', '--home', home, '--device', 'phone']);
      let app = await start();
      const page = await openBrowser({ width: 900, height: 900 });
      // Set whenever the notice and a hint are drawn at once.
      await page.addInitScript(() => {
        new MutationObserver(() => {
          if (!document.querySelector('.v[data-aid="hintOverlay"]')) return;
          const labels = document.querySelectorAll('.v[data-kind="label"]');
          if ([...labels].some((l) => l.textContent.trim() === 'Welcome to the sample catalogue')) window.__bothDimmed = true;
        }).observe(document, { subtree: true, childList: true, characterData: true });
      });

      await step(page, 'a first launch: the notice and the Home hint never dim the screen together', async () => {
        await page.goto(app.link);
        const notice = labelText(page, kNotice);
        const hint = labelText(page, kHomeGuide);
        let noticeDone = false;
        let hintDone = false;
        for (let i = 0; i < 600 && !(noticeDone && hintDone); i += 1) {
          if (await notice.isVisible()) {
            await shot(page, 'relaunch-01-notice.png');
            await tap(page, buttonTitled(page, 'OK'));
            await notice.waitFor({ state: 'detached', ...wait });
            noticeDone = true;
          } else if (await hint.isVisible()) {
            await shot(page, 'relaunch-02-home-hint.png');
            await tap(page, hint);
            await hint.waitFor({ state: 'detached', ...wait });
            hintDone = true;
          } else if (!hintDone) {
            await tap(page, buttonTitled(page, 'Home'));
          } else {
            await page.waitForTimeout(100);
          }
        }
        assert.ok(noticeDone && hintDone, `notice ${noticeDone}, hint ${hintDone}`);
        assert.equal(await page.evaluate(() => window.__bothDimmed === true), false, 'two dimmings at once');
      });

      await step(page, 'the tab bar draws an icon over each title', async () => {
        const tabs = page.locator('.v[data-type="TabBar"] .v[data-kind="button"]');
        assert.equal(await tabs.count(), 6);
        for (let i = 0; i < 6; i += 1) {
          assert.equal(await tabs.nth(i).locator('.named, .bundle, .glyph, img').count(), 1, `tab ${i} has its icon`);
        }
        await shot(page, 'relaunch-03-tab-icons.png');
      });

      const firstPort = feedPort(app.output());
      assert.equal(await app.stop(), 0, app.output());
      app = await start();

      await step(page, 'the second launch takes its port again and opens a comic with its chapters', async () => {
        assert.equal(feedPort(app.output()), firstPort, app.output());
        await page.goto(app.link);
        await passLaunchAd(page);
        await closeLaunchSourceList(page);
        await tap(page, buttonTitled(page, 'Home'));
        const covers = page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img');
        await page.waitForFunction(() => [...document.querySelectorAll(
          '.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img')].filter((i) => i.naturalWidth > 0).length >= 3,
        null, wait);
        await tap(page, covers.first());
        await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
        const tour = labelText(page, 'Tap here to choose chapters to download.');
        if (await tour.isVisible()) await tapThroughTour(page, 'relaunch');
        await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
        assert.equal(await labelText(page, 'Load failed. Check the network.').isVisible(), false);
        await shot(page, 'relaunch-04-second-launch-chapters.png');
        assert.doesNotMatch(app.output(), /Failed to connect|may point elsewhere/);
      });
    } finally {
      if (held) held.close();
    }
  };
}
