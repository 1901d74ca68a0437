// The comic detail screen in the inkshelf process: "Lonely Dragon" of the sample catalogue, opened at
// launch by name (INKSHELF_OPEN_COMIC) until the home and search screens open it themselves.
import assert from 'node:assert/strict';
import {
  buttonTitled, byId, labelText, openBrowser, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';

const kComic = 'Lonely Dragon';
const kNotice = 'Welcome to the sample catalogue';

function startWithComic(program, home, device) {
  const previous = process.env.INKSHELF_OPEN_COMIC;
  process.env.INKSHELF_OPEN_COMIC = kComic;
  try {
    return startProgram(program, ['--display-port', '0', '--home', home, '--device', device]);
  } finally {
    if (previous === undefined) delete process.env.INKSHELF_OPEN_COMIC;
    else process.env.INKSHELF_OPEN_COMIC = previous;
  }
}

// The chapter buttons drawn in the grid, in grid order, as { name, title }.
async function chapterButtons(page) {
  return page.$$eval('.v[data-aid^="chapter:"]', (els) => els
    .filter((e) => e.offsetParent !== null)
    .map((e) => ({ name: e.dataset.aid.slice(8), title: e.textContent.trim(), box: e.getBoundingClientRect() }))
    .sort((a, b) => (a.box.top - b.box.top) || (a.box.left - b.box.left))
    .map(({ name, title }) => ({ name, title })));
}

const numberIn = (name) => Number((name.match(/(\d+)\D*$/) || [])[1]);

async function openDetail(page, app) {
  await page.goto(app.link);
  await labelText(page, kNotice).waitFor(wait);
  await tap(page, buttonTitled(page, 'OK'));
  await labelText(page, kNotice).waitFor({ state: 'detached', ...wait });
  await labelText(page, kComic).waitFor(wait);
  await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
}

export function detailSuites(program) {
  async function detailPhone() {
    const app = await startWithComic(program, tempDir('inkshelf-browser-home-'), 'phone');
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'detail: the comic opens with its chapters newest first', async () => {
      await openDetail(page, app);
      const buttons = await chapterButtons(page);
      assert.ok(buttons.length >= 8, `${buttons.length} chapters drawn`);
      const numbers = buttons.map((b) => numberIn(b.name));
      assert.deepEqual(numbers, [...numbers].sort((a, b) => b - a), 'newest first');
      await shot(page, 'detail-01-phone-chapters.png');
    });

    await step(page, 'detail: continue reading opens the oldest chapter in the reader', async () => {
      await tap(page, byId(page, 'detailContinue'));
      await byId(page, 'detailContinue').waitFor({ state: 'detached', ...wait });
      await shot(page, 'detail-02-phone-reader.png');
      await tap(page, page.locator('.v[data-type="NavigationBar"] .v[data-kind="button"]').first());
      await byId(page, 'detailContinue').waitFor(wait);
      await shot(page, 'detail-03-phone-back-from-reader.png');
    });

    await step(page, 'detail: the chapter search narrows the grid', async () => {
      const input = byId(page, 'chapterSearch').locator('input');
      await input.fill('2');
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-aid^="chapter:"]')]
        .filter((e) => e.offsetParent !== null)
        .every((e) => e.dataset.aid.slice(8).includes('2')), null, wait);
      await shot(page, 'detail-04-phone-search.png');
      await page.locator('.v[data-aid="chapterSearch"] .cancel').click();
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-aid^="chapter:"]')]
        .filter((e) => e.offsetParent !== null).some((e) => !e.dataset.aid.slice(8).includes('2')), null, wait);
    });

    await step(page, 'detail: select mode selects chapters', async () => {
      await tap(page, byId(page, 'detailSelectMode'));
      await byId(page, 'detailDownloadBar').waitFor(wait);
      const buttons = await chapterButtons(page);
      for (const b of buttons.slice(0, 3)) await tap(page, byId(page, `chapter:${b.name}`));
      await page.waitForFunction(() => {
        const blue = [...document.querySelectorAll('.v[data-aid^="chapter:"]')]
          .filter((e) => getComputedStyle(e).backgroundColor === 'rgb(20, 111, 154)');
        return blue.length === 3;
      }, null, wait);
      await shot(page, 'detail-05-phone-select-mode.png');
    });
  }
  return [detailPhone];
}
