// The chapter reader in the real inkshelf process. Nothing on the main path opens the reader yet (the
// comic detail screen does, once it is there), so these steps start from a page on which a reader has
// just been opened on a chapter, and leave it. Use them from a suite that reaches the reader:
//   await readerOnOpenedChapter(page, { chapterName, shotPrefix: '20-reader' });
import { byId, shot, step, tap, wait } from '../harness.mjs';
import { openDetail } from './detail.mjs';

const pagesArrived = (page) => page.waitForFunction(() => {
  const fill = document.querySelector('.v[data-aid="readerProgress"] .fill');
  return fill && fill.style.width === '100%';
}, null, wait);

// Opens the first chapter of the sample detail page and waits until its pages have arrived and the
// reader has hidden its bars on its own, as it does a moment after opening.
export async function openFirstChapter(page, app, shotPrefix) {
  await openDetail(page, app, undefined, shotPrefix);
  await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
  await byId(page, 'readerPage').waitFor(wait);
  await pagesArrived(page);
  await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
}

async function waitForTitle(page, title) {
  await page.waitForFunction((t) => {
    const labels = document.querySelectorAll('.v[data-type="NavigationBar"] .v[data-kind="label"]');
    return [...labels].some((l) => l.textContent.trim() === t);
  }, title, wait);
}

// Taps the bookmark button with the bars shown and waits for the red flag. A comic that is not a
// favourite is first offered to the favourites, which keep the bookmarks; whichever comes first decides,
// as on a loaded machine the question may take a while to show.
export async function raiseBookmark(page) {
  await tap(page, byId(page, 'readerBookmark'));
  const confirm = page.locator('.v[data-kind="button"]').filter({ hasText: /^Confirm$/ }).first();
  const flag = byId(page, 'readerBookmarkFlag');
  await flag.or(confirm).filter({ visible: true }).first().waitFor(wait);
  if (await confirm.isVisible()) await tap(page, confirm);
  await flag.waitFor({ state: 'visible', ...wait });
}

export async function readerOnOpenedChapter(page, { chapterName, shotPrefix = 'reader' }) {
  await step(page, 'the reader shows the chapter name as its title', async () => {
    await waitForTitle(page, chapterName);
    await shot(page, `${shotPrefix}-01-opened.png`);
  });

  await step(page, 'the first page is drawn and the progress bar rises to green', async () => {
    await byId(page, 'readerPage').waitFor(wait);
    await pagesArrived(page);
    await shot(page, `${shotPrefix}-02-complete.png`);
  });

  await step(page, 'a middle tap shows the bars and the bookmark button raises the red flag', async () => {
    // The reader hides its bars on its own a moment after opening: a tap before that would only hide them.
    await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
    const box = await byId(page, 'readerPage').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await byId(page, 'readerToolbar').waitFor({ state: 'visible', ...wait });
    await raiseBookmark(page);
    await shot(page, `${shotPrefix}-03-bars-and-bookmark.png`);
  });

  await step(page, 'a swipe turns to the next page', async () => {
    const box = await byId(page, 'readerPage').boundingBox();
    await page.mouse.move(box.x + box.width * 0.8, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2, { steps: 8 });
    await page.mouse.up();
    // Turned: the status names page 2, the curl has ended and the page on the screen shows its picture.
    await page.waitForFunction(() => {
      if (!/\b2\s*\/\s*\d+/.test(document.querySelector('.v[data-aid="readerStatus"]')?.textContent ?? '')) return false;
      if (document.querySelector('.curling')) return false;
      const screen = document.getElementById('screen').getBoundingClientRect();
      return [...document.querySelectorAll('.v[data-aid="readerPage"] img')].some((img) => {
        const r = img.getBoundingClientRect();
        return img.complete && img.naturalWidth > 0 && img.offsetParent && r.width > 100
          && r.left < screen.right && r.right > screen.left;
      });
    }, null, wait);
    await shot(page, `${shotPrefix}-04-turned.png`);
  });

  await step(page, 'the corner button leaves the reader', async () => {
    await tap(page, byId(page, 'readerBack'));
    await byId(page, 'readerToolbar').waitFor({ state: 'detached', ...wait });
    await shot(page, `${shotPrefix}-05-left.png`);
  });
}
