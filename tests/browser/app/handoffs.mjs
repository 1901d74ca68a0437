// Hand-offs between screens, each driven through the real inkshelf process as a person would: the detail
// page's related comics and its share sheet, the reader's settings changing the open reader and its split
// pages, the favourites shelf's pull to refresh, a typed feedback mail and About's links opening a tab.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  answered, buttonTitled, byId, labelText, openBrowser, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import {
  answerNotice, backButton, favouriteFromHome, kHomeGuide, kShelfGuide, pullDownShelf, shelfTiles, showReaderBars,
  tapAwayGuide,
} from './helpers-library.mjs';

// The first detail page shown walks through its items, one message each; a tap shows the next.
const kTour = ['Tap here to choose chapters to download.', 'Tap here for comics like this one.',
  'Add the comic to your favourites.', 'Continue where you stopped.', 'Your bookmarks of this comic.'];

// From the first launch's notice to the detail page of the first comic on the Home tab, its tour tapped
// through; returns the comic's name.
async function openHomeDetail(page, app) {
  await page.goto(app.link);
  await answerNotice(page);
  return openFirstHomeDetail(page);
}

async function openFirstHomeDetail(page) {
  await tap(page, buttonTitled(page, 'Home'));
  await tapAwayGuide(page, kHomeGuide);
  return openFirstHomeComic(page);
}

// From the Home tab, its guide gone, to the detail page of its first comic, the tour tapped through;
// returns the comic's name.
export async function openFirstHomeComic(page) {
  await page.waitForFunction(() =>
    document.querySelectorAll('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').length >= 3,
  null, wait);
  await tap(page, page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"]').first()
    .locator('img').first());
  await byId(page, 'detailFavorite').waitFor(wait);
  for (const text of kTour) {
    const message = labelText(page, text);
    await message.waitFor(wait);
    await tap(page, message);
    await message.waitFor({ state: 'detached', ...wait });
  }
  await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
  await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
  return (await byId(page, 'detailName').textContent()).trim();
}

const pagesArrived = (page) => page.waitForFunction(() => {
  const fill = document.querySelector('.v[data-aid="readerProgress"] .fill');
  return fill && fill.style.width === '100%';
}, null, wait);

// The detail page's chapter of that number from the oldest (0: the oldest), opened in the reader, its
// pages arrived and its bars hidden again.
async function openChapter(page, fromOldest) {
  const names = await page.$$eval('.v[data-aid^="chapter:"]', (els) => els.map((e) => e.dataset.aid.slice(8)));
  const num = (n) => Number((n.match(/(\d+)\D*$/) || [])[1]);
  const sorted = [...names].sort((a, b) => num(a) - num(b));
  await tap(page, byId(page, `chapter:${sorted[Math.min(fromOldest, sorted.length - 1)]}`));
  await byId(page, 'readerPage').waitFor(wait);
  await pagesArrived(page);
  await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
}

const startInkshelf = (program, device, env = {}, home = tempDir('inkshelf-handoffs-home-')) =>
  startProgram(program, ['--display-port', '0', '--home', home, '--device', device], env);

// The related list's rows, drawn.
const relatedRows = (page) => page.locator('.v[data-type="SearchTableCell"]');

// Opens the related list from the detail page and waits for its rows.
async function openRelated(page) {
  await tap(page, byId(page, 'detailRelated'));
  await labelText(page, 'People also read').waitFor(wait);
  await relatedRows(page).first().waitFor(wait);
}

// A tap on the first related row: that comic's detail page comes up in place of the one it came from.
async function openFirstRelated(page, from) {
  await tap(page, relatedRows(page).first());
  await page.waitForFunction((previous) => {
    const names = [...document.querySelectorAll('.v[data-aid="detailName"]')].filter((e) => e.offsetParent !== null);
    return names.length > 0 && names.every((e) => e.textContent.trim() !== previous);
  }, from, wait);
  return (await page.locator('.v[data-aid="detailName"]').last().textContent()).trim();
}

// The settings screen, from the reader's settings popover.
async function openReaderSettings(page) {
  await showReaderBars(page);
  await tap(page, byId(page, 'readerSettings'));
  await byId(page, 'settingsMore').waitFor(wait);
  await tap(page, byId(page, 'settingsMore'));
  await labelText(page, 'Black reader background').waitFor(wait);
}

const switchOn = (page, id) => page.$eval(`.v[data-aid="${id}"] .knob`, (k) => k.style.left !== '2px');

// Whether the reader's page stands on black: a view around the shown page is drawn black.
const readerOnBlack = (page) => page.evaluate(() => {
  const pageView = [...document.querySelectorAll('.v[data-aid="readerPage"]')].find((e) => e.offsetParent !== null);
  for (let el = pageView; el && el.id !== 'screen'; el = el.parentElement)
    if (getComputedStyle(el).backgroundColor === 'rgb(0, 0, 0)') return true;
  return false;
});

// The shown page's picture: its size and the reader's "n / count".
const shownPage = (page) => page.evaluate(() => {
  const screen = document.getElementById('screen').getBoundingClientRect();
  const img = [...document.querySelectorAll('.v[data-aid="readerPage"] img')].find((i) => {
    const r = i.getBoundingClientRect();
    return i.complete && i.naturalWidth > 0 && r.width > 50 && r.left < screen.right - 10 && r.right > screen.left + 10;
  });
  const status = document.querySelector('.v[data-aid="readerStatus"]')?.textContent ?? '';
  const m = status.match(/(\d+)\s*\/\s*(\d+)/);
  return img ? { w: img.naturalWidth, h: img.naturalHeight, n: m && Number(m[1]), count: m && Number(m[2]) } : null;
});

// The text of a mail's plain body in the outbox file.
function mailBody(file) {
  const text = fs.readFileSync(file, 'utf8');
  const at = text.indexOf('Content-Transfer-Encoding: base64\r\n\r\n');
  assert.ok(at >= 0, 'a base64 body');
  const rest = text.slice(at + 'Content-Transfer-Encoding: base64\r\n\r\n'.length).split('\r\n--')[0];
  return Buffer.from(rest.replace(/\s+/g, ''), 'base64').toString('utf8');
}

export function handoffSuites(program) {
  async function handoffsDetailPhone() {
    const app = await startInkshelf(program, 'phone', { INKSHELF_NETWORK: 'wifi' });
    const page = await openBrowser({ width: 900, height: 900 });

    let comic = '';
    await step(page, 'handoffs: the related list lists what readers of the comic also read', async () => {
      comic = await openHomeDetail(page, app);
      await openRelated(page);
      await shot(page, 'handoffs-01-phone-related.png');
    });

    await step(page, 'handoffs: a related comic opens its own detail page', async () => {
      const name = await openFirstRelated(page, comic);
      assert.notEqual(name, comic);
      await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
      await shot(page, 'handoffs-02-phone-related-detail.png');
    });

    await step(page, 'handoffs: share this comic draws the share sheet', async () => {
      await tap(page, byId(page, 'detailMore'));
      await tap(page, buttonTitled(page, 'Share this manga'));
      await buttonTitled(page, 'Copy').waitFor(wait);
      await shot(page, 'handoffs-03-phone-share-sheet.png');
      await tap(page, buttonTitled(page, 'Copy'));
      await buttonTitled(page, 'Copy').waitFor({ state: 'detached', ...wait });
    });
  }

  async function handoffsDetailTablet() {
    const app = await startInkshelf(program, 'tablet', { INKSHELF_NETWORK: 'wifi' });
    const page = await openBrowser({ width: 1300, height: 1200 });

    await step(page, 'handoffs: on a tablet the share sheet is drawn too', async () => {
      await openHomeDetail(page, app);
      await tap(page, byId(page, 'detailMore'));
      await tap(page, buttonTitled(page, 'Share this manga'));
      await buttonTitled(page, 'Copy').waitFor(wait);
      await shot(page, 'handoffs-06-tablet-share-sheet.png');
      await tap(page, buttonTitled(page, 'Cancel'));
      await buttonTitled(page, 'Copy').waitFor({ state: 'detached', ...wait });
    });
    let comic = '';
    await step(page, 'handoffs: on a tablet the related list is a popover by its button', async () => {
      comic = (await byId(page, 'detailName').textContent()).trim();
      await openRelated(page);
      await shot(page, 'handoffs-04-tablet-related-popover.png');
    });
    await step(page, 'handoffs: on a tablet a related row opens that comic in place of the popover', async () => {
      const name = await openFirstRelated(page, comic);
      assert.notEqual(name, comic);
      await relatedRows(page).first().waitFor({ state: 'detached', ...wait });
      await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
      await shot(page, 'handoffs-05-tablet-related-detail.png');
    });
  }

  // The reader's settings screen, on a phone (full screen) and on a tablet (a form sheet).
  const readerSettings = (name, device, viewport, prefix) => Object.defineProperty(async () => {
    const app = await startInkshelf(program, device, { INKSHELF_NETWORK: 'wifi' });
    const page = await openBrowser(viewport);

    await step(page, `handoffs (${device}): the black background switch turns the open reader black`, async () => {
      await openHomeDetail(page, app);
      await openChapter(page, 1);
      assert.equal(await readerOnBlack(page), false, 'not black before');
      await openReaderSettings(page);
      assert.equal(await switchOn(page, 'backgroundColorSwitch'), false);
      await tap(page, byId(page, 'backgroundColorSwitch'));
      await page.waitForFunction(() => document.querySelector('.v[data-aid="backgroundColorSwitch"] .knob')
        .style.left !== '2px', null, wait);
      await shot(page, `${prefix}-07-reader-settings.png`);
      if (device === 'tablet') {
        // The sheet's last row comes into sight by a scroll, and a tap on it keeps the sheet.
        const last = labelText(page, "Swap a split page's halves");
        const sheet = await page.locator('.v[data-type="SettingsCell"]').first().boundingBox();
        await page.mouse.move(sheet.x + sheet.width / 2, sheet.y + 100);
        for (let i = 0; i < 10; i += 1) await page.mouse.wheel(0, 400);
        await page.waitForFunction(() => {
          const label = [...document.querySelectorAll('.v[data-kind="label"]')]
            .find((l) => l.textContent.trim() === "Swap a split page's halves");
          const close = [...document.querySelectorAll('.v[data-kind="button"]')].find((b) => b.textContent.trim() === 'Close');
          const dim = document.querySelector('.v[data-aid="dimming"] > .v');
          if (!label || !close || !dim) return false;
          const r = label.getBoundingClientRect();
          const d = dim.getBoundingClientRect();
          return r.top >= close.getBoundingClientRect().bottom && r.bottom <= d.bottom + 1;
        }, null, wait);
        await shot(page, `${prefix}-07a-reader-settings-last-row.png`);
        const heard = answered(page, 'tap');
        await tap(page, last);
        await heard;
        assert.ok(await last.isVisible() && await buttonTitled(page, 'Close').isVisible(), 'a tap on a row keeps the sheet');
      }
      await tap(page, buttonTitled(page, 'Close'));
      await labelText(page, 'Black reader background').waitFor({ state: 'detached', ...wait });
      await page.waitForFunction(() => {
        const pageView = [...document.querySelectorAll('.v[data-aid="readerPage"]')].find((e) => e.offsetParent);
        for (let el = pageView; el && el.id !== 'screen'; el = el.parentElement)
          if (getComputedStyle(el).backgroundColor === 'rgb(0, 0, 0)') return true;
        return false;
      }, null, wait);
      await shot(page, `${prefix}-08-reader-black.png`);
    });

    await step(page, `handoffs (${device}): back from the settings screen, a tap brings the bars back`, async () => {
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
      const box = await page.locator('#screen').boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      // Shown where a person sees them: the toolbar on the screen's bottom edge, the navigation bar above.
      await page.waitForFunction(() => {
        const s = document.getElementById('screen').getBoundingClientRect();
        const bar = document.querySelector('.v[data-aid="readerToolbar"]');
        const nav = [...document.querySelectorAll('.v[data-type="NavigationBar"]')].find((n) => n.offsetParent);
        if (!bar || !bar.offsetParent || !nav) return false;
        const r = bar.getBoundingClientRect();
        return Math.abs(r.bottom - s.bottom) < 2 && r.top > s.top && nav.getBoundingClientRect().top < s.top + 80;
      }, null, wait);
      await shot(page, `${prefix}-09-reader-bars-after-settings.png`);
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
    });

    await step(page, `handoffs (${device}): the process ends cleanly`, async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
  }, 'name', { value: name });
  const handoffsReaderSettings = readerSettings('handoffsReaderSettings', 'phone', { width: 900, height: 900 },
    'handoffs');
  const handoffsReaderSettingsTablet = readerSettings('handoffsReaderSettingsTablet', 'tablet',
    { width: 1300, height: 1200 }, 'handoffs-tablet');

  async function handoffsSplitPages() {
    const app = await startInkshelf(program, 'phone', { INKSHELF_NETWORK: 'wifi' });
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'handoffs: with split pages always on, the wide first page shows as two pages', async () => {
      await page.goto(app.link);
      await answerNotice(page);
      await tap(page, buttonTitled(page, 'More'));
      await labelText(page, 'Settings').waitFor(wait);
      await tap(page, labelText(page, 'Settings'));
      await labelText(page, 'Start screen: Favourites').waitFor(wait);
      const row = labelText(page, 'Split wide pages: Automatic');
      // The reading settings lie below the first screenful: the table is scrolled until the row is drawn
      // well inside the screen.
      const screen = await page.locator('#screen').boundingBox();
      await page.mouse.move(screen.x + screen.width / 2, screen.y + screen.height / 2);
      const inside = async () => (await row.isVisible())
        && (await row.boundingBox()).y + 44 < screen.y + screen.height - 60;
      for (let i = 0; i < 15 && !(await inside()); i++) {
        const scrolled = answered(page, 'scroll');
        await page.mouse.wheel(0, 150);
        await scrolled;
      }
      await tap(page, row);
      await tap(page, byId(page, 'gridMenuItem2'));
      await labelText(page, 'Split wide pages: Always').waitFor(wait);
      // (No picture here: rows scrolled this far pass under the status bar, which the bars leave open.)
      await tap(page, backButton(page));
      await labelText(page, 'Feedback').waitFor(wait);
      await openFirstHomeDetail(page);
      // The oldest chapter opens on a two-page spread.
      await openChapter(page, 0);
      await page.waitForFunction(() => /\b1\s*\/\s*\d+/.test(
        document.querySelector('.v[data-aid="readerStatus"]')?.textContent ?? ''), null, wait);
      let first = null;
      for (let i = 0; i < 100 && !(first = await shownPage(page)); i++) await page.waitForTimeout(100);
      assert.ok(first, 'the first page is drawn');
      assert.equal(first.n, 1);
      assert.ok(first.w < first.h, `the first half of the spread stands upright (${first.w}x${first.h})`);
      await shot(page, 'handoffs-10-split-first-half.png');
      const box = await byId(page, 'readerPage').boundingBox();
      await page.mouse.move(box.x + box.width * 0.8, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2, { steps: 8 });
      await page.mouse.up();
      await page.waitForFunction(() => /\b2\s*\/\s*\d+/.test(
        document.querySelector('.v[data-aid="readerStatus"]')?.textContent ?? '')
        && !document.querySelector('.curling'), null, wait);
      let second = null;
      for (let i = 0; i < 100 && !((second = await shownPage(page)) && second.n === 2); i++) await page.waitForTimeout(100);
      assert.ok(second && second.w < second.h, 'the second half stands upright too');
      assert.equal(second.count, first.count);
      await shot(page, 'handoffs-11-split-second-half.png');
    });
  }

  async function handoffsShelfPull() {
    const app = await startInkshelf(program, 'phone', { INKSHELF_NETWORK: 'wifi' });
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'handoffs: a pull on the shelf runs the check and the spinner stops when it ends', async () => {
      await page.goto(app.link);
      await answerNotice(page);
      await tap(page, buttonTitled(page, 'Home'));
      await tapAwayGuide(page, kHomeGuide);
      await favouriteFromHome(page, 0);
      await tap(page, buttonTitled(page, 'Favourites'));
      await tapAwayGuide(page, kShelfGuide);
      await shelfTiles(page).first().waitFor(wait);
      // The check on the loopback feed may end within a frame or two: every spinner drawn is noted.
      await page.evaluate(() => {
        window.__spinnerSeen = false;
        const note = () => { if (document.querySelector('.c.spinner .ring')) window.__spinnerSeen = true; };
        new MutationObserver(note).observe(document.getElementById('screen'), { childList: true, subtree: true });
      });
      await pullDownShelf(page);
      await page.waitForFunction(() => window.__spinnerSeen, null, wait);
      await page.locator('.c.spinner .ring').first().waitFor({ state: 'detached', ...wait });
      await shot(page, 'handoffs-12-shelf-refreshed.png');
    });
  }

  async function handoffsMailAndLinks() {
    const home = tempDir('inkshelf-handoffs-home-');
    const app = await startInkshelf(program, 'phone', {}, home);
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'handoffs: the feedback mail carries the body a person typed', async () => {
      await page.goto(app.link);
      await answerNotice(page);
      await tap(page, buttonTitled(page, 'More'));
      await labelText(page, 'Feedback').waitFor(wait);
      await tap(page, labelText(page, 'Feedback'));
      await labelText(page, 'Subject: Feedback on Inkshelf').waitFor(wait);
      const body = byId(page, 'mailBody').locator('textarea');
      await body.fill('The pages of chapter 3 load slowly.\nThank you!');
      await shot(page, 'handoffs-14-feedback-typed.png');
      await tap(page, byId(page, 'mailSend'));
      await labelText(page, 'Subject: Feedback on Inkshelf').waitFor({ state: 'detached', ...wait });
      const outbox = path.join(home, 'Outbox');
      const mails = fs.readdirSync(outbox).filter((f) => f.endsWith('.eml'));
      assert.equal(mails.length, 1);
      assert.equal(mailBody(path.join(outbox, mails[0])), 'The pages of chapter 3 load slowly.\nThank you!');
    });

    await step(page, "handoffs: About's link opens in a new tab", async () => {
      const context = page.context();
      // Nothing leaves this machine: the tab gets a stand-in page at the link's address.
      await context.route((url) => !/^https?:\/\/127\.0\.0\.1[:/]/.test(url.href) && /^https?:/.test(url.href),
        (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<title>linked page</title>' }));
      await tap(page, buttonTitled(page, 'More'));
      await labelText(page, 'About').waitFor(wait);
      await tap(page, labelText(page, 'About'));
      await labelText(page, 'Version 1.0.0').waitFor(wait);
      await shot(page, 'handoffs-15-about.png');
      const opened = context.waitForEvent('page', wait);
      await tap(page, buttonTitled(page, 'Find us on facebook'));
      const tab = await opened;
      await tab.waitForLoadState();
      assert.equal(tab.url(), 'https://www.facebook.com/inkshelf.example');
      await tab.close();
    });
  }

  return [handoffsDetailPhone, handoffsDetailTablet, handoffsReaderSettings, handoffsReaderSettingsTablet,
    handoffsSplitPages,
    handoffsShelfPull, handoffsMailAndLinks];
}
