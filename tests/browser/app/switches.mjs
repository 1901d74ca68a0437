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
  buttonTitled, byId, labelText, openBrowser, scaled, shot, shotFolder, startFeedServer, startProgram, step, tap,
  wait,
} from '../harness.mjs';
import { tapThroughTour } from './detail.mjs';
import {
  answerNoticeAndShelfGuide, backButton, kHomeGuide, tapAwayGuide,
} from './helpers-library.mjs';
import {
  glyphButton, imageDrawn, kComic, kDownloadsGuide, openSearch, seededHome,
} from './orientations.mjs';
import { drawingSettled, setScheme } from './dark.mjs';

const phoneView = { width: 960, height: 1000 };
const kDevices = [
  { name: 'phone-4.7', view: phoneView },
  { name: 'phone-5.8', view: phoneView },
  { name: 'tablet-9.7', view: { width: 1440, height: 1480 }, pad: true },
];

// Differences a screen is meant to show after a switch, each logged with its reason in sanity-known.txt
// instead of failing its step: `screen` and `to` pick the comparison, `match` the line.
const kKnown = [
  ...['search', 'results'].map((screen) => ({
    screen, to: 'light', match: /^drawn (after the switch|when opened) only: View ground rgb\(255, (238, 240|248, 250)\)$/,
    why: 'back in the light the search screen\'s own ground (around its start view) is the pink its appearance '
      + 'change gives, RGB 255, 238, 240, a shade deeper than the 255, 248, 250 it opens with; both its design\'s',
  })),
  {
    screen: 'detail', to: 'light',
    match: /^drawn (after the switch|when opened) only: (Label text|MarqueeLabel#detailName text|Toolbar#detailToolBar\w* fill|View ground) rgba?\((60, 60, 67, 0.6|0, 0, 0|255, 255, 255|100, 100, 100|62, 68, 75|255, 248, 250)\)$/,
    why: 'back in the light the detail page keeps the system colours its dark look set, which adapt by '
      + 'themselves (white ground and toolbar, black name, the secondary label colour for the author) instead '
      + 'of the pink ground and grey lines it opens with, as its design says',
  },
  {
    screen: 'advanced', to: 'light',
    match: /^drawn (after the switch only: .* ground rgb\(242, 242, 247\)|when opened only: .* ground rgb\(255, 255, 255\)|when opened only: Label text rgb\(85, 85, 85\))$/,
    why: 'the advanced search keeps the dark look\'s grounds, a colour pair, when the appearance turns light '
      + 'again (its genre names and controls on the light grey of the pair), as its design says',
  },
];

const other = (scheme) => (scheme === 'dark' ? 'light' : 'dark');

// What the screen draws, as the set of its colours: each view shown (by its type and the part of its
// identifier before any ":") with its ground, and each text with its colour. The keyword sphere's words
// (shuffled each time) and pictures are left out.
function colours(page) {
  return page.evaluate(() => {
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
  });
}

function differences(drawn, expected) {
  const want = new Set(expected);
  const have = new Set(drawn);
  return [
    ...drawn.filter((l) => !want.has(l)).map((l) => `drawn after the switch only: ${l}`),
    ...expected.filter((l) => !have.has(l)).map((l) => `drawn when opened only: ${l}`),
  ];
}

// What the screen draws once the page has drawn the process's answers to what came before.
async function settledColours(page) {
  await drawingSettled(page);
  return colours(page);
}

// Waits until the screen draws `expected` (some screens recolour a moment after the change), then says
// what differs, the known differences logged. Only differences not known for the screen are waited out:
// a known one is the screen's design and stays.
async function expectColours(page, label, screen, to, expected) {
  const isKnown = (l) => kKnown.some((k) => k.screen === screen && k.to === to && k.match.test(l));
  const faultsIn = (drawn) => differences(drawn, expected).filter((l) => !isKnown(l));
  const deadline = Date.now() + scaled(10000);
  let drawn = await settledColours(page);
  while (faultsIn(drawn).length && Date.now() < deadline) {
    await page.waitForTimeout(100);
    drawn = await colours(page);
  }
  const known = differences(drawn, expected).filter(isKnown);
  if (known.length) {
    const why = kKnown.filter((k) => k.screen === screen && k.to === to).map((k) => k.why).join('; ');
    const text = `${label}: known (${why})\n  ${known.join('\n  ')}`;
    console.log(`# ${text}`);
    fs.appendFileSync(path.join(shotFolder(), 'sanity-known.txt'), text + '\n');
  }
  const faults = faultsIn(drawn);
  assert.deepEqual(faults, [], `${label}: what the screen draws after the switch differs from what it draws `
    + `when opened in the ${to} appearance:\n  ${faults.join('\n  ')}`);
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
        drawn[s] = await settledColours(page);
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

  // One suite a device, each named after it (switchPhone47, ...).
  return kDevices.map((device) => {
    const name = `switch${device.name.replace(/^./, (c) => c.toUpperCase()).replace(/[-.]/g, '')}`;
    const suite = async () => switchWhileShown(device);
    Object.defineProperty(suite, 'name', { value: name });
    return suite;
  });
}
