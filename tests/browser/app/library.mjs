// The library screens in the inkshelf process: the reading history (seeded as an archive file in the
// home, since reading happens on other screens) with its relative dates, edit mode by long press, a
// partial delete and a prune, at phone and tablet sizes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {
  buttonTitled, centre, labelText, longPress, openBrowser, passLaunchAd, shot, startFeedServer, startProgram, step,
  tap, tempDir, wait,
} from '../harness.mjs';
import {
  answerNoticeAndShelfGuide, backButton, kShelfGuide, pullDownShelf, tapAwayGuide,
} from './helpers-library.mjs';
import { assertCoverFillsItsButton } from './shelf.mjs';

const [program] = process.argv.slice(2);
const kNotice = 'Welcome to the sample catalogue';

// Each run backs up to a cloud folder of its own, on Wi-Fi, and has a feed server of its own: the seeded
// archive's links must point at the server in use.
function startInkshelf(home, device, base) {
  const saved = { cloud: process.env.INKSHELF_CLOUD_DIR, network: process.env.INKSHELF_NETWORK };
  process.env.INKSHELF_CLOUD_DIR = path.join(home, 'cloud');
  process.env.INKSHELF_NETWORK = 'wifi';
  fs.mkdirSync(path.join(home, 'cloud'), { recursive: true });
  try {
    return startProgram(program, ['--display-port', '0', '--home', home, '--device', device, '--config-base', base]);
  } finally {
    for (const [key, name] of [['cloud', 'INKSHELF_CLOUD_DIR'], ['network', 'INKSHELF_NETWORK']]) {
      if (saved[key] === undefined) delete process.env[name];
      else process.env[name] = saved[key];
    }
  }
}

const xml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const uid = (n) => `<dict><key>CF$UID</key><integer>${n}</integer></dict>`;

// A history archive (a keyed archive in the XML flavour, which the store reads like its own binary
// files): one record per comic, read `minutesAgo` before now.
export function historyArchive(comics, base) {
  const objects = ['<string>$null</string>'];
  const rootIndex = 1;
  objects.push(null); // the root list, filled in below
  objects.push('<dict><key>$classname</key><string>NSMutableArray</string><key>$classes</key><array>'
    + '<string>NSMutableArray</string><string>NSArray</string><string>NSObject</string></array></dict>');
  objects.push('<dict><key>$classname</key><string>ComicBookItem</string><key>$classes</key><array>'
    + '<string>ComicBookItem</string><string>NSObject</string></array></dict>');
  objects.push('<dict><key>$classname</key><string>NSDate</string><key>$classes</key><array>'
    + '<string>NSDate</string><string>NSObject</string></array></dict>');
  const items = [];
  const now = Date.now() / 1000 - 978307200;
  for (const c of comics) {
    const date = objects.length;
    objects.push(`<dict><key>$class</key>${uid(4)}<key>NS.time</key><real>${now - c.minutesAgo * 60}</real></dict>`);
    items.push(objects.length);
    const s = (k, v) => `<key>${k}</key><string>${xml(v)}</string>`;
    objects.push(`<dict><key>$class</key>${uid(3)}${s('comicName', c.name)}${s('website', 'InkHarbor')}`
      + `${s('comicUrl', `${base}/detail/1/${c.index}.json.gz`)}`
      + `${s('comicCoverUrl', `${base}/cover/1/${c.index}.jpg`)}`
      + `${s('comicRecentUpdate', 'Chapter 20')}${s('recordChapterName', c.chapter)}`
      + `<key>recordReadedDate</key>${uid(date)}</dict>`);
  }
  objects[rootIndex] = `<dict><key>$class</key>${uid(2)}<key>NS.objects</key><array>${items.map(uid).join('')}</array></dict>`;
  return '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
    + '<key>$archiver</key><string>NSKeyedArchiver</string><key>$version</key><integer>100000</integer>'
    + `<key>$top</key><dict><key>comicBooks_Key</key>${uid(rootIndex)}</dict>`
    + `<key>$objects</key><array>${objects.join('')}</array></dict></plist>`;
}

const kComics = [
  { name: 'Harbor Lights', index: 0, chapter: 'Chapter 7', minutesAgo: 5, ago: '5 minutes ago' },
  { name: 'Paper Lanterns', index: 1, chapter: 'Chapter 2', minutesAgo: 180, ago: '3 hours ago' },
  { name: 'Salt and Iron', index: 2, chapter: 'Chapter 11', minutesAgo: 2 * 1440 + 30, ago: '2 days ago' },
  { name: 'Quiet Tides', index: 3, chapter: 'Chapter 1', minutesAgo: 40 * 1440, ago: '1 month ago' },
];

function seededHome(base) {
  const home = tempDir('inkshelf-browser-home-');
  fs.mkdirSync(path.join(home, 'Documents'), { recursive: true });
  fs.writeFileSync(path.join(home, 'Documents', 'comicHistroy.dat'), historyArchive(kComics, base));
  // Pages read earlier: 3 MiB of Harbor Lights and 4 MiB of Salt and Iron.
  const pages = (comic, count, mib) => {
    const folder = path.join(home, 'Library', 'Application Support', 'InkHarbor', comic);
    fs.mkdirSync(folder, { recursive: true });
    for (let i = 0; i < count; ++i) fs.writeFileSync(path.join(folder, `Chapter 1_${i}.jpg`), Buffer.alloc(mib << 20));
  };
  pages('Harbor Lights', 3, 1);
  pages('Salt and Iron', 2, 2);
  return home;
}

// Whether the drawn switch with that accessibility identifier shows on (its knob to the right).
const switchOn = async (page, id) =>
  (await page.locator(`.v[data-aid="${id}"] .knob`).first().evaluate((k) => k.style.left)) === '22px';

async function history(device, viewport, prefix) {
  const feed = await startFeedServer(path.join(path.dirname(program), 'feedserver'));
  const home = seededHome(feed.base);
  const app = await startInkshelf(home, device, feed.base);
  const page = await openBrowser(viewport);

  await step(page, `${device}: the history tab lists the comics read, newest first, with how long ago`, async () => {
    await page.goto(app.link);
    await labelText(page, kNotice).waitFor(wait);
    await tap(page, buttonTitled(page, 'OK'));
    await tap(page, buttonTitled(page, 'History'));
    for (const c of kComics) {
      await labelText(page, c.name).waitFor(wait);
      await labelText(page, c.ago).waitFor(wait);
      await labelText(page, `Read to ${c.chapter}`).waitFor(wait);
    }
    // The covers come from the sample server with the website's cover Referer. Their links name the
    // server's usual port, which another inkshelf on this machine may hold: then they stay grey.
    const drawn = await page.waitForFunction((n) => document.querySelectorAll('.v[data-aid="hisCover"] img').length >= n,
      kComics.length, { timeout: 5000 }).then(() => true).catch(() => false);
    // A cover is drawn over its whole button, not at its own pixel size.
    if (drawn) await assertCoverFillsItsButton(page, page.locator('.v[data-aid="hisCover"]').first(), 'a history cover');
    const first = await centre(labelText(page, kComics[0].name));
    const last = await centre(labelText(page, kComics[3].name));
    assert.ok(first.y < last.y, 'most recently read first');
    await shot(page, `${prefix}-01-history.png`);
  });

  await step(page, `${device}: a long press enters edit mode`, async () => {
    await longPress(page, labelText(page, kComics[1].name));
    await buttonTitled(page, 'Done').waitFor(wait);
    await buttonTitled(page, 'Delete').waitFor(wait);
    await shot(page, `${prefix}-02-history-editing.png`);
  });

  await step(page, `${device}: one chosen row is deleted at once`, async () => {
    await tap(page, labelText(page, kComics[1].name));
    await buttonTitled(page, 'Delete (1)').waitFor(wait);
    await shot(page, `${prefix}-03-history-one-chosen.png`);
    await tap(page, buttonTitled(page, 'Delete (1)'));
    await labelText(page, kComics[1].name).waitFor({ state: 'detached', ...wait });
    await buttonTitled(page, 'Delete all').waitFor(wait);
    await shot(page, `${prefix}-04-history-deleted.png`);
  });

  await step(page, `${device}: keeping the last 7 days drops the older comics`, async () => {
    await tap(page, buttonTitled(page, 'Delete all'));
    await labelText(page, 'Delete reading history').waitFor(wait);
    await shot(page, `${prefix}-05-history-prune-question.png`);
    await tap(page, buttonTitled(page, 'Keep the last 7 days'));
    await labelText(page, kComics[3].name).waitFor({ state: 'detached', ...wait });
    await labelText(page, kComics[0].name).waitFor(wait);
    await labelText(page, kComics[2].name).waitFor(wait);
    await shot(page, `${prefix}-06-history-pruned.png`);
  });

  await step(page, `${device}: deleting all says at once that there is no history`, async () => {
    await tap(page, buttonTitled(page, 'Delete all'));
    await labelText(page, 'Delete reading history').waitFor(wait);
    // The question's own button, drawn over the bar's button of the same title.
    await tap(page, page.locator('.v[data-kind="button"]').filter({ hasText: /^Delete all$/ }).last());
    await labelText(page, kComics[0].name).waitFor({ state: 'detached', ...wait });
    await labelText(page, 'No reading history yet').waitFor(wait);
    await tap(page, buttonTitled(page, 'Done'));
    await buttonTitled(page, 'Edit').waitFor(wait);
    await shot(page, `${prefix}-06a-history-deleted-all.png`);
  });

  await step(page, `${device}: More leads to the settings, where a switch is flipped`, async () => {
    await tap(page, buttonTitled(page, 'More'));
    await labelText(page, 'Backup and restore').waitFor(wait);
    await shot(page, `${prefix}-07-more.png`);
    await tap(page, labelText(page, 'Settings'));
    await labelText(page, 'Double tap to zoom').waitFor(wait);
    const zoom = page.locator('.v[data-aid="doubleTapSwitch"]').first();
    assert.equal(await switchOn(page, 'doubleTapSwitch'), true);
    await tap(page, zoom);
    await page.waitForFunction(() => document.querySelector('.v[data-aid="doubleTapSwitch"] .knob')
      .style.left === '2px', null, wait);
    await shot(page, `${prefix}-08-settings.png`);
  });

  await step(page, `${device}: the start-screen menu offers the five tabs`, async () => {
    await tap(page, labelText(page, 'Start screen: Favourites'));
    await buttonTitled(page, 'Topics').waitFor(wait);
    await shot(page, `${prefix}-09-start-screen-menu.png`);
    await tap(page, page.locator('.v[data-aid="gridMenuItem3"]').first());
    await labelText(page, 'Start screen: Topics').waitFor(wait);
  });

  // A tablet gives each screen More opens a Close button; a phone pushes them and leaves with "back".
  await step(page, `${device}: Close (tablet) or back (phone) on Settings, Sources and About comes back to More`, async () => {
    const leave = async () => {
      if (device === 'tablet') await tap(page, buttonTitled(page, 'Close'));
      else await tap(page, backButton(page));
      await labelText(page, 'Backup and restore').waitFor(wait);
    };
    // The settings are open from the steps before.
    await leave();
    await labelText(page, 'Double tap to zoom').waitFor({ state: 'detached', ...wait });
    await tap(page, labelText(page, 'Sources'));
    // The list's first visit explains it.
    await tap(page, buttonTitled(page, 'Got it'));
    await labelText(page, 'Choose your sources').waitFor({ state: 'detached', ...wait });
    await page.locator('.v[data-type="MangaSourceCell"]').first().waitFor(wait);
    await shot(page, `${prefix}-09a-sources-from-more.png`);
    await leave();
    await page.locator('.v[data-type="MangaSourceCell"]').first().waitFor({ state: 'detached', ...wait });
    await tap(page, labelText(page, 'About'));
    await labelText(page, 'Version 1.0.0').waitFor(wait);
    await leave();
    await labelText(page, 'Version 1.0.0').waitFor({ state: 'detached', ...wait });
    await shot(page, `${prefix}-09b-back-on-more.png`);
  });

  await step(page, `${device}: About shows the name and version`, async () => {
    await tap(page, buttonTitled(page, 'More'));
    await labelText(page, 'Backup and restore').waitFor(wait);
    await tap(page, labelText(page, 'About'));
    await labelText(page, 'Version 1.0.0').waitFor(wait);
    await shot(page, `${prefix}-10-about.png`);
  });

  await step(page, `${device}: feedback opens a mail to support that Send puts in the outbox`, async () => {
    await tap(page, buttonTitled(page, 'More'));
    await labelText(page, 'Feedback').waitFor(wait);
    await tap(page, labelText(page, 'Feedback'));
    await labelText(page, 'Subject: Feedback on Inkshelf').waitFor(wait);
    await shot(page, `${prefix}-11-feedback-mail.png`);
    await tap(page, page.locator('.v[data-aid="mailSend"]').first());
    await labelText(page, 'Subject: Feedback on Inkshelf').waitFor({ state: 'detached', ...wait });
    const outbox = path.join(home, 'Outbox');
    const mails = fs.readdirSync(outbox).filter((f) => f.endsWith('.eml'));
    assert.equal(mails.length, 1);
    assert.match(fs.readFileSync(path.join(outbox, mails[0]), 'utf8'), /Subject: Feedback on Inkshelf/);
  });

  await step(page, `${device}: the storage screen shows the images per website and deletes a comic`, async () => {
    await tap(page, buttonTitled(page, 'More'));
    await labelText(page, 'Storage').waitFor(wait);
    await tap(page, labelText(page, 'Storage'));
    await labelText(page, 'InkHarbor').waitFor(wait);
    await labelText(page, '7MB').waitFor(wait);
    // The first visit's hint rings the first website's detail button; a tap takes it away.
    const guide = "Tap a website's details to see its comics";
    await labelText(page, guide).waitFor(wait);
    await shot(page, `${prefix}-13a-storage-hint.png`);
    await tap(page, labelText(page, guide));
    await labelText(page, guide).waitFor({ state: 'detached', ...wait });
    await shot(page, `${prefix}-13-storage.png`);
    await tap(page, page.locator('.v[data-aid="storageDetailButton"]').first());
    await labelText(page, 'Salt and Iron').waitFor(wait);
    await shot(page, `${prefix}-14-storage-by-comic.png`);
    await tap(page, labelText(page, 'Salt and Iron'));
    await tap(page, buttonTitled(page, 'Confirm'));
    // The comic's own row shows the new total once its files are gone.
    await page.locator('.v[data-type="TableViewCell"]').filter({ hasText: /^\s*Salt and Iron\s*0MB\s*$/ }).first()
      .waitFor(wait);
    await shot(page, `${prefix}-15-storage-comic-deleted.png`);
    // The "done" overlay stays a second over the whole navigation, taps included.
    await page.locator('.hud').first().waitFor({ state: 'detached', ...wait });
    assert.ok(!fs.existsSync(path.join(home, 'Library', 'Application Support', 'InkHarbor', 'Salt and Iron')));
  });

  await step(page, `${device}: back on the storage screen the website shows its new total and is deleted`, async () => {
    await tap(page, buttonTitled(page, 'Storage'));
    await page.locator('.v[data-type="TableViewCell"]', { has: page.locator('.v[data-aid="storageDetailButton"]') })
      .filter({ hasText: '3MB' }).first().waitFor(wait);
    // The history tab's rows name the website too: the storage row is the visible one.
    const storageRow = page.locator('.v[data-type="TableViewCell"]', { has: page.locator('.v[data-aid="storageDetailButton"]') });
    await tap(page, storageRow.filter({ hasText: '3MB' }).first());
    await tap(page, buttonTitled(page, 'Confirm'));
    // The website's row, not the caches' rows below it (which show 0MB throughout), tells the files went.
    await storageRow.filter({ hasText: /(^|\D)0MB/ }).first().waitFor(wait);
    await shot(page, `${prefix}-16-storage-website-deleted.png`);
    await page.locator('.hud').first().waitFor({ state: 'detached', ...wait });
    assert.ok(!fs.existsSync(path.join(home, 'Library', 'Application Support', 'InkHarbor', 'Harbor Lights')));
  });

  await step(page, `${device}: the process ends cleanly`, async () => {
    assert.equal(await app.stop(), 0, app.output());
  });

  const again = await startInkshelf(home, device, feed.base);
  await step(page, `${device}: after a relaunch the start tab and the switch are as chosen`, async () => {
    await page.goto(again.link);
    await passLaunchAd(page);
    // No source list comes up by itself: it was shown once already, from More. The Topics tab, as chosen
    // (its list of topics under its own title).
    await labelText(page, '推荐专题').waitFor(wait);
    await shot(page, `${prefix}-11a-started-on-topics.png`);
    await tap(page, buttonTitled(page, 'More'));
    await tap(page, labelText(page, 'Settings'));
    await labelText(page, 'Double tap to zoom').waitFor(wait);
    assert.equal(await switchOn(page, 'doubleTapSwitch'), false);
    await shot(page, `${prefix}-12-settings-after-relaunch.png`);
    assert.equal(await again.stop(), 0, again.output());
  });
  feed.stop();
}

// A favourites archive in the same keyed-archive form: one comic of `website`, its newest chapter as the
// shelf last knew it.
function favouritesArchive(comic, website, known) {
  return historyArchive([{ name: comic.name, index: 0, chapter: known, minutesAgo: 60 }], '')
    .replace('<string>InkHarbor</string>', `<string>${xml(website)}</string>`)
    .replace(/<key>comicUrl<\/key><string>[^<]*<\/string>/, `<key>comicUrl</key><string>${xml(comic.mJLink)}</string>`)
    .replace(/<key>comicCoverUrl<\/key><string>[^<]*<\/string>/, `<key>comicCoverUrl</key><string>${xml(comic.cover)}</string>`)
    .replace('<string>Chapter 20</string>', `<string>${xml(known)}</string>`);
}

// A pull on the shelf finds a new chapter of a favourite: the notification shows on the screen as a
// banner with its text for a few seconds, and its line is in the log.
export async function libraryNotification() {
  const feed = await startFeedServer(path.join(path.dirname(program), 'feedserver'));
  const site = { index: 2, name: 'PanelBay' };
  // A comic of that website's one-day update feed: the check reads its newest chapter there.
  const update = await fetch(`${feed.base}/site/${site.index}/update/1.gz`);
  const rows = JSON.parse(zlib.gunzipSync(Buffer.from(await update.arrayBuffer())).toString('utf8'));
  const comic = rows.find((r) => r.latest && r.name);
  assert.ok(comic, 'the update feed lists a comic with chapters');
  const home = tempDir('inkshelf-browser-home-');
  fs.mkdirSync(path.join(home, 'Documents'), { recursive: true });
  fs.writeFileSync(path.join(home, 'Documents', 'comicBooks.dat'), favouritesArchive(comic, site.name, 'Prologue'));
  const app = await startInkshelf(home, 'phone', feed.base);
  const page = await openBrowser({ width: 900, height: 900 });
  await step(page, 'phone: a new chapter found by a pull on the shelf shows as a banner for a few seconds', async () => {
    await page.goto(app.link);
    await answerNoticeAndShelfGuide(page);
    await labelText(page, comic.name).waitFor(wait);
    // Every banner drawn is noted: the first check may end within a frame or two of the pull.
    await page.evaluate(() => {
      window.__banners = [];
      const note = () => {
        for (const b of document.querySelectorAll('.notification-banner .banner-body')) {
          if (!window.__banners.includes(b.textContent)) window.__banners.push(b.textContent);
        }
      };
      new MutationObserver(note).observe(document.getElementById('screen'), { childList: true, subtree: true });
    });
    // The first launch may still be fetching its configuration: a pull before it knows the website checks
    // nothing, and the next pull does.
    for (let pull = 0; pull < 5 && !(await page.evaluate(() => window.__banners.length)); pull += 1) {
      await pullDownShelf(page);
      await page.locator('.c.spinner .ring').first().waitFor({ state: 'detached', ...wait });
      await page.waitForFunction(() => window.__banners.length > 0, null, { timeout: 5000 }).catch(() => {});
    }
    const expected = `${site.name}:${comic.name} updated to ${comic.latest}`;
    assert.deepEqual(await page.evaluate(() => window.__banners), [expected]);
    const banner = page.locator('.notification-banner').first();
    if (await banner.isVisible()) await shot(page, 'library-phone-20-new-chapter-banner.png');
    await banner.waitFor({ state: 'detached', ...wait });
    await shot(page, 'library-phone-21-banner-gone.png');
    const log = fs.readFileSync(path.join(home, 'Library', 'Logs', 'inkshelf.log'), 'utf8');
    assert.ok(log.includes(`local notification: ${expected}`), 'the log keeps its line');
    assert.equal(await app.stop(), 0, app.output());
  });
  feed.stop();
}

export async function libraryPhone() {
  await history('phone', { width: 900, height: 900 }, 'library-phone');
}

export async function libraryTablet() {
  await history('tablet', { width: 1300, height: 1200 }, 'library-pad');
}

// Each of `texts` shows in its turn, whole, on the status bar's line above the navigation bar and
// clear of its back button (measured as the page draws it, in the moment the text shows); a picture of each.
async function messagesInTurn(page, texts, shotName) {
  for (const [i, text] of texts.entries()) {
    const m = await (await page.waitForFunction((t) => {
      const message = document.getElementById('status-message');
      if (message.style.display === 'none' || message.textContent !== t) return false;
      const shown = message.querySelector('.status-text');
      const bar = [...document.querySelectorAll('.v[data-type="NavigationBar"]')].pop();
      const back = bar && bar.querySelector('.v[data-kind="button"]');
      return {
        bottom: message.getBoundingClientRect().bottom,
        cut: shown.scrollWidth > shown.clientWidth + 1,
        barTop: bar ? bar.getBoundingClientRect().top : null,
        backTop: back ? back.getBoundingClientRect().top : null,
      };
    }, text, wait)).jsonValue();
    assert.ok(!m.cut, `"${text}" is shown whole`);
    assert.ok(m.barTop !== null && m.bottom <= m.barTop + 0.5,
      `the message (bottom ${m.bottom}) stays above the navigation bar (top ${m.barTop})`);
    assert.ok(m.backTop !== null && m.bottom <= m.backTop + 0.5, 'the back button is uncovered');
    await shot(page, `${shotName}-${i + 1}.png`);
  }
}

// Backup and restore through the cloud folder, from a fresh launch (the menu at its root), with a library
// of favourites, history and downloads.
export async function libraryBackup() {
  const device = 'phone';
  const prefix = 'library-phone';
  const feed = await startFeedServer(path.join(path.dirname(program), 'feedserver'));
  const home = seededHome(feed.base);
  fs.writeFileSync(path.join(home, 'Documents', 'comicBooks.dat'), historyArchive(kComics.slice(0, 2), feed.base));
  fs.writeFileSync(path.join(home, 'Documents', 'comicDownloaded.dat'), historyArchive(kComics.slice(2, 3), feed.base));
  const app = await startInkshelf(home, device, feed.base);
  const page = await openBrowser({ width: 900, height: 900 });
  await step(page, 'phone: the backup screen opens from More', async () => {
    await page.goto(app.link);
    await answerNoticeAndShelfGuide(page);
    await tap(page, buttonTitled(page, 'More'));
    await labelText(page, 'Backup and restore').waitFor(wait);
    await tap(page, labelText(page, 'Backup and restore'));
    await buttonTitled(page, 'Back up now').waitFor(wait);
    // The menu's item lost its title as the screen loaded: the back button shows its indicator alone,
    // inside the navigation bar.
    const back = await backButton(page).evaluate((el) => {
      const bar = el.closest('.v[data-type="NavigationBar"]').getBoundingClientRect();
      const box = el.getBoundingClientRect();
      const content = el.querySelector(':scope > .c.button');
      return {
        title: el.textContent.trim(),
        indicator: getComputedStyle(content, '::before').content,
        inside: box.width > 0 && box.left >= bar.left && box.right <= bar.right && box.top >= bar.top
          && box.bottom <= bar.bottom,
      };
    });
    assert.equal(back.title, '', 'the back button carries no title');
    assert.notEqual(back.indicator, 'none', 'the back button draws its indicator');
    assert.ok(back.inside, 'the back button stands inside the navigation bar');
    await shot(page, `${prefix}-17-backup.png`);
  });
  await step(page, 'phone: a backup says each document in its turn on the status bar\'s line', async () => {
    await tap(page, buttonTitled(page, 'Back up now'));
    await tap(page, buttonTitled(page, 'Confirm'));
    await messagesInTurn(page, ['Favourites have been backed up to the cloud.',
      'Reading history has been backed up to the cloud.', 'Downloads have been backed up to the cloud.'],
    `${prefix}-18-backed-up`);
    for (const name of ['comicBooks.dat', 'comicHistroy.dat', 'comicDownloaded.dat']) {
      assert.ok(fs.existsSync(path.join(home, 'cloud', 'Documents', name)), name);
    }
  });
  await step(page, 'phone: a restore says each document in its turn, and Back works while they show', async () => {
    const restored = ['Favourites have been restored from the cloud.',
      'Reading history has been restored from the cloud.', 'Downloads have been restored from the cloud.'];
    // What the status bar showed at the moment the finger came down on Back.
    await page.evaluate(() => {
      window.addEventListener('pointerdown', () => {
        const m = document.getElementById('status-message');
        window.messageAtTap = m.style.display === 'none' ? '' : m.textContent;
      }, { capture: true });
    });
    await tap(page, buttonTitled(page, 'Restore now'));
    await tap(page, buttonTitled(page, 'Confirm'));
    await messagesInTurn(page, restored.slice(0, 1), `${prefix}-19-restored`);
    await tap(page, backButton(page));
    await buttonTitled(page, 'Back up now').waitFor({ state: 'detached', ...wait });
    assert.ok(restored.includes(await page.evaluate(() => window.messageAtTap)),
      `a restore message showed when Back was tapped: "${await page.evaluate(() => window.messageAtTap)}"`);
    await labelText(page, 'Backup and restore').waitFor(wait);
    // The messages go on after the screen has gone.
    await page.waitForFunction((t) => document.getElementById('status-message').textContent === t,
      restored[2], wait);
    await shot(page, `${prefix}-20-restored-after-back.png`);
    assert.equal(await app.stop(), 0, app.output());
  });
  feed.stop();
}
