// Every device the layouts tell apart, chosen with --device: one process for each walks the main screens
// (the shelf, Home, search, a comic's detail page and its select mode, the reader with its bars,
// Downloads, More, settings and backup), each drawn upright and turned. The page draws the device's
// screen at its size with its safe area (the sensor housing and home indicator where it has them), and
// every screenshot passes the sanity checks: controls inside the screen and not covered, nothing under the
// sensor housing, no text on the home indicator, and texts that fit where they are drawn.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import zlib from 'node:zlib';
import {
  answered, buttonTitled, byId, labelText, openBrowser, screenSize, shot, shotFolder, startFeedServer, startProgram,
  step, tap, tempDir, wait,
} from '../harness.mjs';
import { drawingSettled, setScheme } from './dark.mjs';
import { openDetail, tapThroughTour } from './detail.mjs';
import { bannerSlidIn } from './readerads.mjs';
import {
  answerNoticeAndShelfGuide, backButton, kHomeGuide, showReaderBars, tapAwayGuide,
} from './helpers-library.mjs';
import {
  glyphButton, imageDrawn, kComic, kDownloadsGuide, openComicFromSearch, openSearch, seededHome,
} from './orientations.mjs';

// Each name --device takes with its screen upright in points and its safe area there (top, bottom).
const phoneView = { width: 960, height: 1000 };
const padView = { width: 1440, height: 1480 };
const kDevices = [
  { name: 'phone-3.5', size: [320, 480], safe: [0, 0], view: phoneView },
  { name: 'phone-4.0', size: [320, 568], safe: [0, 0], view: phoneView },
  { name: 'phone-4.7', size: [375, 667], safe: [0, 0], view: phoneView },
  { name: 'phone-5.5', size: [414, 736], safe: [0, 0], view: phoneView },
  { name: 'phone-5.8', size: [375, 812], safe: [44, 34], view: phoneView },
  { name: 'phone-6.5', size: [414, 896], safe: [44, 34], view: phoneView },
  { name: 'tablet-9.7', size: [768, 1024], safe: [0, 0], view: padView, pad: true },
  { name: 'tablet-10.5', size: [834, 1112], safe: [0, 0], view: padView, pad: true },
  { name: 'tablet-11', size: [834, 1194], safe: [24, 20], view: padView, pad: true },
  { name: 'tablet-12.9', size: [1024, 1366], safe: [0, 0], view: padView, pad: true },
];

// Faults found here that are listed, reported by the step and not failed, so each can be made a failure
// again by taking it off its list. Turned, the reader's chapter arrow keeps the place its layout gives it
// at the screen's edge (44 points square at x = width - 44, y = height - 44 - the 66-point toolbar), and on
// the phones with a sensor housing the housing (30 points deep, 210 long, centred on that edge) covers part
// of it, by the device:
const kArrowUnderHousing = {
  'phone-5.8': 'covers 30 x 27.5 of its 44 x 44 points and its middle, 8 points inside the housing and 5.5 '
    + 'above its end: a tap on the middle meets the housing',
  'phone-6.5': 'covers 30 x 8 of its 44 x 44 points; its middle lies 14 points below the housing, where a tap works',
};
const knownWithHousing = (device) => (kArrowUnderHousing[device.name] ? [
  { match: /^under the sensor housing: Button#reader(Next|Previous)Chapter /,
    why: `the reader's chapter arrow at the screen's edge, turned: the housing ${kArrowUnderHousing[device.name]}` },
] : []);

// Texts drawn where they can be read: a button's title drawn inside its button (one this machine's font
// draws a little wider than the application's own measure spills over, as the display lets it: only a
// title wider by both counts), and no text beyond the screen's edges. A title the display cut to its room
// (at its tail with an ellipsis, as the chapter grid asks) is drawn inside its button and fits. Labels the
// application cuts short with an ellipsis are listed in texts-cut.txt beside the screenshots, to be read
// over: whether a text may be cut is each layout's own rule. `drawnWhole` names a button whose cut title
// is drawn whole for this one check (and cut again before it returns), to show an uncut overflow is caught.
function textsFit(page, { drawnWhole = null } = {}) {
  return page.evaluate((whole) => {
    const screen = document.getElementById('screen');
    const uncut = whole && screen.querySelector(`.v[data-aid="${whole}"] > .c.button > .title.cut`);
    const cutAs = uncut && { className: uncut.className, maxWidth: uncut.style.maxWidth };
    if (uncut) {
      uncut.classList.remove('cut', 'ellipsis');
      uncut.style.maxWidth = '';
    }
    const sr = screen.getBoundingClientRect();
    const scale = sr.width / (parseFloat(screen.style.width) || sr.width);
    const problems = [];
    const cut = [];
    const shown = (el) => {
      for (let e = el; e && e !== screen; e = e.parentElement) {
        const cs = getComputedStyle(e);
        if (cs.display === 'none' || cs.visibility === 'hidden' || Number(cs.opacity) < 0.02) return false;
      }
      const r = el.getBoundingClientRect();
      return r.width >= 1 && r.height >= 1;
    };
    // Inside every view around it that clips: a row scrolled partly out of its list is not a text cut.
    const clippedAway = (el) => {
      const r = el.getBoundingClientRect();
      for (let e = el.parentElement; e && e !== screen; e = e.parentElement) {
        if (getComputedStyle(e).overflow !== 'hidden' || e.classList.contains('c')) continue;
        const c = e.getBoundingClientRect();
        if (r.left < c.left - 1 || r.right > c.right + 1 || r.top < c.top - 1 || r.bottom > c.bottom + 1) return true;
      }
      return false;
    };
    const describe = (el) => {
      const v = el.closest('.v');
      const text = (el.textContent || '').trim().slice(0, 40);
      return `${v.dataset.type || 'View'}${v.dataset.aid ? `#${v.dataset.aid}` : ''} "${text}"`;
    };
    const pt = (v) => Math.round(v / scale);
    // The application's measure: a narrow glyph half the font size (0.55 in bold), a wide one a full size.
    const measured = (el) => {
      const cs = getComputedStyle(el);
      const size = parseFloat(cs.fontSize);
      const narrow = Number(cs.fontWeight) >= 600 ? 0.55 : 0.5;
      let w = 0;
      for (const ch of el.textContent) w += ch.codePointAt(0) >= 0x2e80 ? size : size * narrow;
      return w;
    };
    for (const title of screen.querySelectorAll('.v[data-kind="button"] > .c.button > .title')) {
      const button = title.closest('.v');
      if (!title.textContent.trim() || !shown(title) || clippedAway(button)) continue;
      const b = button.getBoundingClientRect();
      const t = title.getBoundingClientRect();
      const width = b.width / scale;
      const drawnPast = t.left < b.left - 1 || t.right > b.right + 1;
      if (drawnPast && measured(title) > width + 0.5) {
        problems.push(`text wider than its button: ${describe(title)} ${pt(t.width)} points in ${Math.round(width)}`);
      }
    }
    for (const span of screen.querySelectorAll('.v[data-kind="label"] > .c.label.one-line:not(.marquee) > span')) {
      if (!span.textContent.trim() || !shown(span) || clippedAway(span.closest('.v'))) continue;
      if (span.scrollWidth > span.clientWidth + 1) cut.push(`${describe(span)} ${pt(span.scrollWidth)} points in ${pt(span.clientWidth)}`);
    }
    for (const el of screen.querySelectorAll('.label > span, .button > .title')) {
      if (!el.textContent.trim() || !shown(el) || clippedAway(el.closest('.v'))) continue;
      const r = el.getBoundingClientRect();
      if (r.left < sr.left - 1 || r.right > sr.right + 1) problems.push(`text beyond the screen: ${describe(el)}`);
    }
    if (uncut) {
      uncut.className = cutAs.className;
      uncut.style.maxWidth = cutAs.maxWidth;
    } else {
      window.__textsCut = cut;
    }
    return [...new Set(problems)];
  }, drawnWhole);
}

// A chapter title the display cut at its tail passes the check, and the same title drawn whole fails it.
async function titleCutFits(page) {
  const aid = await page.evaluate(() => {
    const title = document.querySelector('.v[data-aid^="chapter:"] > .c.button > .title.cut.ellipsis');
    return title ? title.closest('.v').dataset.aid : null;
  });
  assert.ok(aid, 'a chapter title cut at its tail');
  const about = (problems) => problems.filter((p) => p.startsWith(`text wider than its button: Button#${aid} `));
  assert.deepEqual(about(await textsFit(page)), [], 'a title cut with an ellipsis fits its button');
  assert.equal(about(await textsFit(page, { drawnWhole: aid })).length, 1, 'the same title drawn whole overflows');
}

// The detail page upright as the device's layers, text views and buttons give it: the collapsed synopsis is
// the lines that fit below its 8-point top inset, the last ended with an ellipsis where the text runs on
// (the sample's synopses fit theirs; display.test.mjs shows the ellipsis of a text that runs on);
// on the devices with a safe area the toolbar's icons stand in the top 40 points of their 64-point buttons
// (their image insets take 24 at the bottom), elsewhere in the middle of the bar.
async function detailLooksDrawn(page, device) {
  const drawn = await page.evaluate(() => {
    const synopsis = document.querySelector('.v[data-aid="detailSynopsis"]');
    const text = synopsis && synopsis.querySelector(':scope > .c.cut-text > span');
    const bar = document.querySelector('.v[data-aid="detailToolBar"]');
    const icons = [...bar.querySelectorAll('.v[data-kind="button"]')].map((button) => {
      const icon = button.querySelector(':scope > .c > :not(.title):not(.background)');
      if (!icon) return null;
      const b = button.getBoundingClientRect(), r = icon.getBoundingClientRect();
      return { middle: (r.top + r.height / 2 - b.top) / b.height };
    }).filter(Boolean);
    return {
      clamp: text ? getComputedStyle(text).webkitLineClamp : null,
      overflow: text ? getComputedStyle(text).overflow : null,
      icons,
    };
  });
  assert.ok(drawn.clamp !== null, 'the synopsis drawn as text cut at its tail');
  assert.ok(Number(drawn.clamp) >= 2 && drawn.overflow === 'hidden', JSON.stringify(drawn));
  assert.equal(drawn.icons.length, 3, JSON.stringify(drawn.icons));
  const safeArea = device.safe[0] > 0;
  for (const icon of drawn.icons) {
    const expected = safeArea ? 20 / 64 : 0.5;
    assert.ok(Math.abs(icon.middle - expected) < 0.03, `icon middle at ${icon.middle} of its button, not ${expected}`);
  }
}

// The toolbar's list/grid button draws the look in use: a tap turns its grid icon into the list icon and
// a second tap back, on the toolbar's own item as on the safe area's button.
async function listOrGridIconFollowsTaps(page) {
  const bar = byId(page, 'detailToolBar');
  const icon = (glyph) => bar.locator(`.v[data-kind="button"]:has([title="${glyph}"])`);
  for (const [from, to] of [['ion-grid', 'fi-list-bullet'], ['fi-list-bullet', 'ion-grid']]) {
    await tap(page, icon(from));
    await icon(to).waitFor(wait);
    assert.equal(await icon(from).count(), 0, `${from} gone after the tap`);
  }
}

// The reader's status strip rounded (16 points) on one corner only: its bottom-left, or its top-left on
// the phones whose long side is 812 or 896 points, where it lies at the bottom.
async function statusStripCorners(page, device) {
  const radii = await page.$eval('.v[data-aid="readerStatus"]', (el) => {
    const cs = getComputedStyle(el);
    return [cs.borderTopLeftRadius, cs.borderTopRightRadius, cs.borderBottomRightRadius, cs.borderBottomLeftRadius];
  });
  const atBottom = !device.pad && (device.size[1] === 812 || device.size[1] === 896);
  assert.deepEqual(radii, atBottom ? ['16px', '0px', '0px', '0px'] : ['0px', '0px', '0px', '16px']);
}

// What a person reads or taps on the screen as drawn, in page pixels: each control and each text (and each
// glyph) that shows, the part of it inside the views that clip it, with whether it is a control, whether it
// lies in a list (rows pass under the home indicator as they scroll) and whether it lies on one of the
// screens the platform draws itself (alerts and action sheets, the crop screen, the mail composer, the
// ads); the sensor housing and the home indicator where the device draws them (faded or not), the screen's
// box and the radius of its rounded corners.
function drawnReadOrTapped(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const visible = (el) => {
      for (let e = el; e && e !== screen; e = e.parentElement) {
        const cs = getComputedStyle(e);
        if (cs.display === 'none' || cs.visibility === 'hidden' || Number(cs.opacity) < 0.02) return false;
      }
      return true;
    };
    const box = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
    const controls = '.v[data-kind="button"], .v[data-kind="switch"], .v[data-kind="slider"], '
      + '.v[data-kind="segmented"], .v[data-kind="textfield"], .v[data-kind="textview"], .v[data-kind="searchbar"], '
      + '.v[data-kind="checkbox"]';
    const platformSheets = '.v[data-aid="alertOverlay"], .v[data-aid="cropScreen"], .v[data-type="MailComposerView"], '
      + '.v[data-type="InterstitialAdView"], .v[data-type="BannerAdLandingView"], .v[data-type="LaunchAdView"]';
    const items = [];
    for (const el of screen.querySelectorAll(`${controls}, .label > span, .button > .title, .glyph`)) {
      const control = el.matches(controls);
      if (!(el.textContent.trim() || control) || !visible(el)) continue;
      // What shows of it, inside the views that clip it.
      let r = box(el.getBoundingClientRect());
      for (let e = el.parentElement; e && e !== screen; e = e.parentElement) {
        if (getComputedStyle(e).overflow !== 'hidden') continue;
        const c = e.getBoundingClientRect();
        r = { left: Math.max(r.left, c.left), top: Math.max(r.top, c.top), right: Math.min(r.right, c.right),
          bottom: Math.min(r.bottom, c.bottom) };
      }
      if (r.right - r.left < 1 || r.bottom - r.top < 1) continue;
      const v = el.closest('.v');
      items.push({
        rect: r, control, textView: el.matches('.v[data-kind="textview"]'), readText: el.matches('.label > span, .button > .title'),
        glyph: el.matches('.glyph'), text: (el.textContent || '').trim().slice(0, 30),
        view: `${v.dataset.type || 'View'}${v.dataset.aid ? `#${v.dataset.aid}` : ''}`,
        inList: !!el.closest('.v[data-type$="ScrollView"], .v[data-type$="TableView"], .v[data-type$="CollectionView"]'),
        onPlatformSheet: !!el.closest(platformSheets),
      });
    }
    const furniture = {};
    for (const id of ['sensor-housing', 'home-indicator']) {
      const f = document.getElementById(id);
      const cs = getComputedStyle(f);
      if (cs.display !== 'none') furniture[id] = { rect: box(f.getBoundingClientRect()), faded: Number(cs.opacity) < 0.02 };
    }
    const sr = screen.getBoundingClientRect();
    const scale = sr.width / (parseFloat(screen.style.width) || sr.width);
    return { items, furniture, screen: box(sr), radius: (parseFloat(getComputedStyle(screen).borderTopLeftRadius) || 0) * scale };
  });
}

// The reader's page lies within the page view it is shown in, whichever way the screen is turned: no
// wider than that view and not past either of its sides (the 5.8- and 6.5-inch phones give the page view
// 88 points less than the screen in landscape). A neighbouring page a sliding container keeps off the
// screen is not looked at.
async function readerPageWithinItsView(page, when) {
  const { shown, problems } = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const sr = screen.getBoundingClientRect();
    const scale = sr.width / (parseFloat(screen.style.width) || sr.width);
    const pt = (v) => Math.round(v / scale);
    const out = { shown: 0, problems: [] };
    for (const picture of screen.querySelectorAll('.v[data-aid="readerPage"]')) {
      const view = picture.closest('.v[data-type="ImageScrollView"]');
      const v = view.getBoundingClientRect();
      const p = picture.getBoundingClientRect();
      if (v.right <= sr.left + 1 || v.left >= sr.right - 1 || getComputedStyle(picture).display === 'none') continue;
      out.shown += 1;
      const x = (r) => `from x ${pt(r.left - sr.left)} to ${pt(r.right - sr.left)} (${pt(r.width)} wide)`;
      if (p.width > v.width + 1 || p.left < v.left - 1 || p.right > v.right + 1) {
        out.problems.push(`the page drawn ${x(p)} in its view ${x(v)}`);
      }
    }
    return out;
  });
  assert.ok(shown > 0, `${when}: a page shown`);
  assert.deepEqual(problems, [], `${when}: the page within its view`);
}

const meets = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1
  && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;

// Nothing a person reads or taps under the sensor housing, and no text or glyph drawn on the home
// indicator outside a list scrolling under it (a bottom bar's controls reach into its safe area by the
// layouts' own sizes; what they show stays above it).
async function clearOfTheFurniture(page) {
  const { items, furniture } = await drawnReadOrTapped(page);
  const problems = [];
  for (const [id, what] of [['sensor-housing', 'under the sensor housing'], ['home-indicator', 'on the home indicator']]) {
    const f = furniture[id];
    // Not drawn on this device, or faded while the screen shown prefers it (the reader's home indicator).
    if (!f || f.faded) continue;
    for (const item of items) {
      // Under the housing the controls and texts; on the home indicator the texts and glyphs (a list's rows
      // pass under it as they scroll, as on the platform).
      if (id === 'sensor-housing' ? !((item.control && !item.textView) || item.readText)
        : !(item.readText || item.glyph) || item.inList) continue;
      if (meets(item.rect, f.rect)) problems.push(`${what}: ${item.view} "${item.text}"`);
    }
  }
  return [...new Set(problems)];
}

// On the screens the platform draws itself, nothing a person reads or taps under the sensor housing or the
// home indicator (faded or not: its edge takes the system's swipe; lists included), past the screen's
// rounded corners or beyond the screen.
async function platformSheetsClear(page) {
  const { items, furniture, screen, radius } = await drawnReadOrTapped(page);
  const problems = [];
  // A rectangle's corner past the screen's rounded corner: farther from the arc's centre than its radius.
  const pastCorner = (r) => [[r.left, r.top], [r.right, r.top], [r.left, r.bottom], [r.right, r.bottom]]
    .some(([x, y]) => {
      const cx = x < screen.left + radius ? screen.left + radius : x > screen.right - radius ? screen.right - radius : null;
      const cy = y < screen.top + radius ? screen.top + radius : y > screen.bottom - radius ? screen.bottom - radius : null;
      return cx !== null && cy !== null && Math.hypot(x - cx, y - cy) > radius + 1;
    });
  for (const item of items) {
    if (!item.onPlatformSheet) continue;
    const what = `${item.view} "${item.text}"`;
    for (const [id, f] of Object.entries(furniture)) if (meets(item.rect, f.rect)) problems.push(`${id} over a platform sheet's ${what}`);
    const r = item.rect;
    if (r.left < screen.left - 1 || r.top < screen.top - 1 || r.right > screen.right + 1 || r.bottom > screen.bottom + 1) {
      problems.push(`a platform sheet's ${what} beyond the screen`);
    } else if (radius > 0 && pastCorner(r)) {
      problems.push(`a platform sheet's ${what} past the screen's rounded corner`);
    }
  }
  return [...new Set(problems)];
}

// The detail page's action sheet (Share / Report / Cancel) drawn both ways, then closed with its Cancel. Its
// button is the bar's "more" glyph (named only on the devices without a safe area).
async function detailActionSheet(page, bothWays) {
  const overlay = byId(page, 'alertOverlay');
  await tap(page, page.locator('.v[data-aid="detailMore"], .v[data-kind="button"]:has([title="ion-ios-more-outline"])')
    .first());
  await buttonTitled(overlay, 'Share this manga').waitFor(wait);
  await bothWays('04b-action-sheet');
  await tap(page, buttonTitled(overlay, 'Cancel'));
  await overlay.waitFor({ state: 'detached', ...wait });
}

// The detail page's "more" button in its bottom bar (named only on the devices without a safe area).
const moreButton = (page) => page.locator('.v[data-aid="detailMore"], .v[data-kind="button"]:has([title="ion-ios-more-outline"])')
  .first();

// On a tablet the sheet shown from the detail page's more button (its menu, and the share sheet chosen from
// it) is a popover at that button: the sheet's box ends just above the button and lies across its middle.
function sheetAtTheMoreButton(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const sr = screen.getBoundingClientRect();
    const scale = sr.width / (parseFloat(screen.style.width) || sr.width);
    const pt = (v) => Math.round(v / scale);
    const overlay = screen.querySelector('.v[data-aid="alertOverlay"]');
    const box = overlay && [...overlay.children].filter((e) => e.classList.contains('v')).at(-1);
    const button = screen.querySelector('.v[data-aid="detailMore"], .v[data-kind="button"]:has([title="ion-ios-more-outline"])');
    if (!box || !button) return [`no sheet (${!!box}) or no more button (${!!button}) drawn`];
    const s = box.getBoundingClientRect();
    const b = button.getBoundingClientRect();
    const problems = [];
    if (s.bottom > b.top + 1 || s.bottom < b.top - 30 * scale) {
      problems.push(`the sheet ends at y ${pt(s.bottom - sr.top)}, not just above the more button at y ${pt(b.top - sr.top)}`);
    }
    const middle = (b.left + b.right) / 2;
    if (middle < s.left || middle > s.right) {
      problems.push(`the sheet from x ${pt(s.left - sr.left)} to ${pt(s.right - sr.left)} is not across the more `
        + `button's middle at x ${pt(middle - sr.left)}`);
    }
    return problems;
  });
}

// The tablet's more menu and the share sheet chosen from it, each a popover at the more button drawn both
// ways and closed with its Cancel; then the menu closed by a tap beside it, as a popover is.
async function moreMenuAtItsButton(page, bothWays) {
  const overlay = byId(page, 'alertOverlay');
  const atTheButton = async () => assert.deepEqual(await sheetAtTheMoreButton(page), [], 'the sheet at the more button');
  await tap(page, moreButton(page));
  await buttonTitled(overlay, 'Share this manga').waitFor(wait);
  await bothWays('04c-more-popover', { again: atTheButton });
  await tap(page, buttonTitled(overlay, 'Share this manga'));
  await buttonTitled(overlay, 'Copy').waitFor(wait);
  await bothWays('04d-share-popover', { again: atTheButton });
  await tap(page, buttonTitled(overlay, 'Cancel'));
  await overlay.waitFor({ state: 'detached', ...wait });
  await tap(page, moreButton(page));
  await buttonTitled(overlay, 'Share this manga').waitFor(wait);
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + box.width / 3, box.y + box.height / 3);
  await overlay.waitFor({ state: 'detached', ...wait });
}

// The mail composer's bar read as drawn: its title and buttons against the bar, and the status bar's
// clock where the bar reaches under it, each at 3:1 or more.
function composerBarReadable(page) {
  return page.evaluate(() => {
    const composer = document.querySelector('#screen .v[data-type="MailComposerView"]');
    const bar = composer && [...composer.children].find((e) => e.classList.contains('v'));
    if (!bar) return ['no mail composer drawn'];
    const rgb = (text) => {
      const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
      return { r, g, b, a };
    };
    const lum = ({ r, g, b }) => {
      const f = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const ground = rgb(getComputedStyle(bar).backgroundColor);
    const ratio = (fg) => {
      const [l1, l2] = [lum(fg), lum(ground)].sort((a, b) => b - a);
      return (l1 + 0.05) / (l2 + 0.05);
    };
    const problems = [];
    const texts = [...bar.querySelectorAll('.label > span, .button > .title')].filter((t) => t.textContent.trim());
    if (texts.length < 3) problems.push(`the bar's title and buttons not drawn (${texts.length} texts)`);
    for (const t of texts) {
      const r = ratio(rgb(getComputedStyle(t).color));
      if (r < 3) problems.push(`"${t.textContent.trim()}" at ${r.toFixed(2)}:1 on the bar's ${getComputedStyle(bar).backgroundColor}`);
    }
    const statusBar = document.getElementById('status-bar');
    const time = statusBar.querySelector('.time');
    const sb = statusBar.getBoundingClientRect();
    const br = bar.getBoundingClientRect();
    if (getComputedStyle(statusBar).display !== 'none' && br.top < sb.bottom - 1 && br.bottom > sb.top) {
      const r = ratio(rgb(getComputedStyle(time).color));
      if (r < 3) problems.push(`the status bar's clock at ${r.toFixed(2)}:1 on the bar's ${getComputedStyle(bar).backgroundColor}`);
    }
    return problems;
  });
}

// A screenshot's check: the column notification banners come down in starts below the status bar and
// clear of the sensor housing (below it upright, beside it turned), inside the screen, whether the status
// bar shows or the screen shown hides it (the reader).
function bannerColumnClear(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const s = screen.getBoundingClientRect();
    const scale = s.width / (parseFloat(screen.style.width) || s.width);
    const c = document.getElementById('notification-banners').getBoundingClientRect();
    const pt = (v) => Math.round(v / scale);
    const where = `x ${pt(c.left - s.left)}-${pt(c.right - s.left)}, from y ${pt(c.top - s.top)}`;
    const shown = (el) => getComputedStyle(el).display !== 'none';
    const problems = [];
    const bar = document.getElementById('status-bar');
    if (shown(bar) && c.top < bar.getBoundingClientRect().bottom - 1) {
      problems.push(`the notification banners over the status bar (${where})`);
    }
    const housing = document.getElementById('sensor-housing');
    const h = housing.getBoundingClientRect();
    // A banner reaches down from the column's top: it meets the housing unless it starts below it or beside it.
    if (shown(housing) && c.top < h.bottom - 1 && Math.min(c.right, h.right) - Math.max(c.left, h.left) > 1) {
      problems.push(`the notification banners under the sensor housing (${where})`);
    }
    if (c.left < s.left - 1 || c.right > s.right + 1) problems.push(`the notification banners beyond the screen (${where})`);
    return problems;
  });
}

// The banner ad's landing page, opened from the reader's banner (the 4-inch phone's and the tablets'; the
// 11-inch tablet stands for them): the page stays light, and the status bar's clock drawn over it reads on
// it in light and dark. Its own process, with a configuration that turns the banner on.
async function landingPageStatusBar(program, device) {
  if (device.name !== 'phone-4.0' && device.name !== 'tablet-11') return;
  const feed = await startFeedServer(path.join(path.dirname(program), 'feedserver'), ['--config', 'bannerIsOn=YES']);
  const home = tempDir('inkshelf-browser-landing-');
  const app = await startProgram(program, ['--display-port', '0', '--home', home, '--device', device.name,
    '--config-base', feed.base], { INKSHELF_NETWORK: 'wifi' });
  const page = await openBrowser(device.view);
  const clockOnPage = () => page.evaluate(() => {
    const lum = (text) => {
      const f = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
      const [r, g, b] = text.match(/[\d.]+/g).map(Number);
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const landing = document.querySelector('#screen .v[data-type="BannerAdLandingView"]');
    const time = document.querySelector('#status-bar .time');
    const [l1, l2] = [lum(getComputedStyle(time).color), lum(getComputedStyle(landing).backgroundColor)]
      .sort((a, b) => b - a);
    return { ratio: (l1 + 0.05) / (l2 + 0.05), shown: getComputedStyle(time.parentElement).display !== 'none' };
  });
  try {
    await openDetail(page, app, undefined, `devices-${device.name}-landing`);
    await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
    await imageDrawn(page, 'readerPage');
    await bannerSlidIn(page);
    await tap(page, byId(page, 'bannerAd'));
    await byId(page, 'bannerAdLanding').waitFor({ state: 'visible', ...wait });
    for (const scheme of ['light', 'dark']) {
      await desktopScheme(page, scheme);
      const { ratio, shown } = await clockOnPage();
      assert.ok(shown, `${scheme}: the status bar shows over the landing page`);
      assert.ok(ratio >= 3, `${scheme}: the status bar's clock at ${ratio.toFixed(2)}:1 on the landing page`);
      await shot(page, `devices-${device.name}-landing-${scheme}.png`);
    }
    assert.equal(await app.stop(), 0, app.output());
  } finally {
    feed.stop();
    await page.context().close();
  }
}

// The desktop's appearance as the browser reports it, and the page drawn in it.
async function desktopScheme(page, scheme) {
  await setScheme(page, scheme);
  await drawingSettled(page);
}

// The report mail from the detail page's more menu: switched to dark while shown, opened in dark, and
// switched back to light while shown, its bar read each time; closed with its Cancel, the desktop light again.
async function composerInEitherAppearance(page, checked) {
  const overlay = byId(page, 'alertOverlay');
  const composer = page.locator('.v[data-type="MailComposerView"]');
  const openReport = async () => {
    await tap(page, moreButton(page));
    await tap(page, buttonTitled(overlay, 'Report this manga'));
    await composer.waitFor(wait);
    await drawingSettled(page);
  };
  const readable = async (name) => {
    assert.deepEqual(await composerBarReadable(page), [], `${name}: the composer's bar read`);
    await checked(name);
  };
  const close = async () => {
    await tap(page, byId(page, 'mailCancel'));
    await composer.waitFor({ state: 'detached', ...wait });
  };
  try {
    await openReport();
    await readable('04e-mail-light');
    await desktopScheme(page, 'dark');
    await readable('04f-mail-switched-dark');
    await close();
    await openReport();
    await readable('04g-mail-opened-dark');
    await desktopScheme(page, 'light');
    await readable('04h-mail-switched-light');
    await close();
  } finally {
    await desktopScheme(page, 'light');
  }
}

// The reader's crop screen (its share button) drawn both ways, then closed with its Cancel.
async function readerCropScreen(page, bothWays) {
  await showReaderBars(page);
  await tap(page, byId(page, 'readerShare'));
  await byId(page, 'cropScreen').waitFor({ state: 'visible', ...wait });
  await imageDrawn(page, 'cropImage');
  await bothWays('06b-crop', { again: () => imageDrawn(page, 'cropImage') });
  await tap(page, byId(page, 'cropCancel'));
  await byId(page, 'cropScreen').waitFor({ state: 'detached', ...wait });
}

// The home indicator faded out while the screen shown prefers it hidden, or drawn whole.
const homeIndicator = (page, faded) => page.waitForFunction((hidden) => {
  const el = document.getElementById('home-indicator');
  return el.classList.contains('auto-hidden') === hidden && getComputedStyle(el).opacity === (hidden ? '0' : '1');
}, faded, wait);

async function turn(page, orientation) {
  const done = answered(page, 'rotate');
  await page.click(`[data-orientation="${orientation}"]`);
  await done;
  await drawingSettled(page);
  return (await screenSize(page)).map(parseFloat);
}

// No view drawn wider than the screen: a row or bar wider than it runs its end off the screen (a search
// field and its Cancel), where the checks above do not see it, as the list holding it clips it there.
function noViewWiderThanTheScreen(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const sr = screen.getBoundingClientRect();
    const scale = sr.width / (parseFloat(screen.style.width) || sr.width);
    const shown = (el) => {
      for (let e = el; e && e !== screen; e = e.parentElement) {
        const cs = getComputedStyle(e);
        if (cs.display === 'none' || cs.visibility === 'hidden') return false;
      }
      return true;
    };
    const problems = [];
    for (const v of screen.querySelectorAll('.v')) {
      const { width } = v.getBoundingClientRect();
      if (width <= sr.width + 1 || !shown(v)) continue;
      problems.push(`wider than the screen: ${v.dataset.type || 'View'}${v.dataset.aid ? `#${v.dataset.aid}` : ''} `
        + `${Math.round(width / scale)} points on ${Math.round(sr.width / scale)}`);
    }
    return problems;
  });
}

// The sample's synopses fit their two lines. The feed server, started with a folder of its own (`--root`),
// serves the comic's detail document from it with a synopsis that runs on, once the server's links are
// known; the page that opens the comic next shows it.
async function serveLongSynopsis(base, root) {
  const gunzipped = async (link) => zlib.gunzipSync(Buffer.from(await (await fetch(link)).arrayBuffer()));
  const row = JSON.parse(await gunzipped(`${base}/site/0/index.gz`)).find((r) => r.name === kComic);
  const document = JSON.parse(await gunzipped(row.mJLink));
  document.intro = `${'A quiet town hides an old secret, and nobody remembers what happened that summer. '.repeat(6)}`
    + 'The tower opens once every hundred years.';
  const file = path.join(root, new URL(row.mJLink).pathname);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, zlib.gzipSync(JSON.stringify(document)));
}

// The synopsis's box as drawn, in page pixels, and the page pixels a point takes.
async function synopsisDrawn(page) {
  const box = await byId(page, 'detailSynopsis').boundingBox();
  const scale = await page.$eval('#screen', (el) => el.getBoundingClientRect().width / parseFloat(el.style.width));
  return { box, scale };
}

// A tap on the synopsis where it is drawn (its middle, its last line, its arrow below its right end)
// expands it and the same tap collapses it; taps beside it (on the cover above it, in the margins on either
// side) change nothing.
async function synopsisAnswersItsTap(page) {
  const height = async () => (await synopsisDrawn(page)).box.height;
  const collapsed = await height();
  const on = {
    'its middle': ({ box }) => [box.x + box.width / 2, box.y + box.height / 2],
    'its last line': ({ box, scale }) => [box.x + box.width / 2, box.y + box.height - 6 * scale],
    'its arrow': ({ box, scale }) => [box.x + box.width - 23.5 * scale, box.y + box.height + 4.5 * scale],
  };
  // Above it the cover, which answers a double tap only; beside it the page's margins.
  const beside = {
    '15 points above': ({ box, scale }) => [box.x + 4 * scale, box.y - 15 * scale],
    '40 points above': ({ box, scale }) => [box.x + 4 * scale, box.y - 40 * scale],
    'left of it': ({ box, scale }) => [box.x - 4 * scale, box.y + box.height / 2],
    'right of it': ({ box, scale }) => [box.x + box.width + 4 * scale, box.y + box.height / 2],
  };
  const tapAt = async (where) => {
    const [x, y] = where(await synopsisDrawn(page));
    await page.mouse.click(x, y);
    await drawingSettled(page);
  };
  for (const [name, where] of Object.entries(beside)) {
    await tapAt(where);
    assert.equal(await height(), collapsed, `a tap ${name} leaves the synopsis collapsed`);
  }
  for (const [name, where] of Object.entries(on)) {
    await tapAt(where);
    assert.ok(await height() > collapsed, `a tap on ${name} expands the synopsis`);
    await tapAt(beside['15 points above']);
    assert.ok(await height() > collapsed, 'a tap beside it leaves it expanded');
    await tapAt(where);
    assert.equal(await height(), collapsed, `a tap on ${name} collapses the synopsis`);
  }
}

// The detail page in list and then grid mode (the grid as it was): a chapter opened, the device turned while
// the reader shows, and back: the page upright again (a tablet's stays turned), no view wider than the
// screen, nor after the page is turned upright, to landscape and upright again.
async function rowsFitAfterATurnedReader(page, device) {
  // The list/grid switch: named where the toolbar's items are, the button showing either face elsewhere.
  const faces = ['ion-grid', 'fi-list-bullet'].map((glyph) => `#screen .v[data-kind="button"]:has(> .c > [title="${glyph}"])`);
  const listOrGrid = page.locator(['.v[data-aid="detailListOrGrid"]', ...faces].join(', ')).first();
  // A list row spans the page (less its margins; 356 points and more on a tablet), a grid button is at
  // most 130 points wide.
  const inList = (list) => page.waitForFunction((wanted) => {
    const screen = document.getElementById('screen');
    const scale = screen.getBoundingClientRect().width / parseFloat(screen.style.width);
    const row = document.querySelector('.v[data-aid^="chapter:"]');
    return row && (row.getBoundingClientRect().width / scale > 200) === wanted;
  }, list, wait);
  await inList(false);
  for (const mode of ['list', 'grid']) {
    await tap(page, listOrGrid);
    await inList(mode === 'list');
    await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
    await imageDrawn(page, 'readerPage');
    await turn(page, 'landscapeLeft');
    await showReaderBars(page);
    await tap(page, byId(page, 'readerBack'));
    await byId(page, 'readerPage').waitFor({ state: 'detached', ...wait });
    if (!device.pad) {
      await page.waitForFunction(() => {
        const screen = document.getElementById('screen');
        return parseFloat(screen.style.width) < parseFloat(screen.style.height);
      }, null, wait);
    }
    await drawingSettled(page);
    assert.deepEqual(await noViewWiderThanTheScreen(page), [], `${mode} mode, back from the turned reader`);
    for (const orientation of ['portrait', 'landscapeLeft', 'portrait']) {
      await turn(page, orientation);
      assert.deepEqual(await noViewWiderThanTheScreen(page), [], `${mode} mode, the page turned ${orientation}`);
    }
  }
}

// A favourite of the shelf whose detail link the catalogue does not have, on a host that takes the
// connection and answers nothing: its page shows the failure label, its grid never reloaded.
const kLostFavourite = "The Chef's Lantern";
async function seedLostFavourite(build, home) {
  const host = net.createServer((socket) => socket.destroy());
  await new Promise((resolve) => host.listen(0, '127.0.0.1', resolve));
  execFileSync(path.join(build, 'tests', 'bookmarks_seed'), ['--home', home, '--comic', kLostFavourite,
    '--link', `http://127.0.0.1:${host.address().port}/site/0/comic/lost.gz`]);
  return host;
}

async function failedDetailFromTheShelf(page, bothWays) {
  await tap(page, buttonTitled(page, 'Favourites'));
  const tile = page.locator('.v[data-type="TouchableUICollectionView"] .v[data-type="ComicItemView"]')
    .filter({ has: labelText(page, kLostFavourite) }).first();
  await tap(page, tile.locator('.v[data-kind="button"]').first());
  await labelText(page, 'Load failed. Check the network.').waitFor(wait);
  await byId(page, 'detailRefresh').waitFor(wait);
  await bothWays('06b-failed-detail');
  await tap(page, backButton(page));
  await byId(page, 'detailFailedInfo').waitFor({ state: 'detached', ...wait });
}

// The search screen's titles head what they name, with a history and without: the keyword title
// ("Popular") stands directly above the sphere's words and shares no row with one (the sphere turns about
// its upright axis, so each word keeps its row, and a long word reaches past the sphere's sides to the
// screen's margins, over any title in its row); the history title ("History") stands directly above the
// history's tags, clear of the words' rows too, and the history lies wholly above the keyword title or
// wholly below the words, never between a title and what it names.
async function searchTitlesHeadWhatTheyName(page, when) {
  await byId(page, 'keyword').first().waitFor(wait);
  const { title, history, tags, sphere, words } = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const sr = screen.getBoundingClientRect();
    const scale = sr.width / (parseFloat(screen.style.width) || sr.width);
    const rows = (el) => {
      const r = el.getBoundingClientRect();
      return { top: Math.round((r.top - sr.top) / scale), bottom: Math.round((r.bottom - sr.top) / scale) };
    };
    const label = (text) => [...screen.querySelectorAll('.v[data-kind="label"]')]
      .find((l) => l.textContent.trim() === text && l.offsetParent !== null);
    const tagView = screen.querySelector('.v[data-aid="historyTags"]');
    return {
      title: label('Popular') ? rows(label('Popular')) : null,
      history: label('History') ? rows(label('History')) : null,
      tags: tagView ? rows(tagView) : null,
      sphere: rows(screen.querySelector('.v[data-aid="keywordSphere"]')),
      words: [...screen.querySelectorAll('.v[data-aid="keywordSphere"] .v[data-aid="keyword"]')]
        .map((w) => ({ text: w.textContent.trim(), ...rows(w) })),
    };
  });
  assert.ok(title, `${when}: the keyword title shows`);
  assert.ok(history && tags, `${when}: the history title and its tags`);
  assert.ok(words.length > 0, `${when}: the sphere has words`);
  const inRows = (r) => words.filter((w) => w.top < r.bottom - 1 && w.bottom > r.top + 1)
    .map((w) => `"${w.text}" at y ${w.top}-${w.bottom}`);
  assert.deepEqual(inRows(title), [], `${when}: the sphere's words in the rows of "Popular" (y ${title.top}-${title.bottom})`);
  assert.deepEqual(inRows(history), [], `${when}: the sphere's words in the rows of "History" (y ${history.top}-${history.bottom})`);
  const wordsTop = Math.min(...words.map((w) => w.top));
  const wordsBottom = Math.max(...words.map((w) => w.bottom));
  const where = `"Popular" at y ${title.top}-${title.bottom}, "History" ${history.top}-${history.bottom}, `
    + `its tags ${tags.top}-${tags.bottom}, the words ${wordsTop}-${wordsBottom}`;
  assert.ok(title.bottom <= wordsTop + 1 && Math.min(wordsTop, sphere.top) - title.bottom <= 25,
    `${when}: "Popular" directly above the words and the sphere (from y ${sphere.top}): ${where}`);
  assert.ok(history.bottom <= tags.top + 1 && tags.top - history.bottom <= 6, `${when}: "History" directly above its tags: ${where}`);
  assert.ok(tags.bottom <= title.top + 1 || history.top >= wordsBottom - 1,
    `${when}: the history between "Popular" and the words: ${where}`);
}

// The continual strip chosen from the reader's settings panel while the screen is turned lies clear of the
// sensor housing (between the 44-point sides on the phones that have one), its pages inside it, as after
// a turn; back to page curl upright after.
async function stripChosenWhileTurned(page, when, checked) {
  const segment = (index) => page.locator('.v[data-aid="settingsReadMode"] .c > span').nth(index);
  const stripView = page.locator('.v[data-type="CollectionView"]').first();
  await turn(page, 'landscapeLeft');
  await showReaderBars(page);
  await tap(page, byId(page, 'readerSettings'));
  await byId(page, 'settingsReadMode').waitFor(wait);
  await tap(page, segment(0));
  await stripView.waitFor(wait);
  await imageDrawn(page, 'readerPage');
  const { strip, housing, pages } = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const sr = screen.getBoundingClientRect();
    const scale = sr.width / (parseFloat(screen.style.width) || sr.width);
    const pt = (r) => ({ left: (r.left - sr.left) / scale, right: (r.right - sr.left) / scale,
      top: (r.top - sr.top) / scale, bottom: (r.bottom - sr.top) / scale });
    const f = document.getElementById('sensor-housing');
    const cv = document.querySelector('.v[data-type="CollectionView"]');
    return {
      strip: pt(cv.getBoundingClientRect()),
      housing: getComputedStyle(f).display === 'none' ? null : pt(f.getBoundingClientRect()),
      pages: [...cv.querySelectorAll('.v[data-type="ImageScrollView"]')].map((v) => pt(v.getBoundingClientRect())),
    };
  });
  const x = (r) => `x ${Math.round(r.left)}-${Math.round(r.right)}`;
  if (housing) assert.ok(!meets(strip, housing), `${when}: the strip (${x(strip)}) under the housing (${x(housing)})`);
  for (const r of pages)
    assert.ok(r.left >= strip.left - 1 && r.right <= strip.right + 1, `${when}: a page ${x(r)} in the strip ${x(strip)}`);
  await readerPageWithinItsView(page, `${when}: the strip chosen turned`);
  await checked('06c-strip-chosen-turned');
  // Upright (the turn closes the panel) and back to page curl.
  await turn(page, 'portrait');
  await byId(page, 'settingsPanel').waitFor({ state: 'detached', ...wait });
  await showReaderBars(page);
  await tap(page, byId(page, 'readerSettings'));
  await byId(page, 'settingsReadMode').waitFor(wait);
  await tap(page, segment(2));
  await stripView.waitFor({ state: 'detached', ...wait });
  await turn(page, 'landscapeLeft');
  await turn(page, 'portrait');
  await byId(page, 'settingsPanel').waitFor({ state: 'detached', ...wait });
}

// The status bar's message as drawn, in the page: each problem that keeps a person from reading its text.
// Its words lie clear of the sensor housing where the device draws one, inside the screen and its rounded
// corners, drawn whole (not cut short by the line's edges); its ground reaches the screen's top edge.
// Nothing when no message shows.
function statusMessageProblemsInPage() {
  const m = document.getElementById('status-message');
  const text = m.querySelector('.status-text');
  if (getComputedStyle(m).display === 'none' || !text || !text.textContent.trim()) return null;
  const screen = document.getElementById('screen');
  const s = screen.getBoundingClientRect();
  const scale = s.width / (parseFloat(screen.style.width) || s.width);
  const radius = (parseFloat(getComputedStyle(screen).borderTopLeftRadius) || 0) * scale;
  const t = text.getBoundingClientRect();
  const words = `"${text.textContent.trim().slice(0, 40)}"`;
  const pt = (v) => Math.round(v / scale);
  const where = `x ${pt(t.left - s.left)}-${pt(t.right - s.left)}, y ${pt(t.top - s.top)}-${pt(t.bottom - s.top)}`;
  const problems = [];
  const housing = document.getElementById('sensor-housing');
  if (getComputedStyle(housing).display !== 'none') {
    const h = housing.getBoundingClientRect();
    if (Math.min(t.right, h.right) - Math.max(t.left, h.left) > 1 && Math.min(t.bottom, h.bottom) - Math.max(t.top, h.top) > 1) {
      problems.push(`the status bar message ${words} under the sensor housing (${where})`);
    }
  }
  if (t.left < s.left - 1 || t.right > s.right + 1 || t.top < s.top - 1) {
    problems.push(`the status bar message ${words} beyond the screen (${where})`);
  } else if (radius > 0) {
    const past = [[t.left, t.top], [t.right, t.top], [t.left, t.bottom], [t.right, t.bottom]].some(([x, y]) => {
      const cx = x < s.left + radius ? s.left + radius : x > s.right - radius ? s.right - radius : null;
      const cy = y < s.top + radius ? s.top + radius : y > s.bottom - radius ? s.bottom - radius : null;
      return cx !== null && cy !== null && Math.hypot(x - cx, y - cy) > radius + 1;
    });
    if (past) problems.push(`the status bar message ${words} past the screen's rounded corner (${where})`);
  }
  if (text.scrollWidth > text.clientWidth + 1) problems.push(`the status bar message ${words} cut short`);
  if (m.getBoundingClientRect().top > s.top + 1) problems.push(`the status bar message's ground below the screen's top`);
  return { text: text.textContent.trim(), problems };
}

// A screenshot's check: the status bar message showing at that moment, if any, can be read.
async function statusMessageReadable(page) {
  const found = await page.evaluate(`(${statusMessageProblemsInPage})()`);
  return found ? found.problems : [];
}

// From now on, every status bar message the page draws is looked at as it is drawn (a long text shows a
// line at a time, each line a message of its own here): `readMessages` gives each text drawn with what
// kept it from being read.
async function watchStatusMessages(page) {
  await page.evaluate(`(() => {
    const look = ${statusMessageProblemsInPage};
    const seen = window.__statusMessagesSeen = [];
    let last = '';
    const note = () => {
      const found = look();
      const key = found ? found.text + '|' + found.problems.join(';') : '';
      if (key && key !== last) seen.push(found);
      last = key;
    };
    if (window.__statusMessagesWatch) window.__statusMessagesWatch.disconnect();
    window.__statusMessagesWatch = new MutationObserver(note);
    window.__statusMessagesWatch.observe(document.getElementById('screen'), { attributes: true, childList: true, subtree: true });
    note();
  })()`);
}
const readMessages = (page) => page.evaluate(() => window.__statusMessagesSeen || []);

// Waits until the page has drawn a status bar message matching `last` and then none, and fails on any
// message drawn meanwhile that could not be read.
async function messagesReadUntil(page, last, what) {
  await page.waitForFunction((source) => {
    const re = new RegExp(source);
    return (window.__statusMessagesSeen || []).some((m) => re.test(m.text))
      && getComputedStyle(document.getElementById('status-message')).display === 'none';
  }, last.source, { ...wait, timeout: Math.max(wait.timeout || 0, 60000) });
  const seen = await readMessages(page);
  console.log(`# ${what}: ${seen.map((m) => m.text).join(' / ')}`);
  assert.ok(seen.length > 0, `${what}: a message drawn`);
  assert.deepEqual(seen.flatMap((m) => m.problems), [], `${what}: every message read (${seen.map((m) => m.text).join(' / ')})`);
  return seen.map((m) => m.text);
}

// The backup screen's messages, upright and turned: without a usable cloud folder (moved away for the
// moment) its one message, then with it each document's message in turn.
async function backupMessagesReadable(page, home, device) {
  const cloud = path.join(home, 'cloud');
  const away = `${cloud}-away`;
  for (const orientation of ['portrait', 'landscapeLeft']) {
    await turn(page, orientation);
    await buttonTitled(page, 'Back up now').waitFor(wait);
    fs.renameSync(cloud, away);
    try {
      await watchStatusMessages(page);
      await tap(page, buttonTitled(page, 'Back up now'));
      await tap(page, buttonTitled(page, 'Confirm'));
      await messagesReadUntil(page, /^The cloud folder is missing or cannot be written\.$/,
        `${device.name} ${orientation}: no cloud folder`);
    } finally {
      fs.renameSync(away, cloud);
    }
    await watchStatusMessages(page);
    await tap(page, buttonTitled(page, 'Back up now'));
    await tap(page, buttonTitled(page, 'Confirm'));
    const texts = await messagesReadUntil(page, /^Downloads have been backed up to the cloud\.$/,
      `${device.name} ${orientation}: backed up`);
    assert.ok(texts.some((t) => /^Favourites have been backed up/.test(t)), texts.join(' / '));
  }
  await turn(page, 'portrait');
}

// The detail page's download messages ("Loading chapter lists…" while the chapters' pages are counted,
// then what they need), on the comic's detail page in select mode. The full-screen ad that follows the
// enqueue has no way out in the stand-in, so this comes last.
async function downloadMessagesReadable(page, device) {
  // From the backup screen back to More, whose tab bar leads Home.
  await tap(page, backButton(page));
  await labelText(page, 'Backup and restore').waitFor(wait);
  await tap(page, buttonTitled(page, 'Home'));
  await openSearch(page);
  await byId(page, 'keywordSphere').waitFor(wait);
  await openComicFromSearch(page);
  await tap(page, byId(page, 'detailSelectMode'));
  await byId(page, 'detailDownloadBar').waitFor(wait);
  const chapters = page.locator('.v[data-aid^="chapter:"]');
  await tap(page, chapters.nth(1));
  // Turned, where the backup screen's messages were upright (a phone's backup screen stays upright).
  await turn(page, 'landscapeLeft');
  await watchStatusMessages(page);
  await tap(page, buttonTitled(byId(page, 'detailDownloadBar'), 'Download'));
  await page.waitForFunction(() => (window.__statusMessagesSeen || []).some((m) => /MB/.test(m.text)), null, wait);
  const seen = await readMessages(page);
  console.log(`# ${device.name}: the download's messages, turned: ${seen.map((m) => m.text).join(' / ')}`);
  assert.deepEqual(seen.flatMap((m) => m.problems), [],
    `${device.name}: the download's messages read (${seen.map((m) => m.text).join(' / ')})`);
}

// The settings screen opened from the reader (its settings panel's "⋯"), drawn both ways: the reader hides
// the status bar, and the screen over it keeps its bar in the safe area all the same, below the sensor
// housing. It shows from its top, upright and turned, and again when opened a second time: "General" just
// below its bar (after the grouped list's own space above it). Closed again with its Close.
async function readerSettingsScreen(page, bothWays, device) {
  const open = async () => {
    await showReaderBars(page);
    await tap(page, byId(page, 'readerSettings'));
    await byId(page, 'settingsMore').waitFor(wait);
    await tap(page, byId(page, 'settingsMore'));
    await labelText(page, 'General').waitFor(wait);
  };
  const close = async () => {
    await tap(page, buttonTitled(page, 'Close'));
    await labelText(page, 'General').waitFor({ state: 'detached', ...wait });
  };
  const barTop = () => page.evaluate(() => {
    const screen = document.getElementById('screen');
    const s = screen.getBoundingClientRect();
    const scale = s.width / (parseFloat(screen.style.width) || s.width);
    const bars = [...document.querySelectorAll('.v[data-type="NavigationBar"]')].filter((e) => e.offsetParent !== null);
    return bars.length ? Math.min(...bars.map((b) => Math.round((b.getBoundingClientRect().top - s.top) / scale))) : null;
  });
  const atTheTop = async (when) => {
    const { general, barEnd } = await page.evaluate(() => {
      const screen = document.getElementById('screen');
      const s = screen.getBoundingClientRect();
      const scale = s.width / (parseFloat(screen.style.width) || s.width);
      const y = (r) => Math.round((r - s.top) / scale);
      const label = [...screen.querySelectorAll('.v[data-kind="label"]')]
        .find((l) => l.textContent.trim() === 'General' && l.offsetParent !== null);
      if (!label) return { general: null, barEnd: null };
      const top = y(label.getBoundingClientRect().top);
      const ends = [...document.querySelectorAll('.v[data-type="NavigationBar"]')].filter((e) => e.offsetParent !== null)
        .map((b) => y(b.getBoundingClientRect().bottom)).filter((b) => b <= top);
      return { general: top, barEnd: ends.length ? Math.max(...ends) : null };
    });
    assert.ok(general !== null && barEnd !== null && general - barEnd <= 60,
      `${when}: "General" at y ${general}, just below the settings bar ending at ${barEnd}`);
  };
  // A phone's settings cover the screen, their bar at the top of the safe area; a tablet's are a sheet in
  // the middle of the screen, their bar below the safe area's top.
  const upright = async () => {
    if ((await screenSize(page))[0] !== `${device.size[0]}px`) return;
    const top = await barTop();
    if (device.pad) assert.ok(top >= device.safe[0], `the settings bar at ${top}, inside the safe area`);
    else assert.equal(top, device.safe[0], 'the settings bar at the top of the safe area');
  };
  await open();
  await atTheTop('opened');
  await bothWays('06c-reader-settings', {
    again: async () => {
      await upright();
      await atTheTop('upright and turned');
    },
  });
  await upright();
  await close();
  await open();
  await atTheTop('opened again');
  await close();
}

async function everyScreen(program, device) {
  const build = path.dirname(program);
  const feedRoot = tempDir('inkshelf-browser-feed-');
  const feed = await startFeedServer(path.join(build, 'feedserver'), ['--root', feedRoot]);
  const home = seededHome(build, feed.base);
  const silentHost = await seedLostFavourite(build, home);
  const app = await startProgram(program,
    ['--display-port', '0', '--home', home, '--device', device.name, '--config-base', feed.base],
    { INKSHELF_NETWORK: 'wifi', INKSHELF_CLOUD_DIR: path.join(home, 'cloud') });
  const page = await openBrowser(device.view);
  const p = `devices-${device.name}`;
  const [short, long] = device.size;
  const known = knownWithHousing(device);
  const checked = async (name) => {
    await shot(page, `${p}-${name}.png`, {
      checks: [textsFit, clearOfTheFurniture, noViewWiderThanTheScreen, platformSheetsClear, statusMessageReadable,
        bannerColumnClear], known,
    });
    const cut = await page.evaluate(() => window.__textsCut || []);
    if (cut.length) fs.appendFileSync(path.join(shotFolder(), 'texts-cut.txt'), `${p}-${name}: ${cut.join('; ')}\n`);
  };

  // The screen upright and turned to landscape (a phone's portrait-only screen stays upright), a shot each
  // way, then upright again. `again` brings back what a turn takes away (the reader's bars).
  const bothWays = async (name, { again = async () => {} } = {}) => {
    assert.deepEqual(await turn(page, 'portrait'), [short, long], `${name}: upright`);
    await again();
    await checked(`${name}-portrait`);
    const [w] = await turn(page, 'landscapeLeft');
    assert.ok(w === long || (!device.pad && w === short), `${name}: turned to ${w}`);
    await again();
    await checked(`${name}-landscape`);
    assert.deepEqual(await turn(page, 'portrait'), [short, long], `${name}: upright again`);
  };

  try {
    await step(page, `${p}: the shelf, drawn at the device's size with its safe area`, async () => {
      await page.goto(app.link);
      await answerNoticeAndShelfGuide(page);
      await labelText(page, kComic).waitFor(wait);
      assert.deepEqual(await screenSize(page), [`${short}px`, `${long}px`]);
      const [top, bottom] = device.safe;
      const line = await page.textContent('#device-info');
      assert.ok(line.startsWith(`${device.pad ? 'pad' : 'phone'} · ${short} × ${long} pt`), line);
      assert.equal(line.includes(`safe area ${top} top, ${bottom} bottom`), top > 0, line);
      const drawn = (id) => page.$eval(`#${id}`, (el) => getComputedStyle(el).display !== 'none');
      assert.equal(await drawn('sensor-housing'), !device.pad && top >= 44, 'the sensor housing');
      assert.equal(await drawn('home-indicator'), bottom > 0, 'the home indicator');
      await bothWays('01-shelf');
    });

    await step(page, `${p}: Home`, async () => {
      await tap(page, buttonTitled(page, 'Home'));
      await tapAwayGuide(page, kHomeGuide);
      await page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').first().waitFor(wait);
      await bothWays('02-home');
    });

    await step(page, `${p}: search`, async () => {
      await openSearch(page);
      await byId(page, 'keywordSphere').waitFor(wait);
      await bothWays('03-search');
      await searchTitlesHeadWhatTheyName(page, `${p}, no history`);
    });

    await step(page, `${p}: a comic's detail page and its select mode`, async () => {
      await openComicFromSearch(page);
      await tapThroughTour(page, `${p}-detail`);
      await byId(page, 'detailGestureHint').waitFor({ state: 'detached', ...wait });
      await bothWays('04-detail');
      await detailLooksDrawn(page, device);
      await listOrGridIconFollowsTaps(page);
      await detailActionSheet(page, bothWays);
      // "Vol.4 Ch.27" is wider than the chapter buttons of the 320- and 414-point phones.
      if (!device.pad && short !== 375) await titleCutFits(page);
      await tap(page, byId(page, 'detailSelectMode'));
      await byId(page, 'detailDownloadBar').waitFor(wait);
      await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
      await bothWays('05-select-mode');
      await tap(page, buttonTitled(page, 'Cancel'));
      await byId(page, 'detailDownloadBar').waitFor({ state: 'hidden', ...wait });
    });

    await step(page, `${p}: the detail page's more menu, share sheet and report mail`, async () => {
      if (device.pad) await moreMenuAtItsButton(page, bothWays);
      await composerInEitherAppearance(page, checked);
    });

    await step(page, `${p}: the reader with its bars`, async () => {
      await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
      await imageDrawn(page, 'readerPage');
      await statusStripCorners(page, device);
      // The reader's status line lies on the home indicator: the indicator fades a moment after the last
      // touch, comes back on the next and fades again.
      const indicator = device.safe[1] > 0;
      if (indicator) {
        await homeIndicator(page, true);
        const box = await page.locator('#screen').boundingBox();
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        assert.ok(await page.$eval('#home-indicator', (el) => !el.classList.contains('auto-hidden')),
          'a touch shows the home indicator');
        await homeIndicator(page, true);
      }
      await bothWays('06-reader', {
        again: async () => {
          await showReaderBars(page);
          if (indicator) await homeIndicator(page, true);
          await readerPageWithinItsView(page, `${p}: the reader at ${(await screenSize(page)).map(parseFloat).join(' x ')}`);
        },
      });
      await readerPageWithinItsView(page, `${p}: the reader upright again`);
      await readerCropScreen(page, bothWays);
      await stripChosenWhileTurned(page, p, checked);
      await readerSettingsScreen(page, bothWays, device);
      await showReaderBars(page);
      await tap(page, byId(page, 'readerBack'));
      await byId(page, 'readerPage').waitFor({ state: 'detached', ...wait });
      if (indicator) await homeIndicator(page, false);
      await tap(page, backButton(page));
      await byId(page, 'detailBookmarks').waitFor({ state: 'detached', ...wait });
      await tap(page, glyphButton(page, 'ion-close-round'));
      await byId(page, 'searchBar').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: a tap on the drawn synopsis; the chapter rows after a turned reader`, async () => {
      await serveLongSynopsis(feed.base, feedRoot);
      await openSearch(page);
      await page.locator('.v[data-aid="historyTags"]', { hasText: kComic }).waitFor(wait);
      await searchTitlesHeadWhatTheyName(page, `${p}, a history`);
      await openComicFromSearch(page);
      await page.waitForFunction(() => document.querySelector('.v[data-aid="detailSynopsis"]')
        ?.textContent.includes('hundred years'), null, wait);
      await synopsisAnswersItsTap(page);
      await rowsFitAfterATurnedReader(page, device);
      await tap(page, backButton(page));
      await byId(page, 'detailSynopsis').waitFor({ state: 'detached', ...wait });
      await tap(page, glyphButton(page, 'ion-close-round'));
      await byId(page, 'searchBar').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `${p}: the detail page of a favourite whose document does not load`, async () => {
      await failedDetailFromTheShelf(page, bothWays);
    });

    await step(page, `${p}: Downloads`, async () => {
      await tap(page, buttonTitled(page, 'Downloads'));
      await tapAwayGuide(page, kDownloadsGuide);
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-kind="label"]')]
        .some((l) => /^1 chapters?, \d+ pages?$/.test(l.textContent.trim())), null, wait);
      await bothWays('07-downloads');
    });

    await step(page, `${p}: More, settings and backup`, async () => {
      await tap(page, buttonTitled(page, 'More'));
      await labelText(page, 'Backup and restore').waitFor(wait);
      await bothWays('08-more');
      await tap(page, labelText(page, 'Settings'));
      await labelText(page, 'Check for new chapters').waitFor(wait);
      await bothWays('09-settings');
      await tap(page, buttonTitled(page, 'More'));
      await tap(page, labelText(page, 'Backup and restore'));
      await buttonTitled(page, 'Back up now').waitFor(wait);
      await bothWays('10-backup');
    });

    await step(page, `${p}: the status bar's messages drawn below the sensor housing, upright and turned`, async () => {
      // Where a housing or an inset can lie over the words, and on the narrowest screen, whose lines break most;
      // every other device draws a message as these do, and every shot's check reads any message it shows.
      if (device.safe[0] > 0 || device.name === 'phone-3.5') {
        await backupMessagesReadable(page, home, device);
        await downloadMessagesReadable(page, device);
      }
      assert.equal(await app.stop(), 0, app.output());
      await landingPageStatusBar(program, device);
    });
  } finally {
    feed.stop();
    silentHost.close();
    await page.context().close();
  }
}

// One suite a device, each named after it (devicesPhone35, ...).
export function devicesSuites(program) {
  return kDevices.map((device) => {
    const name = `devices${device.name.replace(/^./, (c) => c.toUpperCase()).replace(/[-.]/g, '')}`;
    const suite = async () => everyScreen(program, device);
    Object.defineProperty(suite, 'name', { value: name });
    return suite;
  });
}
