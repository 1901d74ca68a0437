// The screens with the desktop set dark: the browser reports its colour scheme (emulated here), dark from
// the page's first connection, and each screen is switched light and back dark while it shows. Every
// screen reached from its door on a phone and on a tablet, upright and turned, reader included, draws the
// colours its design gives for each appearance; every screenshot passes the sanity check, which fails
// text drawn too faintly on what lies behind it.
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  buttonTitled, byId, labelText, openBrowser, scaled, shot, startFeedServer, startProgram, step, tap, wait,
} from '../harness.mjs';
import { tapThroughTour } from './detail.mjs';
import {
  answerNoticeAndShelfGuide, backButton, kHomeGuide, showReaderBars, tapAwayGuide,
} from './helpers-library.mjs';
import {
  closeRelated, glyphButton, imageDrawn, kComic, kDownloadsGuide, kStorageGuide, openComicFromSearch, openSearch,
  seededHome, tapAwayIntro, turn,
} from './orientations.mjs';

export const kBlack = 'rgb(0, 0, 0)'; // the system background (and grouped background) in the dark appearance
const kSecondary = 'rgb(28, 28, 30)'; // the secondary system background, dark
// What is presented as a sheet, popover or menu (a tablet's form sheets, every popover) draws the system
// backgrounds dark at the platform's elevated level, so it stands apart from the dimmed screen behind it.
const kElevated = 'rgb(28, 28, 30)'; // the system background, dark, elevated
const kSecondaryElevated = 'rgb(44, 44, 46)'; // the secondary system background, dark, elevated
export const kWhite = 'rgb(255, 255, 255)';
const kPink = 'rgb(255, 248, 250)'; // the library's light ground
const kBrand = 'rgb(228, 45, 88)';
const kDarkBar = 'rgb(30, 30, 30)'; // a bar of no colour of its own, as the platform draws it dark
const kLightBar = 'rgb(248, 248, 248)';

// The last view shown that the selector picks, holding the text `withText` (itself or a view inside it)
// when one is given.
const pick = (sel, withText) => [...document.querySelectorAll(sel)].filter((e) => e.offsetParent !== null)
  .filter((e) => !withText || [e, ...e.querySelectorAll('.v')].some((v) => v.textContent.trim() === withText)).pop();

// What a view is drawn on: its own fill, else that of the nearest view around it with one (a bar draws its
// fill in an element of its own inside it).
function groundOf(page, { sel, withText }) {
  return page.evaluate(({ sel, withText, pickSource }) => {
    const el = eval(pickSource)(sel, withText); // eslint-disable-line no-eval
    if (!el) return null;
    const filled = (e) => {
      const c = getComputedStyle(e).backgroundColor;
      return c !== 'rgba(0, 0, 0, 0)' && c !== 'transparent' ? c : null;
    };
    for (const c of el.children) if (c.matches('.c') && filled(c)) return filled(c);
    for (let e = el; e && e.id !== 'screen'; e = e.parentElement) if (filled(e)) return filled(e);
    return null;
  }, { sel, withText, pickSource: pick.toString() });
}

// The colour of a text: that of the innermost element holding exactly it.
function textColourOf(page, { sel, withText }) {
  return page.evaluate(({ sel, withText, pickSource }) => {
    const el = eval(pickSource)(sel, withText); // eslint-disable-line no-eval
    if (!el) return null;
    const t = withText || el.textContent.trim();
    const inner = [el, ...el.querySelectorAll('*')].reverse().find((e) => e.textContent.trim() === t) || el;
    return getComputedStyle(inner).color;
  }, { sel, withText, pickSource: pick.toString() });
}

const topBar = '.v[data-type="NavigationBar"]';
const tabBar = '.v[data-type="TabBar"]';

// Each check names a view (a selector), what is read (its ground or its text colour) and the colour for
// each appearance. Waits until all agree (the page draws from the next snapshot; some screens recolour a
// moment after the change), then says which do not.
export async function expectColours(page, checks, scheme) {
  const read = async () => Promise.all(checks.map(async (c) =>
    (c.text ? textColourOf(page, c) : groundOf(page, c))));
  const deadline = Date.now() + scaled(10000);
  let got = await read();
  while (checks.some((c, i) => got[i] !== c[scheme]) && Date.now() < deadline) {
    await page.waitForTimeout(100);
    got = await read();
  }
  checks.forEach((c, i) => assert.equal(got[i], c[scheme], `${c.what} (${scheme})`));
}

// The desktop's appearance as the browser reports it, and the page drawn in it.
export async function setScheme(page, scheme) {
  await page.emulateMedia({ colorScheme: scheme });
  await page.waitForFunction((d) => document.getElementById('screen').classList.contains('dark') === d,
    scheme === 'dark', wait);
}

// The page has drawn what the process shows after a turn: the same snapshot twice running (cells laid out
// again come in the answers after the turn's own).
export async function drawingSettled(page) {
  await page.waitForFunction(() => {
    const still = window.__darkDrawn === document.body.dataset.version;
    window.__darkDrawn = document.body.dataset.version;
    return still;
  }, null, { ...wait, polling: 300 });
}

// The screen shown, dark; then light while it shows, and dark again; then, where it turns (every screen
// on a tablet, those that say so on a phone), turned and back, still dark. Shots of each look.
// `darkAgain` runs as soon as the page draws dark again, before the screen's own colours are waited for:
// what a person sees in the moment after the change.
async function bothWays(page, device, name, checks, { turns = device.pad, darkAgain } = {}) {
  const p = `dark-${device.name}-${name}`;
  await expectColours(page, checks, 'dark');
  await shot(page, `${p}-dark.png`);
  await setScheme(page, 'light');
  await expectColours(page, checks, 'light');
  await shot(page, `${p}-light.png`);
  await setScheme(page, 'dark');
  if (darkAgain) await darkAgain(`${p}-dark-again.png`);
  await expectColours(page, checks, 'dark');
  if (!turns) return;
  assert.equal(await turn(page, 'landscapeLeft'), device.long, `${name}: turned`);
  await drawingSettled(page);
  await expectColours(page, checks, 'dark');
  await shot(page, `${p}-dark-landscape.png`);
  assert.equal(await turn(page, 'portrait'), device.short, `${name}: upright again`);
}

// The brand bar (its colour pair) and the tab bar under a tab's screen.
const bars = [
  { sel: topBar, what: 'the navigation bar', dark: kBlack, light: kBrand },
  { sel: tabBar, what: 'the tab bar', dark: kDarkBar, light: kLightBar },
];
export const ground = (sel, what, dark, light, withText) => ({ sel, what, dark, light, withText });
export const text = (sel, what, dark, light, withText) => ({ sel, what, dark, light, withText, text: true });


const kDevices = {
  phone: { name: 'phone', pad: false, viewport: { width: 900, height: 900 }, short: 375, long: 667 },
  tablet: { name: 'tablet', pad: true, viewport: { width: 1300, height: 1200 }, short: 768, long: 1024 },
};

async function everyScreenDark(program, kind) {
  const device = kDevices[kind];
  const build = path.dirname(program);
  const feed = await startFeedServer(path.join(build, 'feedserver'));
  const home = seededHome(build, feed.base);
  const app = await startProgram(program,
    ['--display-port', '0', '--home', home, '--device', kind, '--config-base', feed.base],
    { INKSHELF_NETWORK: 'wifi', INKSHELF_CLOUD_DIR: path.join(home, 'cloud') });
  const page = await openBrowser(device.viewport);
  const p = `dark-${kind}`;

  try {
    await step(page, `${p}: the shelf, dark from the page's first report`, async () => {
      await page.emulateMedia({ colorScheme: 'dark' });
      await page.goto(app.link);
      await answerNoticeAndShelfGuide(page);
      await labelText(page, kComic).waitFor(wait);
      assert.ok(await page.evaluate(() => document.getElementById('screen').classList.contains('dark')));
      await bothWays(page, device, '01-shelf', [
        ...bars,
        ground('.v[data-type="TouchableUICollectionView"]', 'the shelf', kBlack, kPink),
        text('.v[data-type="ComicItemView"] .v[data-kind="label"]', 'a comic name', kWhite, 'rgb(100, 100, 100)',
          kComic),
      ]);
    });

    await step(page, `${p}: Home's tag strip and grid`, async () => {
      await tap(page, buttonTitled(page, 'Home'));
      await tapAwayGuide(page, kHomeGuide);
      const covers = '.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"]';
      await page.locator(`${covers} img`).first().waitFor(wait);
      // Back to dark, the grid recolours its tiles' names at once, on the cards they were made on in light;
      // the strip rebuilds its pages half a second later.
      const namesWhite = () => page.waitForFunction((sel) => [...document.querySelectorAll(`${sel} .v[data-kind="label"]`)]
        .some((l) => l.offsetParent !== null && getComputedStyle(l).color === 'rgb(255, 255, 255)'), covers, wait);
      await bothWays(page, device, '02-home', [
        ...bars,
        ground('.v[data-aid="pageMenu"]', 'the tag strip', kSecondary, kWhite),
        ground(covers, 'the cover grid', kBlack, kPink),
      ], { darkAgain: async (name) => { await namesWhite(); await shot(page, name); } });
    });

    await step(page, `${p}: the source list`, async () => {
      await tap(page, glyphButton(page, 'ion-earth'));
      await tapAwayIntro(page);
      await labelText(page, 'InkHarbor').waitFor(wait);
      await bothWays(page, device, '03-sources', [
        ground('.v[data-aid="mangaSourceLabel"]', 'the source list', device.pad ? kElevated : kBlack, kPink),
      ]);
      await tap(page, buttonTitled(page, 'Close'));
      await labelText(page, 'InkHarbor').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: Topics`, async () => {
      await tap(page, buttonTitled(page, 'Topics'));
      // Home's covers stay drawn until the page draws the tab's own screen, and the topics come a moment
      // after it: its title first, then its covers.
      await labelText(page, '推荐专题').waitFor(wait);
      await page.locator('.v[data-type="ComicItemView"] img').first().waitFor(wait);
      await bothWays(page, device, '04-topics', [...bars]);
    });

    await step(page, `${p}: search and its advanced popover`, async () => {
      await tap(page, buttonTitled(page, 'Home'));
      await openSearch(page);
      await byId(page, 'keywordSphere').waitFor(wait);
      await bothWays(page, device, '05-search', [
        ground('.v[data-aid="keywordSphere"]', 'the keyword sphere', kBlack, kPink),
      ]);
      await tap(page, glyphButton(page, 'ion-funnel'));
      await byId(page, 'advancedConfirm').waitFor(wait);
      // Its dark colour stays a colour of the pair when the appearance turns light again.
      await bothWays(page, device, '06-advanced-search', [
        ground('.v[data-aid="advancedConfirm"]', 'the advanced search', kSecondaryElevated, 'rgb(242, 242, 247)'),
      ], { turns: false });
      await tap(page, byId(page, 'advancedConfirm'));
      await byId(page, 'advancedConfirm').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: a comic's detail page`, async () => {
      await openComicFromSearch(page);
      await tapThroughTour(page, `${p}-detail`);
      await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
      // Its dark colours are the platform's own, which follow the appearance back to light by themselves.
      await bothWays(page, device, '07-detail', [
        ground('.v[data-aid="detailName"]', 'the detail page', kBlack, kWhite),
        text('.v[data-aid="detailName"]', 'the comic name', kWhite, 'rgb(0, 0, 0)'),
      ]);
      // What is typed into the chapter search reads on its field.
      const input = byId(page, 'chapterSearch').locator('input');
      await input.fill('2');
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-aid^="chapter:"]')]
        .filter((e) => e.offsetParent !== null)
        .every((e) => e.dataset.aid.slice(8).includes('2')), null, wait);
      await shot(page, `${p}-07-detail-chapter-search-dark.png`);
      await page.locator('.v[data-aid="chapterSearch"] .cancel').click();
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-aid^="chapter:"]')]
        .filter((e) => e.offsetParent !== null).some((e) => !e.dataset.aid.slice(8).includes('2')), null, wait);
    });

    await step(page, `${p}: related comics`, async () => {
      await tap(page, byId(page, 'detailRelated'));
      await labelText(page, 'People also read').waitFor(wait);
      await page.locator('.v[data-type="SearchTableCell"]').first().waitFor(wait);
      await bothWays(page, device, '08-related', [
        ground('.v[data-aid="relatedList"]', 'the related list', device.pad ? kElevated : kBlack, kPink),
      ], { turns: false });
      await closeRelated(page, device.pad);
    });

    await step(page, `${p}: the comic's bookmarks`, async () => {
      await tap(page, byId(page, 'detailBookmarks'));
      await labelText(page, 'Page 5').waitFor(wait);
      await bothWays(page, device, '09-bookmarks', [
        ground('.v[data-aid="bookmarkTable"]', 'the bookmark list', device.pad ? kElevated : kBlack, kWhite),
      ]);
      await tap(page, buttonTitled(page, 'Close'));
      await labelText(page, 'Page 5').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: select mode and chapters marked read`, async () => {
      // Chapters neither downloaded nor read: unread chapters' ground is the dark secondary background.
      const plain = await page.evaluate((ground) => [...document.querySelectorAll('.v[data-aid^="chapter:"]')]
        .filter((e) => e.offsetParent !== null && getComputedStyle(e).backgroundColor === ground)
        .map((e) => e.dataset.aid), kSecondary);
      assert.ok(plain.length >= 3, `unread chapters: ${plain.join(', ')}`);
      const [first, second, unread] = plain.map((aid) => `.v[data-aid="${aid}"]`);
      await tap(page, byId(page, 'detailSelectMode'));
      await byId(page, 'detailDownloadBar').waitFor(wait);
      await tap(page, page.locator(first).first());
      await tap(page, page.locator(second).first());
      const chosen = 'rgb(20, 111, 154)';
      await bothWays(page, device, '09a-select-mode', [
        text('.v[data-aid="detailSelectAll"]', '"Select all"', 'rgb(191, 191, 191)', 'rgb(60, 60, 60)', 'Select all'),
        ground(first, 'a chosen chapter', chosen, chosen),
        ground(unread, 'a chapter not chosen', kSecondary, 'rgb(255, 248, 246)'),
      ]);
      await tap(page, byId(page, 'detailMarkRead'));
      await tap(page, buttonTitled(page, 'Mark as read'));
      await buttonTitled(page, 'Mark as read').waitFor({ state: 'detached', ...wait });
      await tap(page, byId(page, 'detailCancelSelect'));
      await byId(page, 'detailToolBar').waitFor(wait);
      // Read chapters are dimmed, and told apart from unread ones by their fill and their title.
      await bothWays(page, device, '09b-read-chapters', [
        ground(first, 'a read chapter', 'rgb(77, 77, 77)', 'rgb(191, 191, 191)'),
        text(first, 'a read chapter\'s title', 'rgb(191, 191, 191)', 'rgb(60, 60, 60)'),
        ground(second, 'another read chapter', 'rgb(77, 77, 77)', 'rgb(191, 191, 191)'),
        ground(unread, 'an unread chapter', kSecondary, 'rgb(255, 248, 246)'),
        text(unread, 'an unread chapter\'s title', kWhite, 'rgb(60, 60, 60)'),
      ]);
    });

    await step(page, `${p}: the reader, its page and its bars`, async () => {
      await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
      await imageDrawn(page, 'readerPage');
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
      await bothWays(page, device, '10-reader', [
        ground('.v[data-aid="readerPage"]', 'the page', kBlack, kWhite),
      ], { turns: true });
      await showReaderBars(page);
      await bothWays(page, device, '11-reader-bars', [
        ground('.v[data-aid="readerPage"]', 'the page', kBlack, kWhite),
      ], { turns: false });
      await tap(page, byId(page, 'readerBack'));
      await byId(page, 'readerPage').waitFor({ state: 'detached', ...wait });
      await byId(page, 'detailBookmarks').waitFor(wait);
      await tap(page, backButton(page));
      await byId(page, 'detailBookmarks').waitFor({ state: 'detached', ...wait });
      await tap(page, glyphButton(page, 'ion-close-round'));
      await byId(page, 'searchBar').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: the Downloads tab and a comic's downloads`, async () => {
      await tap(page, buttonTitled(page, 'Downloads'));
      await tapAwayGuide(page, kDownloadsGuide);
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-kind="label"]')]
        .some((l) => /^1 chapters?, \d+ pages?$/.test(l.textContent.trim())), null, wait);
      await bothWays(page, device, '12-downloads', [
        ...bars,
        ground('.v[data-aid="downloadsTable"]', 'the downloads list', kBlack, kPink),
      ]);
      const comic = page.locator('.v[data-aid="downloadComicName"]').first();
      await tap(page, comic.or(page.locator('.v[data-type="TableViewCell"] .v[data-kind="label"]').first()).first());
      await byId(page, 'downloadChapterName').waitFor(wait);
      await bothWays(page, device, '13-downloads-comic', [
        text('.v[data-aid="downloadChapterName"]', 'a chapter name', kWhite, 'rgb(0, 0, 0)'),
      ]);
    });

    await step(page, `${p}: history`, async () => {
      await tap(page, buttonTitled(page, 'History'));
      await byId(page, 'hisCover').waitFor(wait);
      // The first visit's hint, tapped away.
      const hint = page.locator('.v[data-type="HintOverlay"]').first();
      await hint.waitFor(wait);
      await tap(page, hint);
      await hint.waitFor({ state: 'detached', ...wait });
      await bothWays(page, device, '14-history', [
        ...bars,
        ground('.v[data-type="TableView"]:has(.v[data-aid="hisCover"])', 'the history list', kBlack, kPink),
      ]);
    });

    await step(page, `${p}: More, settings and About`, async () => {
      await tap(page, buttonTitled(page, 'More'));
      await labelText(page, 'Backup and restore').waitFor(wait);
      const list = '.v[data-type="TableView"]';
      await bothWays(page, device, '15-more', [
        ground(list, 'the More list', kBlack, kPink, 'Backup and restore'),
      ]);
      await tap(page, labelText(page, 'Settings'));
      await labelText(page, 'Double tap to zoom').waitFor(wait);
      await bothWays(page, device, '16-settings', [
        ground(list, 'the settings', kBlack, kPink, 'Double tap to zoom'),
      ]);
      await tap(page, buttonTitled(page, 'More'));
      await tap(page, labelText(page, 'About'));
      await labelText(page, 'Version 1.0.0').waitFor(wait);
      await bothWays(page, device, '17-about', [
        ground('.v[data-kind="label"]', 'About', kBlack, kPink, 'Version 1.0.0'),
      ]);
    });

    await step(page, `${p}: storage and backup`, async () => {
      await tap(page, buttonTitled(page, 'More'));
      await tap(page, labelText(page, 'Storage'));
      await tapAwayGuide(page, kStorageGuide);
      await labelText(page, 'Files in the cloud').waitFor(wait);
      await bothWays(page, device, '18-storage', [
        ground('.v[data-type="TableView"]', 'the storage list', device.pad ? kElevated : kBlack, kPink,
          'Files in the cloud'),
      ]);
      if (device.pad) await tap(page, buttonTitled(page, 'Close'));
      else await tap(page, backButton(page));
      await labelText(page, 'Files in the cloud').waitFor({ state: 'detached', ...wait });
      await tap(page, buttonTitled(page, 'More'));
      await tap(page, labelText(page, 'Backup and restore'));
      await buttonTitled(page, 'Back up now').waitFor(wait);
      await bothWays(page, device, '19-backup', [
        ground('.v[data-aid="autoUploadCheckbox"]', 'the backup screen', device.pad ? kElevated : kBlack,
          'rgb(255, 238, 240)'),
      ]);
    });
    await step(page, `${p}: the process ends cleanly`, async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
  } finally {
    feed.stop();
  }
}

export function darkSuites(program) {
  return [
    async function darkPhone() { await everyScreenDark(program, 'phone'); },
    async function darkTablet() { await everyScreenDark(program, 'tablet'); },
  ];
}
