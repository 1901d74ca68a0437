// The bookmark list in the inkshelf process: a favourite with two bookmarks (written before launch by
// the store's own code, tests/reader/seed) is opened on its detail page; the list opens from the
// detail page's toolbar, edit mode retitles its delete button, and a tapped bookmark opens the reader
// at the bookmarked page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import {
  buttonTitled, byId, labelText, openBrowser, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { openDetail } from './detail.mjs';

const kComic = 'Lonely Dragon';
const kNotice = 'Welcome to the sample catalogue';

// The reader's status strip reads "<chapter>  <page>/<pages>  <time>".
const statusText = (page) => page.$eval('.v[data-aid="readerStatus"]', (el) => el.textContent.trim());

async function waitForStatus(page, pattern) {
  await page.waitForFunction((source) => {
    const el = document.querySelector('.v[data-aid="readerStatus"]');
    return el && new RegExp(source).test(el.textContent.trim());
  }, pattern.source, wait);
}

export function bookmarksSuite(program) {
  return async function bookmarksPhone() {
    const build = path.dirname(program);
    const home = tempDir('inkshelf-browser-bookmarks-');
    // Pages are stored from 0: the list shows them as pages 2 and 5.
    const [, chapter] = execFileSync(path.join(build, 'tests', 'bookmarks_seed'),
      ['--home', home, '--comic', kComic, '--pages', '1,4']).toString().trim().split('\t');
    const app = await startProgram(program, ['--display-port', '0', '--home', home, '--device', 'phone']);
    const page = await openBrowser({ width: 900, height: 900 });

    await step(page, 'bookmarks: the detail page opens the list of the favourite\'s bookmarks', async () => {
      await openDetail(page, app, undefined, 'bookmarks-detail');
      await byId(page, 'detailBookmarks').waitFor(wait);
      await tap(page, byId(page, 'detailBookmarks'));
      await labelText(page, 'Bookmarks').waitFor(wait);
      await labelText(page, 'Page 2').waitFor(wait);
      await labelText(page, 'Page 5').waitFor(wait);
      assert.equal(await page.locator('.v[data-kind="label"]').filter({ hasText: new RegExp(`^${chapter}$`) }).count(), 2);
      await shot(page, 'bookmarks-01-list.png');
    });

    await step(page, 'bookmarks: editing retitles the delete button by the selection', async () => {
      await tap(page, buttonTitled(page, 'Edit'));
      await buttonTitled(page, 'Delete all').waitFor(wait);
      await tap(page, labelText(page, 'Page 2'));
      await buttonTitled(page, 'Delete (1)').waitFor(wait);
      await shot(page, 'bookmarks-02-editing.png');
      await tap(page, labelText(page, 'Page 2'));
      await buttonTitled(page, 'Delete all').waitFor(wait);
      await tap(page, buttonTitled(page, 'Done'));
      await buttonTitled(page, 'Close').waitFor(wait);
    });

    await step(page, 'bookmarks: a tapped bookmark opens the reader at its page', async () => {
      await tap(page, labelText(page, 'Page 5'));
      await labelText(page, 'Bookmarks').waitFor({ state: 'detached', ...wait });
      await byId(page, 'readerPage').waitFor(wait);
      await waitForStatus(page, /\s5\/\d+\s/);
      assert.ok((await statusText(page)).startsWith(chapter), 'the bookmarked chapter');
      await byId(page, 'readerBookmarkFlag').waitFor({ state: 'visible', ...wait });
      // The bookmarked page's image is drawn (the reader then leaves its bars for full screen).
      await page.waitForFunction(() => {
        const img = document.querySelector('.v[data-aid="readerPage"] img');
        return img && img.complete && img.naturalWidth > 0;
      }, null, wait);
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
      await shot(page, 'bookmarks-03-reader-at-bookmark.png');
    });

    await step(page, 'bookmarks: with every bookmark deleted the list says there are none', async () => {
      await tap(page, byId(page, 'readerBack'));
      await byId(page, 'detailBookmarks').waitFor(wait);
      await tap(page, byId(page, 'detailBookmarks'));
      await labelText(page, 'Page 5').waitFor(wait);
      assert.equal(await byId(page, 'noBookmarks').isVisible(), false);
      await tap(page, buttonTitled(page, 'Edit'));
      await tap(page, buttonTitled(page, 'Delete all'));
      await labelText(page, 'Delete all bookmarks?').waitFor(wait);
      await tap(page, buttonTitled(page, 'Confirm'));
      await labelText(page, 'Page 5').waitFor({ state: 'detached', ...wait });
      await labelText(page, 'No bookmarks yet').waitFor(wait);
      await tap(page, buttonTitled(page, 'Done'));
      await labelText(page, 'No bookmarks yet').waitFor(wait);
      await shot(page, 'bookmarks-04-none-left.png');
    });
  };
}
