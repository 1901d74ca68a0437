// The navigation bars a reader sees across the library screens: containers a screen makes for itself
// (the search it presents, the backup sheet on a tablet) draw their title and items in white on the
// brand colour like the tabs' own, and the grouped lists of More and the settings leave room above their
// first section.
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  buttonTitled, byId, labelText, openBrowser, shot, startFeedServer, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { openDetail } from './detail.mjs';

const kNotice = 'Welcome to the sample catalogue';
const kWhite = 'rgb(255, 255, 255)';
const kBrand = 'rgb(228, 45, 88)';

// The colour the text is drawn in: that of the innermost element holding exactly the text.
async function textColour(locator, text) {
  return locator.evaluate((el, t) => {
    const inner = [el, ...el.querySelectorAll('*')].reverse().find((e) => e.textContent.trim() === t);
    return getComputedStyle(inner || el).color;
  }, text);
}

// The last drawn navigation bar, the one on top.
const topBar = (page) => page.locator('.v[data-type="NavigationBar"]').last();

async function expectBrandBar(page, title, item) {
  const bar = topBar(page);
  await bar.locator('.v[data-kind="label"]', { hasText: title }).first().waitFor(wait);
  const fill = await bar.evaluate((el) => [el, ...el.children].map((e) => getComputedStyle(e).backgroundColor)
    .find((c) => c !== 'rgba(0, 0, 0, 0)'));
  assert.equal(fill, kBrand, 'the bar is drawn in the brand colour');
  const label = bar.locator('.v[data-kind="label"]', { hasText: title }).first();
  assert.equal(await textColour(label, title), kWhite, `the title "${title}"`);
  const button = bar.locator('.v[data-kind="button"]', { hasText: item }).first();
  assert.equal(await textColour(button, item), kWhite, `the item "${item}"`);
}

const kNoCloud = 'No cloud folder is set: start Inkshelf with INKSHELF_CLOUD_DIR set to a folder.';

// Back up without a cloud folder: the message says so on the status bar's line, a line at a time when
// the whole does not fit, each line whole on the screen and above the navigation bar. Answers how many
// lines it took.
async function backUpWithoutCloud(page, shotName) {
  await tap(page, buttonTitled(page, 'Back up now'));
  await tap(page, buttonTitled(page, 'Confirm'));
  let rest = kNoCloud;
  let lines = 0;
  for (let previous = ''; rest && lines < 5; lines += 1) {
    const m = await (await page.waitForFunction(([left, before]) => {
      const message = document.getElementById('status-message');
      const shown = message.querySelector('.status-text');
      const text = shown ? shown.textContent : '';
      if (message.style.display === 'none' || !text || text === before || !left.startsWith(text)) return false;
      const screen = document.getElementById('screen').getBoundingClientRect();
      const box = message.getBoundingClientRect();
      const bar = [...document.querySelectorAll('.v[data-type="NavigationBar"]')].pop();
      return {
        text,
        inside: box.left >= screen.left - 0.5 && box.right <= screen.right + 0.5 && box.top >= screen.top - 0.5,
        cut: shown.scrollWidth > shown.clientWidth + 1,
        belowBar: bar ? bar.getBoundingClientRect().top - box.bottom : null,
      };
    }, [rest, previous], wait)).jsonValue();
    assert.ok(m.inside, `"${m.text}" lies on the screen`);
    assert.ok(!m.cut, `nothing of "${m.text}" is cut`);
    assert.ok(m.belowBar === null || m.belowBar >= -0.5, `"${m.text}" leaves the navigation bar uncovered`);
    if (lines === 0) await shot(page, shotName);
    rest = rest.slice(m.text.length).trimStart();
    previous = m.text;
  }
  assert.equal(rest, '', 'the whole message is shown');
  return lines;
}

export function appearanceSuite(program) {
  return async function appearance() {
    const feed = await startFeedServer(path.join(path.dirname(program), 'feedserver'));
    for (const device of ['phone', 'tablet']) {
      const home = tempDir('inkshelf-browser-home-');
      // No cloud folder: the backup screen says so instead of doing nothing.
      const app = await startProgram(program,
        ['--display-port', '0', '--home', home, '--device', device, '--config-base', feed.base],
        { INKSHELF_CLOUD_DIR: '' });
      const page = await openBrowser(device === 'phone' ? { width: 900, height: 900 } : { width: 1300, height: 1200 });
      await step(page, `${device}: More's grouped list starts below its bar`, async () => {
        await page.goto(app.link);
        await labelText(page, kNotice).waitFor(wait);
        await tap(page, buttonTitled(page, 'OK'));
        await tap(page, buttonTitled(page, 'More'));
        await labelText(page, 'Backup and restore').waitFor(wait);
        await shot(page, `appearance-${device}-01-more.png`);
      });
      if (device === 'phone') {
        await step(page, 'phone: the settings list leaves room between the bar and its first section', async () => {
          await tap(page, labelText(page, 'Settings'));
          await labelText(page, 'General').waitFor(wait);
          const bar = await topBar(page).boundingBox();
          const header = await labelText(page, 'General').boundingBox();
          assert.ok(header.y - (bar.y + bar.height) >= 30, `the first header starts ${header.y - bar.y - bar.height} pt below the bar`);
          await shot(page, `appearance-${device}-03-settings.png`);
          await tap(page, buttonTitled(page, 'More'));
          await labelText(page, 'Backup and restore').waitFor(wait);
        });
        await step(page, 'phone: without a cloud folder a backup says so, a line at a time', async () => {
          await tap(page, labelText(page, 'Backup and restore'));
          await buttonTitled(page, 'Back up now').waitFor(wait);
          const lines = await backUpWithoutCloud(page, `appearance-${device}-04-backup-without-cloud.png`);
          assert.ok(lines >= 2, `the message takes ${lines} turn(s) on a phone`);
          await tap(page, topBar(page).locator('.v[data-kind="button"]').first());
          await labelText(page, 'Backup and restore').waitFor(wait);
          await buttonTitled(page, 'Back up now').waitFor({ state: 'detached', ...wait });
        });
        await step(page, 'phone: the search More presents has the brand bar', async () => {
          await tap(page, topBar(page).locator('.v[data-kind="button"]').last());
          await labelText(page, 'Popular').waitFor(wait);
          // Its items are glyphs: every one is drawn in white.
          const colours = await topBar(page).locator('.v[data-kind="button"]').evaluateAll((buttons) =>
            buttons.filter((b) => b.textContent.trim()).map((b) => {
              const inner = [...b.querySelectorAll('*')].reverse().find((e) => e.textContent.trim()) || b;
              return getComputedStyle(inner).color;
            }));
          assert.ok(colours.length >= 2, `items drawn: ${colours}`);
          for (const c of colours) assert.equal(c, kWhite);
          await shot(page, `appearance-${device}-02-search.png`);
        });
      }
      if (device === 'tablet') {
        await step(page, 'tablet: the backup sheet has the brand bar with a white title and close item', async () => {
          await tap(page, labelText(page, 'Backup and restore'));
          await buttonTitled(page, 'Back up now').waitFor(wait);
          await expectBrandBar(page, 'Backup and restore', 'Close');
          await shot(page, `appearance-${device}-02-backup-sheet.png`);
        });
        await step(page, 'tablet: without a cloud folder a backup says so', async () => {
          await backUpWithoutCloud(page, `appearance-${device}-02a-backup-without-cloud.png`);
          assert.match(app.output(), /no cloud folder is set: backup and restore need INKSHELF_CLOUD_DIR/);
        });
      }
      assert.equal(await app.stop(), 0, app.output());
    }
    feed.stop();
  };
}

const kFailureText = 'Load failed. Check the network.';

// Where the label shows its text: whole on one line inside the screen, not cut or shortened.
async function expectWholeOnOneLine(page, id) {
  const label = byId(page, id);
  await label.waitFor(wait);
  const fit = await label.evaluate((el) => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const drawn = el.matches('.label') ? el : el.querySelector('.label');
    const span = drawn.querySelector('span') || drawn;
    // The boxes of the text itself, one a line.
    const range = document.createRange();
    range.selectNodeContents(span.firstChild || span);
    const lines = [...range.getClientRects()];
    return {
      shown: el.textContent,
      fits: drawn.classList.contains('fits'),
      lines: new Set(lines.map((r) => Math.round(r.top))).size,
      inside: lines.every((r) => r.left >= screen.left - 0.5 && r.right <= screen.right + 0.5),
      cut: span.scrollWidth > span.clientWidth + 1,
    };
  });
  assert.equal(fit.shown, kFailureText);
  assert.ok(fit.fits, 'the label is drawn as one that fits its width');
  assert.equal(fit.lines, 1);
  assert.ok(fit.inside, 'the text lies on the screen');
  assert.ok(!fit.cut, 'nothing of the text is cut');
}

// The reader's failure note (a chapter whose page list cannot be had; the detail page shows the same label
// and text) on the phone, the smallest screen the process lays out for: the whole text on its one line.
export function failureLabelSuite(program) {
  return async function failureLabel() {
    const feed = await startFeedServer(path.join(path.dirname(program), 'feedserver'));
    const home = tempDir('inkshelf-browser-home-');
    const app = await startProgram(program,
      ['--display-port', '0', '--home', home, '--device', 'phone', '--config-base', feed.base],
      { INKSHELF_NETWORK: 'wifi' });
    const page = await openBrowser({ width: 900, height: 900 });
    try {
      await step(page, 'phone: a chapter whose page list cannot be had shows the whole failure note', async () => {
        await openDetail(page, app, undefined, 'failure-label');
        // The feed server goes away: the chapter's page list cannot be had.
        feed.stop();
        await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
        await expectWholeOnOneLine(page, 'readerPageListFailed');
        await byId(page, 'readerPageListRefresh').waitFor(wait);
        await shot(page, 'failure-label-01-phone-reader.png');
      });
    } finally {
      feed.stop();
    }
    assert.equal(await app.stop(), 0, app.output());
  };
}
