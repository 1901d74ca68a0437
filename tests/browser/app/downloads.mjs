// The Downloads tab in the inkshelf process: chapters queued in the downloads store download from the
// suite's own feed server and fill the tab with their progress; everything pauses and resumes; the thread
// picker is set to 4; with the feed server stopped a downloaded chapter opens in the reader; edit mode
// deletes the comic with its images and the empty note shows.
//
// Nothing in the application queues downloads from a screen yet, so the store is prepared the way the
// download selection fills it: a setup step writes "comicDownloaded.dat" into the home folder with the
// store's own code (tests/downloads/seed), and the process picks it up at launch.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  buttonTitled, byId, labelText, openBrowser, shot, startFeedServer, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';

// Bundle images draw once the browser has them; a screenshot waits for the screen's own pictures.
async function imagesDrawn(page) {
  await page.waitForFunction(() => !document.querySelector('.v .named'), null, { timeout: 5000 }).catch(() => {});
}

// The number in the picker's selection band.
const bandRow = (page) => page.evaluate(() => {
  const band = document.querySelector('.v[data-aid="pickerSelectionBand"]').getBoundingClientRect();
  const middle = band.top + band.height / 2;
  const labels = [...document.querySelectorAll('.v[data-aid="threadPicker"] .v[data-kind="label"]')];
  const hit = labels.find((l) => {
    const r = l.getBoundingClientRect();
    return r.top < middle && r.bottom > middle && getComputedStyle(l).display !== 'none';
  });
  return hit ? hit.textContent.trim() : null;
});

async function bandShows(page, text) {
  for (let i = 0; i < 100 && (await bandRow(page)) !== text; i += 1) await page.waitForTimeout(50);
  assert.equal(await bandRow(page), text);
}

const glyphButton = (page, image) => page.locator(`.v[data-kind="button"]:has([title="${image}"])`).first();

async function waitForLabel(page, pattern) {
  await page.waitForFunction((source) => {
    const re = new RegExp(source);
    return [...document.querySelectorAll('.v[data-kind="label"]')].some((l) => re.test(l.textContent.trim()));
  }, pattern.source, wait);
}

export function downloadsSuite(program) {
  return async function downloads() {
    const build = path.dirname(program);
    const feed = await startFeedServer(path.join(build, 'feedserver'));
    const home = tempDir('inkshelf-browser-downloads-');
    const seeded = execFileSync(path.join(build, 'tests', 'downloads_seed'),
      ['--home', home, '--base', feed.base, '--chapters', '2']).toString().trim();
    const [comicName, comicFolder] = seeded.split('\t');
    const app = await startProgram(program,
      ['--display-port', '0', '--home', home, '--device', 'phone', '--config-base', feed.base]);
    const page = await openBrowser({ width: 900, height: 900 });

    try {
      await step(page, 'the queued chapters download and fill the Downloads tab', async () => {
        await page.goto(app.link);
        await buttonTitled(page, 'Downloads').waitFor(wait);
        // The first launch's notice of the sample catalogue.
        await labelText(page, 'Welcome to the sample catalogue').waitFor(wait);
        await tap(page, buttonTitled(page, 'OK'));
        await labelText(page, 'Welcome to the sample catalogue').waitFor({ state: 'detached', ...wait });
        await tap(page, buttonTitled(page, 'Downloads'));
        await labelText(page, comicName).waitFor(wait);
        // The first visit's hint rings the first comic's cover; a tap takes it away.
        const guide = "Tap a cover for the comic's page, tap the comic to see its chapters";
        await labelText(page, guide).waitFor(wait);
        await imagesDrawn(page);
        await shot(page, 'downloads-00-hint.png');
        await tap(page, labelText(page, guide));
        await labelText(page, guide).waitFor({ state: 'detached', ...wait });
        await shot(page, 'downloads-01-queued.png');
        // The engine starts a few seconds after launch and reports while the tab is on screen.
        await waitForLabel(page, /^2 chapters, \d+ pages$/);
        await imagesDrawn(page);
        await shot(page, 'downloads-02-downloaded.png');
      });

      await step(page, 'a tap on the comic opens its chapters with their progress', async () => {
        await tap(page, labelText(page, comicName));
        await byId(page, 'downloadChapterName').waitFor(wait);
        await labelText(page, '100%').waitFor(wait);
        assert.equal(await page.locator('.v[data-aid="downloadChapterName"]').count(), 2);
        await imagesDrawn(page);
        await shot(page, 'downloads-03-chapters.png');
      });

      await step(page, 'everything pauses and resumes from the bar', async () => {
        // Each toast lasts 1.5 s, which a loaded machine can draw and take away between two snapshots of
        // the screen: the bar's new button, which outlasts it, counts as well.
        const toastOr = (text, outlasting) =>
          Promise.any([labelText(page, text).waitFor(wait), outlasting.waitFor(wait)]);
        await tap(page, glyphButton(page, 'downloadPause'));
        await toastOr('All paused', glyphButton(page, 'downloadPlay'));
        await glyphButton(page, 'downloadPlay').waitFor(wait);
        await imagesDrawn(page);
        await shot(page, 'downloads-04-paused.png');
        await tap(page, glyphButton(page, 'downloadPlay'));
        await toastOr('All resumed', glyphButton(page, 'downloadPause'));
        await glyphButton(page, 'downloadPause').waitFor(wait);
      });

      await step(page, 'the thread picker is turned to 4 and keeps it', async () => {
        await tap(page, glyphButton(page, 'Speed'));
        await labelText(page, 'Select download thread').waitFor(wait);
        const picker = byId(page, 'threadPicker');
        await tap(page, picker.locator('.v[data-kind="label"]').filter({ hasText: /^3$/ }));
        await tap(page, picker.locator('.v[data-kind="label"]').filter({ hasText: /^4$/ }));
        await bandShows(page, '4');
        await shot(page, 'downloads-05-picker.png');
        await tap(page, buttonTitled(page, 'Confirm'));
        await labelText(page, 'Select download thread').waitFor({ state: 'detached', ...wait });
        // Opened again, the picker shows the stored count in its band.
        await tap(page, glyphButton(page, 'Speed'));
        await labelText(page, 'Select download thread').waitFor(wait);
        await bandShows(page, '4');
        await shot(page, 'downloads-06-picker-reopened.png');
        await tap(page, buttonTitled(page, 'Cancel'));
        await labelText(page, 'Select download thread').waitFor({ state: 'detached', ...wait });
      });

      await step(page, 'with the feed server stopped a downloaded chapter opens in the reader', async () => {
        feed.stop();
        await tap(page, byId(page, 'downloadChapterName'));
        // The reader is pushed over the list (it draws the chapter once the reader screen is built).
        await byId(page, 'downloadsTable').waitFor({ state: 'hidden', ...wait });
        // Settled once the bars have hidden on their own (the corner button moves with them).
        await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
        await shot(page, 'downloads-07-reader.png');
        await tap(page, byId(page, 'readerBack'));
        await byId(page, 'downloadsTable').waitFor(wait);
      });

      await step(page, 'edit mode deletes the comic with its images and the empty note shows', async () => {
        assert.ok(fs.existsSync(comicFolder), `${comicFolder} holds the pages`);
        await tap(page, buttonTitled(page, 'Edit'));
        await tap(page, byId(page, 'downloadDeleteComic'));
        await labelText(page, `Delete every chapter of ${comicName}?`).waitFor(wait);
        await shot(page, 'downloads-08-delete-alert.png');
        await tap(page, buttonTitled(page, 'Delete chapters and images'));
        await labelText(page, 'No downloads yet').waitFor(wait);
        for (let i = 0; i < 50 && fs.existsSync(comicFolder); i += 1) await new Promise((r) => setTimeout(r, 100));
        assert.ok(!fs.existsSync(comicFolder), 'the comic folder is gone');
        await page.locator('.hud').first().waitFor({ state: 'detached', ...wait });
        await tap(page, buttonTitled(page, 'Done'));
        await shot(page, 'downloads-09-empty.png');
      });

      await step(page, 'the process ends cleanly', async () => {
        assert.equal(await app.stop(), 0, app.output());
      });
    } finally {
      feed.stop();
    }

    // The tablet's larger headers, on a fresh home and feed server.
    const padFeed = await startFeedServer(path.join(build, 'feedserver'));
    try {
      const padHome = tempDir('inkshelf-browser-downloads-pad-');
      const [padComic] = execFileSync(path.join(build, 'tests', 'downloads_seed'),
        ['--home', padHome, '--base', padFeed.base, '--chapters', '2']).toString().trim().split('\t');
      const pad = await startProgram(program,
        ['--display-port', '0', '--home', padHome, '--device', 'tablet', '--config-base', padFeed.base]);
      const padPage = await openBrowser({ width: 1300, height: 1200 });
      await step(padPage, 'a tablet shows the downloaded comic with its chapters', async () => {
        await padPage.goto(pad.link);
        await labelText(padPage, 'Welcome to the sample catalogue').waitFor(wait);
        await tap(padPage, buttonTitled(padPage, 'OK'));
        await labelText(padPage, 'Welcome to the sample catalogue').waitFor({ state: 'detached', ...wait });
        await tap(padPage, buttonTitled(padPage, 'Downloads'));
        await waitForLabel(padPage, /^2 chapters, \d+ pages$/);
        // A fresh home: the first-use hint comes first.
        const guide = "Tap a cover for the comic's page, tap the comic to see its chapters";
        await tap(padPage, labelText(padPage, guide));
        await labelText(padPage, guide).waitFor({ state: 'detached', ...wait });
        await tap(padPage, labelText(padPage, padComic));
        await labelText(padPage, '100%').waitFor(wait);
        await imagesDrawn(padPage);
        await shot(padPage, 'downloads-10-pad.png');
        assert.equal(await pad.stop(), 0, pad.output());
      });
    } finally {
      padFeed.stop();
    }
  };
}
