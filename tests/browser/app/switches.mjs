// The desktop's appearance switched while a screen shows: every screen and popover, reached with and
// without the reader before it, draws after the switch the colours it draws when opened in that
// appearance. Each screen is first opened in each appearance (closed and opened again), which gives what
// it draws then; shown in the one, it is switched to the other and back, and each time what it draws is
// compared with that. The screens a chapter was read from (the search the reader was reached through,
// its detail page, Home behind them) are compared after the reader with what they drew before it, both
// with the chapter read in the light and in the dark. On a phone, a phone with a sensor housing and a
// tablet.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  buttonTitled, byId, labelText, longPress, openBrowser, scaled, shot, shotFolder, startFeedServer, startProgram, step,
  tap, tempDir, wait,
} from '../harness.mjs';
import { tapThroughTour } from './detail.mjs';
import {
  answerNotice, answerNoticeAndShelfGuide, backButton, kHomeGuide, tapAwayGuide,
} from './helpers-library.mjs';
import {
  glyphButton, imageDrawn, kComic, kDownloadsGuide, openSearch, seededHome,
} from './orientations.mjs';
import { drawingSettled, setScheme } from './dark.mjs';
import { judge } from './switch-known.mjs';

const phoneView = { width: 960, height: 1000 };
const kDevices = [
  { name: 'phone-4.7', view: phoneView },
  { name: 'phone-5.8', view: phoneView },
  { name: 'tablet-9.7', view: { width: 1440, height: 1480 }, pad: true },
];

const other = (scheme) => (scheme === 'dark' ? 'light' : 'dark');

// Views that show for a moment and go by themselves, named by what the page says they are: a toast, a
// progress overlay, the detail page's swipe hint, a status bar message and a notification banner. A
// screen is read only while none shows, so that what it draws as opened and after a switch are both the
// settled screen's (a toast of a download ending, shown as a screen is read, is not the screen's own).
const kPassing = [
  ['a toast', '.v[data-type="Toast"]'],
  ['a progress overlay', '.v[data-kind="hud"]'],
  ["the detail page's swipe hint", '.v[data-aid="detailGestureHint"]'],
  ['a status bar message', '#status-message'],
  ['a notification banner', '#notification-banners > *'],
];

// What the screen draws, as the set of its colours: each view shown (by its type and the part of its
// identifier before any ":") with its ground, and each text with its colour. The keyword sphere's words
// (shuffled each time) and pictures are left out. False while a passing view shows: they are looked for
// in the moment the colours are read.
function readColours(passingViews) {
  const screen = document.getElementById('screen');
  const out = new Set();
  const clear = (c) => c === 'rgba(0, 0, 0, 0)' || c === 'transparent';
  // Drawn on the screen: a box of some size inside it, not hidden.
  const area = screen.getBoundingClientRect();
  const shown = (e) => {
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && r.right > area.left && r.left < area.right && r.bottom > area.top
      && r.top < area.bottom && getComputedStyle(e).visibility !== 'hidden';
  };
  if (passingViews.some(([, sel]) => [...screen.querySelectorAll(sel)].some(shown))) return false;
  const nameOf = (v) => (v ? `${v.dataset.type || 'View'}${v.dataset.aid ? `#${v.dataset.aid.split(':')[0]}` : ''}`
    : '');
  const skipped = (e) => e.closest('[data-aid="keyword"]');
  for (const v of screen.querySelectorAll('.v')) {
    if (!shown(v) || skipped(v)) continue;
    const ground = getComputedStyle(v).backgroundColor;
    if (!clear(ground)) out.add(`${nameOf(v)} ground ${ground}`);
    for (const c of v.children) {
      if (c.matches('.c') && !clear(getComputedStyle(c).backgroundColor)) {
        out.add(`${nameOf(v)} fill ${getComputedStyle(c).backgroundColor}`);
      }
    }
  }
  for (const e of screen.querySelectorAll('*')) {
    if (![...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim())) continue;
    if (!shown(e) || skipped(e)) continue;
    const v = e.closest('.v');
    out.add(`${v ? nameOf(v) : e.closest('[id]')?.id || 'screen'} text ${getComputedStyle(e).color}`);
  }
  return [...out].sort();
}

// The passing views shown now, by name.
const passingShown = (page) => page.evaluate((views) => views.filter(([, sel]) => [...document.querySelectorAll(sel)]
  .some((v) => v.getBoundingClientRect().width > 0)).map(([name]) => name), kPassing).catch(() => []);

// What the screen draws at the first moment no passing view shows (at once when none does); a read that
// waited says for what.
async function quietColours(page, what) {
  const now = await page.evaluate(readColours, kPassing);
  if (now) return now;
  const shown = await passingShown(page);
  const read = await page.waitForFunction(readColours, kPassing, wait).catch(async (e) => {
    const still = await passingShown(page);
    throw new Error(`${what}: the screen never showed without ${still.join(', ') || 'its passing views'} `
      + `within ${wait.timeout / 1000} s (${e.message.split('\n')[0]})`);
  });
  console.log(`# ${what}: read once ${shown.join(', ') || 'a passing view'} had gone`);
  return read.jsonValue();
}

// What the screen draws once the page has drawn the process's answers to what came before, with no
// passing view shown.
async function settledColours(page, what) {
  await drawingSettled(page);
  return quietColours(page, what);
}

// Waits until the screen draws `expected` (some screens recolour a moment after the change), then says
// what differs, the known differences logged. Only differences not known for the screen are waited out:
// a known one is the screen's design and stays.
async function expectColours(page, label, screen, to, expected) {
  const deadline = Date.now() + scaled(10000);
  let drawn = await settledColours(page, label);
  let judged = judge(screen, to, drawn, expected);
  while (judged.faults.length && Date.now() < deadline) {
    await page.waitForTimeout(100);
    drawn = await quietColours(page, label);
    judged = judge(screen, to, drawn, expected);
  }
  if (judged.known.length) {
    const text = `${label}: known (${judged.why.join('; ')})\n  ${judged.known.join('\n  ')}`;
    console.log(`# ${text}`);
    fs.appendFileSync(path.join(shotFolder(), 'sanity-known.txt'), text + '\n');
  }
  assert.deepEqual(judged.faults, [], `${label}: what the screen draws after the switch differs from what it `
    + `draws when opened in the ${to} appearance:\n  ${judged.faults.join('\n  ')}`);
}

export function appearanceSwitchSuites(program) {
  const build = path.dirname(program);

  async function switchWhileShown(device) {
    const feed = await startFeedServer(path.join(build, 'feedserver'));
    const home = seededHome(build, feed.base);
    const app = await startProgram(program,
      ['--display-port', '0', '--home', home, '--device', device.name, '--config-base', feed.base],
      { INKSHELF_NETWORK: 'wifi', INKSHELF_CLOUD_DIR: path.join(home, 'cloud') });
    const page = await openBrowser(device.view);
    const p = `switch-${device.name}`;
    // What each screen draws when opened in each appearance.
    const opened = new Map();

    // The screen `name` is shown in `scheme`: it is closed and opened in each appearance, then switched
    // while shown to the other and back.
    async function look(name, scheme, { close, open }, after = '') {
      const drawn = {};
      for (const s of [other(scheme), scheme]) {
        await close();
        await setScheme(page, s);
        await open();
        drawn[s] = await settledColours(page, `${p}: ${name}${after}, opened ${s}`);
      }
      opened.set(name, drawn);
      await switched(name, scheme, after);
    }

    // Shown in `scheme`, switched to the other appearance and back, each compared with the screen opened in
    // that appearance.
    async function switched(name, scheme, after) {
      const drawn = opened.get(name);
      assert.ok(drawn, `${name} was looked at before`);
      const label = `${p}: ${name}${after}`;
      const file = `${p}-${name}${after.replace(/\W+/g, '-')}`;
      await setScheme(page, other(scheme));
      await expectColours(page, `${label}, switched ${other(scheme)}`, name, other(scheme), drawn[other(scheme)]);
      await shot(page, `${file}-to-${other(scheme)}.png`);
      await setScheme(page, scheme);
      await expectColours(page, `${label}, switched ${scheme} again`, name, scheme, drawn[scheme]);
      await shot(page, `${file}-to-${scheme}.png`);
    }

    const tab = (title, shows) => async () => {
      await tap(page, buttonTitled(page, title));
      await shows();
    };
    const searchField = () => page.locator('.v[data-aid="searchBar"] input').first();
    const result = () => page.locator('.v[data-aid$="HalfCell"]')
      .filter({ has: page.locator('.v[data-kind="label"]', { hasText: /^mangachan$/ }) })
      .filter({ has: page.locator('.v[data-kind="label"]', { hasText: new RegExp(`^${kComic}$`) }) })
      .first();
    const closeSearch = async () => {
      if (!(await byId(page, 'searchBar').isVisible())) return;
      await tap(page, glyphButton(page, 'ion-close-round'));
      await byId(page, 'searchBar').waitFor({ state: 'detached', ...wait });
    };
    const showResults = async () => {
      for (let i = 0; i < 40 && !(await result().isVisible()); i++) {
        await searchField().fill(kComic);
        await searchField().press('Enter');
        await result().waitFor({ timeout: scaled(3000) }).catch(() => {});
      }
      await result().waitFor(wait);
      // The suggestion list is not part of the results.
      await byId(page, 'suggestionPopover').waitFor({ state: 'hidden', timeout: scaled(3000) }).catch(() => {});
    };
    const openDetail = async () => {
      for (let i = 0; i < 5 && !(await byId(page, 'detailContinue').isVisible()); i++) {
        if (await result().isVisible()) await tap(page, result());
        await byId(page, 'detailContinue').waitFor({ timeout: scaled(3000) }).catch(() => {});
      }
      await page.locator('.v[data-aid^="chapter:"]').first().waitFor(wait);
      await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
    };
    const leaveDetail = async () => {
      if (!(await byId(page, 'detailContinue').isVisible())) return;
      await tap(page, backButton(page));
      await byId(page, 'detailContinue').waitFor({ state: 'detached', ...wait });
    };
    const openAdvanced = async () => {
      await tap(page, glyphButton(page, 'ion-funnel'));
      await byId(page, 'advancedConfirm').waitFor(wait);
    };
    // A tap beside the popover (at the screen's left edge, half way down) takes it away without a search.
    const closeAdvanced = async () => {
      if (!(await byId(page, 'advancedConfirm').isVisible())) return;
      const screen = await page.locator('#screen').boundingBox();
      await page.mouse.click(screen.x + 3, screen.y + screen.height / 2);
      await byId(page, 'advancedConfirm').waitFor({ state: 'detached', ...wait });
    };
    const openRelated = async () => {
      await tap(page, byId(page, 'detailRelated'));
      await labelText(page, 'People also read').waitFor(wait);
      await page.locator('.v[data-type="SearchTableCell"]').first().waitFor(wait);
    };
    // Related comics closed, back on the detail page: on a tablet a popover a tap beside takes away.
    const closeRelatedIfShown = async () => {
      if (!(await labelText(page, 'People also read').isVisible())) return;
      if (device.pad) {
        const screen = await page.locator('#screen').boundingBox();
        await page.mouse.click(screen.x + 20, screen.y + screen.height - 80);
      } else {
        await tap(page, backButton(page));
      }
      await labelText(page, 'People also read').waitFor({ state: 'detached', ...wait });
      await byId(page, 'detailContinue').waitFor(wait);
    };
    // The bookmarks item: on the phones with a sensor housing a button of the toolbar's own, known by its
    // glyph.
    const openBookmarks = async () => {
      await tap(page, byId(page, 'detailBookmarks').or(glyphButton(page, 'ion-ios-bookmarks-outline')).first());
      await labelText(page, 'Page 5').waitFor(wait);
    };
    const closeBookmarks = async () => {
      if (!(await labelText(page, 'Page 5').isVisible())) return;
      await tap(page, buttonTitled(page, 'Close'));
      await labelText(page, 'Page 5').waitFor({ state: 'detached', ...wait });
    };
    // A chapter read and left: the reader shown, then back on the detail page.
    const readChapter = async () => {
      await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
      await imageDrawn(page, 'readerPage');
      // The reader hides its bars on its own a moment after opening, and its corner button moves up with
      // them: tapped before that, the tap could land where the button no longer is (on the page, turning it).
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
      await tap(page, byId(page, 'readerBack'));
      await byId(page, 'readerPage').waitFor({ state: 'detached', ...wait });
      await byId(page, 'detailContinue').waitFor(wait);
    };
    // Home's tag strip takes the appearance half a second after a change, shown or not: opened sooner, it
    // is waited for.
    const homeShown = async () => {
      await page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"]').first().waitFor(wait);
      await page.waitForFunction(() => {
        const strip = document.querySelector('.v[data-aid="pageMenu"]');
        const dark = document.getElementById('screen').classList.contains('dark');
        return strip && getComputedStyle(strip).backgroundColor === (dark ? 'rgb(28, 28, 30)' : 'rgb(255, 255, 255)');
      }, null, wait);
    };

    try {
      await step(page, `${p}: the shelf`, async () => {
        await page.emulateMedia({ colorScheme: 'light' });
        await page.goto(app.link);
        await answerNoticeAndShelfGuide(page);
        await labelText(page, kComic).waitFor(wait);
        await look('shelf', 'light', {
          close: tab('Topics', () => labelText(page, '推荐专题').waitFor(wait)),
          open: tab('Favourites', () => labelText(page, kComic).waitFor(wait)),
        });
      });

      await step(page, `${p}: Home`, async () => {
        await tap(page, buttonTitled(page, 'Home'));
        await tapAwayGuide(page, kHomeGuide);
        await look('home', 'light', {
          close: tab('Favourites', () => labelText(page, kComic).waitFor(wait)),
          open: tab('Home', homeShown),
        });
      });

      await step(page, `${p}: search, its advanced popover and its results`, async () => {
        await look('search', 'light', {
          close: closeSearch,
          open: async () => { await openSearch(page); await byId(page, 'keywordSphere').waitFor(wait); },
        });
        await look('advanced', 'light', { close: closeAdvanced, open: openAdvanced });
        await closeAdvanced();
        await look('results', 'light', {
          close: closeSearch,
          open: async () => { await openSearch(page); await showResults(); },
        });
      });

      await step(page, `${p}: a comic's detail page, its related comics and bookmarks`, async () => {
        await tap(page, result());
        await tapThroughTour(page, `${p}-detail`);
        await look('detail', 'light', { close: leaveDetail, open: openDetail });
        await look('related', 'light', { close: closeRelatedIfShown, open: openRelated });
        await closeRelatedIfShown();
        await look('bookmarks', 'light', { close: closeBookmarks, open: openBookmarks });
        await closeBookmarks();
      });

      for (const scheme of ['light', 'dark']) {
        await step(page, `${p}: after a chapter read in the ${scheme} appearance`, async () => {
          await setScheme(page, scheme);
          await readChapter();
          const after = `, after a chapter read ${scheme}`;
          // Back on the results first, as a person goes: nothing has been switched since the reader.
          await leaveDetail();
          await switched('results', scheme, after);
          // The chapter now read is drawn as such: the detail page and related comics (a popover over it on a
          // tablet) are looked at again, in the container the reader left, and the advanced popover over the
          // results.
          await openDetail();
          await look('detail', scheme, { close: leaveDetail, open: openDetail }, after);
          await look('related', scheme, { close: closeRelatedIfShown, open: openRelated }, after);
          await closeRelatedIfShown();
          await leaveDetail();
          await look('advanced', scheme, { close: closeAdvanced, open: openAdvanced }, after);
          await closeAdvanced();
          await closeSearch();
          await switched('home', scheme, after);
          // Back through the same doors for the next round.
          await openSearch(page);
          await showResults();
          await openDetail();
        });
      }

      await step(page, `${p}: the library tabs`, async () => {
        await leaveDetail();
        await closeSearch();
        await setScheme(page, 'light');
        const downloadsShown = async () => page.waitForFunction(() => [...document.querySelectorAll('.v[data-kind="label"]')]
          .some((l) => /^1 chapters?, \d+ pages?$/.test(l.textContent.trim())), null, wait);
        await tap(page, buttonTitled(page, 'Downloads'));
        await tapAwayGuide(page, kDownloadsGuide);
        await look('downloads', 'light', {
          close: tab('Home', homeShown), open: tab('Downloads', downloadsShown),
        });
        const historyShown = async () => {
          await byId(page, 'hisCover').waitFor(wait);
          const hint = page.locator('.v[data-type="HintOverlay"]').first();
          if (await hint.isVisible()) {
            await tap(page, hint);
            await hint.waitFor({ state: 'detached', ...wait });
          }
        };
        await look('history', 'light', { close: tab('Home', homeShown), open: tab('History', historyShown) });
        const moreShown = () => labelText(page, 'Backup and restore').waitFor(wait);
        await look('more', 'light', { close: tab('Home', homeShown), open: tab('More', moreShown) });
        await look('settings', 'light', {
          close: tab('More', moreShown),
          open: async () => {
            await tap(page, labelText(page, 'Settings'));
            await labelText(page, 'Double tap to zoom').waitFor(wait);
          },
        });
        assert.equal(await app.stop(), 0, app.output());
      });
    } finally {
      feed.stop();
      await page.context().close();
    }
  }

  // A screen read while a passing view shows: what is read is the settled screen's, the same as read once
  // the view has gone, and a comparison made while another shows passes. A toast (About's long press,
  // which the configuration turns on) and a status bar message (a backup without a cloud folder).
  async function switchReadsSettledScreens() {
    const feed = await startFeedServer(path.join(build, 'feedserver'), ['--config', 'abs1=YES']);
    const app = await startProgram(program, ['--display-port', '0', '--home', tempDir('inkshelf-browser-home-'),
      '--device', 'phone', '--config-base', feed.base], { INKSHELF_CLOUD_DIR: '' });
    const page = await openBrowser(phoneView);
    const more = async () => {
      await tap(page, buttonTitled(page, 'More'));
      await labelText(page, 'Backup and restore').waitFor(wait);
    };
    const cases = [
      {
        what: 'a toast',
        open: async () => {
          await tap(page, labelText(page, 'About'));
          await labelText(page, 'Version 1.0.0').waitFor(wait);
        },
        provoke: () => longPress(page, labelText(page, 'Version 1.0.0')),
        view: '.v[data-type="Toast"]',
      },
      {
        what: 'a status bar message',
        open: async () => {
          await tap(page, labelText(page, 'Backup and restore'));
          await buttonTitled(page, 'Back up now').waitFor(wait);
        },
        provoke: async () => {
          await tap(page, buttonTitled(page, 'Back up now'));
          await tap(page, buttonTitled(page, 'Confirm'));
        },
        view: '#status-message',
      },
    ];
    // Whether a view the selector picks is drawn.
    const showing = (sel, shows) => page.waitForFunction(([s, want]) => [...document.querySelectorAll(s)]
      .some((e) => e.getBoundingClientRect().width > 0) === want, [sel, shows], wait);
    try {
      await step(page, 'switch reads: More, light', async () => {
        await page.emulateMedia({ colorScheme: 'light' });
        await page.goto(app.link);
        await answerNotice(page);
        await more();
      });
      for (const c of cases) {
        await step(page, `switch reads: a screen read while ${c.what} shows is read without it`, async () => {
          await more();
          await c.open();
          await c.provoke();
          await showing(c.view, true);
          const reference = await settledColours(page, c.what);
          await showing(c.view, false);
          const gone = await settledColours(page, `${c.what}, gone`);
          assert.deepEqual(reference, gone, `read while ${c.what} showed, against the screen once it had gone: only `
            + `then ${reference.filter((l) => !gone.includes(l)).join(', ') || 'nothing'}; only once gone `
            + `${gone.filter((l) => !reference.includes(l)).join(', ') || 'nothing'}`);
          await c.provoke();
          await showing(c.view, true);
          await expectColours(page, `compared while ${c.what} showed`, c.what, 'light', reference);
        });
      }
      await step(page, 'switch reads: the process ends cleanly', async () => {
        assert.equal(await app.stop(), 0, app.output());
      });
    } finally {
      feed.stop();
      await page.context().close();
    }
  }

  // One suite a device, each named after it (switchPhone47, ...), and the check of their reads.
  return [...kDevices.map((device) => {
    const name = `switch${device.name.replace(/^./, (c) => c.toUpperCase()).replace(/[-.]/g, '')}`;
    const suite = async () => switchWhileShown(device);
    Object.defineProperty(suite, 'name', { value: name });
    return suite;
  }), switchReadsSettledScreens];
}
