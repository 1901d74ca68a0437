// Every screen of the inkshelf process drawn both ways up, on a phone and on a tablet: one process per
// device walks from the shelf through Home, the source list, Topics, search and its advanced popover, a
// comic's detail page with its related comics, bookmarks and a chapter's crop screen, the Downloads tab
// and a comic's downloads, history, More with settings, About, the feedback mail, storage and backup, and
// after a relaunch the launch-screen ad and its web page. Each screen is drawn in portrait, turned to
// landscape and back; a phone keeps its portrait-only screens upright when turned.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  answered, buttonTitled, byId, labelText, openBrowser, screenSize, shot, startFeedServer, startProgram, step, tap,
  tempDir, wait, waitForText,
} from '../harness.mjs';
import { tapThroughTour } from './detail.mjs';
import {
  answerNoticeAndShelfGuide, backButton, kHomeGuide, kShelfGuide, showReaderBars, tapAwayGuide,
  titlesInStrip,
} from './helpers-library.mjs';
import { historyArchive } from './library.mjs';

export const kComic = 'Lonely Dragon';
const kRead = [{ name: 'Harbor Lights', index: 0, chapter: 'Chapter 7', minutesAgo: 5 }];
export const kDownloadsGuide = "Tap a cover for the comic's page, tap the comic to see its chapters";
export const kStorageGuide = "Tap a website's details to see its comics";

const kDevices = {
  phone: { prefix: 'orient-phone', pad: false, viewport: { width: 900, height: 900 }, short: 375, long: 667 },
  tablet: { prefix: 'orient-pad', pad: true, viewport: { width: 1300, height: 1200 }, short: 768, long: 1024 },
};

export const glyphButton = (page, glyph) => page.locator(`.v[data-kind="button"]:has([title="${glyph}"])`).first();

// Turns the device and waits until the process's answer is drawn; resolves with the screen's width then.
export async function turn(page, orientation) {
  const done = answered(page, 'rotate');
  await page.click(`[data-orientation="${orientation}"]`);
  await done;
  return parseFloat((await screenSize(page))[0]);
}

// The screen showing, drawn upright, turned to landscape and back, with a screenshot each way. A tablet
// turns every screen; a phone keeps its portrait-only screens upright and turns only those that say
// `phoneTurns`. `settled` waits for what the screen draws after a turn.
async function bothWays(page, device, name, { phoneTurns = false, settled = async () => {} } = {}) {
  assert.equal(await turn(page, 'portrait'), device.short, `${name}: upright`);
  await settled();
  await shot(page, `${device.prefix}-${name}-portrait.png`);
  const turns = device.pad || phoneTurns;
  assert.equal(await turn(page, 'landscapeLeft'), turns ? device.long : device.short, `${name}: turned`);
  await settled();
  await shot(page, `${device.prefix}-${name}-landscape.png`);
  assert.equal(await turn(page, 'portrait'), device.short, `${name}: upright again`);
  await settled();
}

// The search screen from the Home tab's bar (the first tap after the tab shows can go unanswered).
export async function openSearch(page) {
  const button = glyphButton(page, 'ion-search');
  for (let i = 0; i < 5 && !(await byId(page, 'searchBar').isVisible()); i++) {
    await tap(page, button).catch(() => {});
    await byId(page, 'searchBar').waitFor({ timeout: 3000 }).catch(() => {});
  }
  await byId(page, 'searchBar').waitFor(wait);
}

// The comic's result on mangachan, searched for until the index has it, opened on its detail page.
export async function openComicFromSearch(page) {
  const field = page.locator('.v[data-aid="searchBar"] input').first();
  const result = page.locator('.v[data-aid$="HalfCell"]')
    .filter({ has: page.locator('.v[data-kind="label"]', { hasText: /^mangachan$/ }) })
    .filter({ has: page.locator('.v[data-kind="label"]', { hasText: new RegExp(`^${kComic}$`) }) })
    .first();
  for (let i = 0; i < 40 && !(await result.isVisible()); i++) {
    if (i) await page.waitForTimeout(500);
    await field.fill(kComic);
    await field.press('Enter');
    await page.locator('.v[data-type="SearchTableCell"]').first().waitFor({ timeout: 3000 }).catch(() => {});
  }
  await result.waitFor(wait);
  for (let i = 0; i < 5 && !(await byId(page, 'detailContinue').isVisible()); i++) {
    if (await result.isVisible()) await tap(page, result);
    await byId(page, 'detailContinue').waitFor({ timeout: 3000 }).catch(() => {});
  }
  await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
}


// Related comics closed, back to the detail page: on a tablet a popover, which a tap beside it takes away.
export async function closeRelated(page, pad) {
  if (pad) {
    const screen = await page.locator('#screen').boundingBox();
    await page.mouse.click(screen.x + 20, screen.y + screen.height - 80);
  } else {
    await tap(page, backButton(page));
  }
  await labelText(page, 'People also read').waitFor({ state: 'detached', ...wait });
  await byId(page, 'detailBookmarks').waitFor(wait);
}

export async function tapAwayIntro(page) {
  await labelText(page, 'Choose your sources').waitFor(wait);
  await tap(page, buttonTitled(page, 'Got it'));
  await labelText(page, 'Choose your sources').waitFor({ state: 'detached', ...wait });
}

export const imageDrawn = (page, id) => page.waitForFunction((i) => {
  const img = document.querySelector(`.v[data-aid="${i}"] img`);
  return img && img.complete && img.naturalWidth > 0;
}, id, wait);

export function seededHome(build, base) {
  const home = tempDir('inkshelf-browser-turns-');
  execFileSync(path.join(build, 'tests', 'bookmarks_seed'), ['--home', home, '--comic', kComic, '--pages', '1,4']);
  execFileSync(path.join(build, 'tests', 'downloads_seed'), ['--home', home, '--base', base, '--chapters', '1']);
  fs.writeFileSync(path.join(home, 'Documents', 'comicHistroy.dat'), historyArchive(kRead, base));
  fs.mkdirSync(path.join(home, 'cloud', 'Documents'), { recursive: true });
  return home;
}

export function orientationSuites(program) {
  const build = path.dirname(program);

  async function turnEveryScreen(kind) {
    const device = kDevices[kind];
    const feed = await startFeedServer(path.join(build, 'feedserver'), ['--config', 'splashAd=YES']);
    const home = seededHome(build, feed.base);
    const launch = () => startProgram(program,
      ['--display-port', '0', '--home', home, '--device', kind, '--config-base', feed.base],
      { INKSHELF_NETWORK: 'wifi', INKSHELF_CLOUD_DIR: path.join(home, 'cloud') });
    let app = await launch();
    const page = await openBrowser(device.viewport);
    const p = device.prefix;

    await step(page, `${p}: the shelf`, async () => {
      await page.goto(app.link);
      await answerNoticeAndShelfGuide(page);
      await labelText(page, kComic).waitFor(wait);
      await bothWays(page, device, '01-shelf');
    });

    await step(page, `${p}: Home's tag strip`, async () => {
      await tap(page, buttonTitled(page, 'Home'));
      await tapAwayGuide(page, kHomeGuide);
      await page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').first().waitFor(wait);
      const titles = await titlesInStrip(page);
      // Read in the strip each way up, the same titles from the left each time.
      await bothWays(page, device, '02-home', {
        settled: async () => assert.deepEqual((await titlesInStrip(page)).slice(0, 2), titles.slice(0, 2)),
      });
    });

    await step(page, `${p}: the source list`, async () => {
      await tap(page, glyphButton(page, 'ion-earth'));
      // Its first showing explains it; once shown, later launches do not offer it again.
      await tapAwayIntro(page);
      await labelText(page, 'InkHarbor').waitFor(wait);
      await bothWays(page, device, '03-sources');
      await tap(page, buttonTitled(page, 'Close'));
      await labelText(page, 'InkHarbor').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: Topics`, async () => {
      await tap(page, buttonTitled(page, 'Topics'));
      // Home's covers stay drawn until the page draws the tab's own screen: its title first.
      await labelText(page, '推荐专题').waitFor(wait);
      await page.locator('.v[data-type="ComicItemView"] img').first().waitFor(wait);
      await bothWays(page, device, '04-topics');
    });

    await step(page, `${p}: search and its advanced popover`, async () => {
      await tap(page, buttonTitled(page, 'Home'));
      await openSearch(page);
      await byId(page, 'keywordSphere').waitFor(wait);
      await bothWays(page, device, '05-search');
      // A turn closes the popover on a tablet (the screen lays itself out again) and none happens on a
      // phone: it is opened again where it went.
      const openAdvanced = async () => {
        if (await byId(page, 'advancedConfirm').isVisible()) return;
        await tap(page, glyphButton(page, 'ion-funnel'));
        await byId(page, 'advancedConfirm').waitFor(wait);
      };
      await openAdvanced();
      await shot(page, `${p}-06-advanced-search-portrait.png`);
      assert.equal(await turn(page, 'landscapeLeft'), device.pad ? device.long : device.short);
      if (device.pad) await byId(page, 'advancedConfirm').waitFor({ state: 'detached', ...wait });
      await openAdvanced();
      await shot(page, `${p}-06-advanced-search-landscape.png`);
      assert.equal(await turn(page, 'portrait'), device.short);
      await openAdvanced();
      await tap(page, byId(page, 'advancedConfirm'));
      await byId(page, 'advancedConfirm').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: a comic's detail page`, async () => {
      await openComicFromSearch(page);
      await tapThroughTour(page, `${p}-detail`);
      await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
      await bothWays(page, device, '07-detail');
    });

    await step(page, `${p}: related comics`, async () => {
      await tap(page, byId(page, 'detailRelated'));
      await labelText(page, 'People also read').waitFor(wait);
      await page.locator('.v[data-type="SearchTableCell"]').first().waitFor(wait);
      await bothWays(page, device, '08-related');
      await closeRelated(page, device.pad);
    });

    await step(page, `${p}: the comic's bookmarks`, async () => {
      await tap(page, byId(page, 'detailBookmarks'));
      await labelText(page, 'Page 5').waitFor(wait);
      await bothWays(page, device, '09-bookmarks');
      await tap(page, buttonTitled(page, 'Close'));
      await labelText(page, 'Page 5').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: a page's crop screen`, async () => {
      await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
      await imageDrawn(page, 'readerPage');
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
      await showReaderBars(page);
      await tap(page, byId(page, 'readerShare'));
      await byId(page, 'cropScreen').waitFor({ state: 'visible', ...wait });
      await imageDrawn(page, 'cropImage');
      await bothWays(page, device, '10-crop', { phoneTurns: true, settled: () => imageDrawn(page, 'cropImage') });
      await tap(page, byId(page, 'cropCancel'));
      await byId(page, 'cropScreen').waitFor({ state: 'detached', ...wait });
      await showReaderBars(page);
      await tap(page, byId(page, 'readerBack'));
      await byId(page, 'readerPage').waitFor({ state: 'detached', ...wait });
      await byId(page, 'detailBookmarks').waitFor(wait);
    });

    await step(page, `${p}: the Downloads tab and a comic's downloads`, async () => {
      await tap(page, backButton(page));
      await byId(page, 'detailBookmarks').waitFor({ state: 'detached', ...wait });
      await tap(page, glyphButton(page, 'ion-close-round'));
      await byId(page, 'searchBar').waitFor({ state: 'detached', ...wait });
      await tap(page, buttonTitled(page, 'Downloads'));
      await tapAwayGuide(page, kDownloadsGuide);
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-kind="label"]')]
        .some((l) => /^1 chapters?, \d+ pages?$/.test(l.textContent.trim())), null, wait);
      await bothWays(page, device, '11-downloads');
      const comic = page.locator('.v[data-aid="downloadComicName"]').first();
      await tap(page, comic.or(page.locator('.v[data-type="TableViewCell"] .v[data-kind="label"]').first()).first());
      await byId(page, 'downloadChapterName').waitFor(wait);
      await bothWays(page, device, '12-downloads-comic');
    });

    await step(page, `${p}: history`, async () => {
      await tap(page, buttonTitled(page, 'History'));
      await labelText(page, kRead[0].name).waitFor(wait);
      await bothWays(page, device, '13-history');
    });

    await step(page, `${p}: More, settings and About`, async () => {
      await tap(page, buttonTitled(page, 'More'));
      await labelText(page, 'Backup and restore').waitFor(wait);
      await bothWays(page, device, '14-more');
      await tap(page, labelText(page, 'Settings'));
      await labelText(page, 'Double tap to zoom').waitFor(wait);
      await bothWays(page, device, '15-settings');
      await tap(page, buttonTitled(page, 'More'));
      await tap(page, labelText(page, 'About'));
      await labelText(page, 'Version 1.0.0').waitFor(wait);
      await bothWays(page, device, '16-about');
    });

    await step(page, `${p}: the feedback mail`, async () => {
      await tap(page, buttonTitled(page, 'More'));
      await tap(page, labelText(page, 'Feedback'));
      await labelText(page, 'Subject: Feedback on Inkshelf').waitFor(wait);
      await bothWays(page, device, '17-feedback', { phoneTurns: true });
      await tap(page, byId(page, 'mailCancel'));
      await labelText(page, 'Subject: Feedback on Inkshelf').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: storage`, async () => {
      await tap(page, buttonTitled(page, 'More'));
      await tap(page, labelText(page, 'Storage'));
      await labelText(page, kStorageGuide).waitFor(wait);
      await bothWays(page, device, '18-storage-hint');
      await tapAwayGuide(page, kStorageGuide);
      await bothWays(page, device, '19-storage');
      if (kind === 'tablet') await tap(page, buttonTitled(page, 'Close'));
      else await tap(page, backButton(page));
      await labelText(page, 'Files in the cloud').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: backup and restore`, async () => {
      await tap(page, buttonTitled(page, 'More'));
      await tap(page, labelText(page, 'Backup and restore'));
      await buttonTitled(page, 'Back up now').waitFor(wait);
      await bothWays(page, device, '20-backup');
      assert.equal(await app.stop(), 0, app.output());
    });

    // The launch ad counts down for three seconds from the launch, too few for a screenshot and a turn on
    // a busy machine: each launch draws it one way up, and another one is tapped at once. A launch whose
    // ad was over before the page showed it is made again.
    const launchAd = async (orientation) => {
      for (let attempt = 1; ; attempt++) {
        app = await launch();
        await page.goto(app.link);
        if (orientation !== 'portrait') await turn(page, orientation);
        const shown = await page.waitForFunction(() => {
          const el = document.querySelector('.v[data-aid="launchAdSkip"]');
          const img = document.querySelector('.v[data-aid="launchAdImage"] img');
          return el && el.offsetParent !== null && /^[123] Skip$/.test(el.textContent.trim())
            && img && img.complete && img.naturalWidth > 0;
        }, null, wait).then(() => true, () => false);
        if (shown) return;
        assert.ok(attempt < 3, 'the launch ad shows');
        assert.equal(await app.stop(), 0, app.output());
      }
    };

    await step(page, `${p}: the launch ad both ways up`, async () => {
      for (const [orientation, name] of [['portrait', 'portrait'], ['landscapeLeft', 'landscape']]) {
        await launchAd(orientation);
        await shot(page, `${p}-21-launch-ad-${name}.png`);
        assert.equal(await app.stop(), 0, app.output());
      }
    });

    await step(page, `${p}: the web page the launch ad opens`, async () => {
      // The ad counts down from 3 once shown; on a loaded machine it can end by itself before the tap
      // reaches it. Then the program is launched again, at most twice.
      for (let attempt = 1; ; attempt++) {
        await launchAd('portrait');
        const box = await byId(page, 'launchAdTapArea').boundingBox();
        assert.ok(box, 'the ad is drawn');
        await page.mouse.click(box.x + box.width / 2, box.y + box.height * 0.2);
        const opened = await page.waitForFunction(() => {
          const title = document.querySelector('.v[data-aid="webPageTitle"]');
          if (title && title.textContent.trim() === 'Sample advertisement') return 'opened';
          return document.querySelector('.v[data-aid="launchAd"]') ? null : 'gone';
        }, null, wait).then((h) => h.jsonValue());
        if (opened === 'opened') break;
        // Gone with no page: the page may still be coming, or the ad ended before the tap.
        const late = await waitForText(page, 'webPageTitle', 'Sample advertisement').then(() => true, () => false);
        if (late) break;
        assert.ok(attempt < 3, 'a tap on the launch ad opens its web page');
        assert.equal(await app.stop(), 0, app.output());
      }
      await bothWays(page, device, '22-web-page', { phoneTurns: true });
      assert.equal(await app.stop(), 0, app.output());
      feed.stop();
    });
  }

  return [
    async function orientationsPhone() { await turnEveryScreen('phone'); },
    async function orientationsTablet() { await turnEveryScreen('tablet'); },
  ];
}
