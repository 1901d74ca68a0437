// The top of the screen as a person sees it on a phone and a tablet, upright and turned: the status bar's
// clock and battery in white over the title bar's own colour, which reaches up under the status bar, the
// clock showing the machine's time; with the status bar hidden the title bar stands at the very top. Home,
// a comic's detail page (its favourite button's title whole in the button), the settings from More and
// from the reader, and the reader with its bars shown.
import assert from 'node:assert/strict';
import {
  answered, buttonTitled, byId, labelText, openBrowser, screenSize, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { openFirstHomeComic } from './handoffs.mjs';
import { answerNotice, backButton, kHomeGuide, showReaderBars, tapAwayGuide } from './helpers-library.mjs';

const kWhite = 'rgb(255, 255, 255)';
const kBrand = 'rgb(228, 45, 88)';

const kDevices = {
  phone: { name: 'phone', prefix: 'statusbar-phone', pad: false, viewport: { width: 900, height: 900 } },
  tablet: { name: 'tablet', prefix: 'statusbar-pad', pad: true, viewport: { width: 1300, height: 1200 } },
};

// The clock as the status bar shows it ("9:41"), for this minute and the ones either side of it.
function clockTimes() {
  const text = (d) => `${d.getHours() % 12 || 12}:${String(d.getMinutes()).padStart(2, '0')}`;
  const now = Date.now();
  return [now - 60000, now, now + 60000].map((t) => text(new Date(t)));
}

// The top of the screen, in points: the status bar, and the topmost title bar drawn with what its
// background covers.
const topEdge = (page) => page.evaluate(() => {
  const screen = document.getElementById('screen');
  const sr = screen.getBoundingClientRect();
  const scale = sr.width / parseFloat(screen.style.width);
  const pt = (v) => Math.round(v / scale * 10) / 10;
  const status = document.getElementById('status-bar');
  const shown = getComputedStyle(status).display !== 'none';
  const bars = [...document.querySelectorAll('.v[data-type="NavigationBar"]')]
    .filter((b) => b.offsetParent !== null && b.getBoundingClientRect().height > 0)
    .filter((b) => b.getBoundingClientRect().top - sr.top < 50 * scale);
  const bar = bars[bars.length - 1];
  const out = {
    statusShown: shown,
    statusHeight: shown ? pt(status.getBoundingClientRect().height) : 0,
    statusColour: getComputedStyle(status).color,
    time: status.querySelector('.time').textContent,
  };
  if (!bar) return out;
  const fill = bar.firstElementChild;
  const br = bar.getBoundingClientRect();
  const fr = fill.getBoundingClientRect();
  return {
    ...out,
    barTop: pt(br.top - sr.top),
    barBottom: pt(br.bottom - sr.top),
    fillTop: pt(fr.top - sr.top),
    fillBottom: pt(fr.bottom - sr.top),
    fill: getComputedStyle(fill).backgroundColor,
    fillImage: !!fill.querySelector('img'),
  };
});

// The status bar in white over the title bar, which stands right below it and draws its background from
// the screen's top edge down; with the status bar hidden, the bar at the top edge. `colour`: the bar's
// own colour, when it is a plain one.
async function expectTop(page, what, { statusShown, colour }) {
  const top = await topEdge(page);
  assert.equal(top.statusShown, statusShown, `${what}: the status bar ${statusShown ? 'shows' : 'is hidden'}`);
  assert.ok('barTop' in top, `${what}: a title bar is drawn at the top`);
  if (statusShown) {
    assert.equal(top.statusColour, kWhite, `${what}: white clock and battery`);
    assert.ok(clockTimes().includes(top.time), `${what}: the clock "${top.time}" shows the machine's time`);
    assert.equal(top.barTop, top.statusHeight, `${what}: the bar's frame right below the status bar`);
  } else {
    assert.equal(top.barTop, 0, `${what}: the bar at the top edge`);
  }
  assert.equal(top.barBottom - top.barTop, 44, `${what}: the bar keeps its height`);
  assert.equal(top.fillTop, 0, `${what}: the bar's background reaches the screen's top edge`);
  assert.equal(top.fillBottom, top.barBottom, `${what}: and ends at the bar's bottom`);
  if (colour) assert.equal(top.fill, colour, `${what}: in the bar's colour`);
  else assert.ok(top.fill !== 'rgba(0, 0, 0, 0)' || top.fillImage, `${what}: the bar's background is drawn`);
}

// The detail page's favourite button as drawn: its star and its title stand whole inside the button.
async function expectFavouriteWhole(page, what) {
  const drawn = await byId(page, 'detailFavorite').evaluate((el) => {
    const box = el.getBoundingClientRect();
    const parts = [...el.querySelectorAll(':scope > .c.button > :not(.background)')].map((p) => {
      const r = p.getBoundingClientRect();
      return [r.left, r.right];
    });
    return { box: [box.left, box.right], parts, text: el.textContent.trim() };
  });
  assert.ok(drawn.parts.length > 0 && drawn.text.length > 0, `${what}: the favourite button shows its title`);
  for (const [left, right] of drawn.parts) {
    assert.ok(left >= drawn.box[0] - 0.5 && right <= drawn.box[1] + 0.5,
      `${what}: "${drawn.text}" (${left}-${right}) stands whole in its button (${drawn.box[0]}-${drawn.box[1]})`);
  }
}

// Turns the device and waits until the process's answer is drawn; resolves with the screen's width then.
async function turn(page, orientation) {
  const done = answered(page, 'rotate');
  await page.click(`[data-orientation="${orientation}"]`);
  await done;
  return parseFloat((await screenSize(page))[0]);
}

// The screen showing, checked and pictured upright and turned (a phone's portrait-only screens stay
// upright, its status bar hidden in landscape), then upright again.
async function bothWays(page, device, name, { colour, statusHidden = false, phoneTurns = false, settled = async () => {} }) {
  await turn(page, 'portrait');
  await settled();
  await expectTop(page, `${name} upright`, { statusShown: !statusHidden, colour });
  await shot(page, `${device.prefix}-${name}-portrait.png`);
  const width = await turn(page, 'landscapeLeft');
  await settled();
  const turned = width > (device.pad ? 768 : 375);
  assert.equal(turned, device.pad || phoneTurns, `${name}: turned or kept upright`);
  // A phone turned to landscape shows no status bar. The reader may hide its bars once more as it settles
  // in its new shape: they are shown again and looked at again.
  const expected = { statusShown: !statusHidden && !(turned && !device.pad), colour };
  for (let attempt = 1; ; attempt++) {
    try {
      await expectTop(page, `${name} turned`, expected);
      break;
    } catch (e) {
      if (attempt >= 5) throw e;
      await settled();
    }
  }
  await shot(page, `${device.prefix}-${name}-landscape.png`);
  await turn(page, 'portrait');
  await settled();
}


// The reader's bars shown and staying shown: a turn may hide them again once the reader has laid itself
// out in the new shape, so they are asked for until both bars are drawn.
async function readerBarsSettled(page) {
  for (let attempt = 0; attempt < 5; attempt++) {
    await showReaderBars(page);
    // Both bars at rest where a person sees them: the toolbar on the bottom edge, the title bar at the top.
    const shown = await page.waitForFunction(() => {
      const sr = document.getElementById('screen').getBoundingClientRect();
      const scale = sr.width / parseFloat(document.getElementById('screen').style.width);
      const bar = [...document.querySelectorAll('.v[data-type="NavigationBar"]')].find((b) => b.offsetParent !== null);
      const tools = document.querySelector('.v[data-aid="readerToolbar"]');
      if (!bar || !tools || tools.offsetParent === null) return false;
      const top = (bar.getBoundingClientRect().top - sr.top) / scale;
      return Math.abs(tools.getBoundingClientRect().bottom - sr.bottom) < 2 && (top === 0 || top === 20);
    }, null, { timeout: 3000, polling: 50 }).then(() => true, () => false);
    if (shown) return;
  }
  assert.fail('the reader keeps its bars shown');
}

export function statusBarSuites(program) {
  const suite = (device) => Object.defineProperty(async () => {
    const app = await startProgram(program,
      ['--display-port', '0', '--home', tempDir('inkshelf-statusbar-home-'), '--device', device.name],
      { INKSHELF_NETWORK: 'wifi' });
    const page = await openBrowser(device.viewport);

    await step(page, `status bar (${device.name}): Home's red title bar reaches up under a white status bar`, async () => {
      await page.goto(app.link);
      await answerNotice(page);
      await tap(page, buttonTitled(page, 'Home'));
      await tapAwayGuide(page, kHomeGuide);
      await bothWays(page, device, 'home', { colour: kBrand });
    });

    await step(page, `status bar (${device.name}): the settings from More`, async () => {
      await tap(page, buttonTitled(page, 'More'));
      await labelText(page, 'Settings').waitFor(wait);
      await tap(page, labelText(page, 'Settings'));
      await labelText(page, 'Start screen: Favourites').waitFor(wait);
      await bothWays(page, device, 'settings', { colour: kBrand });
      await tap(page, backButton(page));
      await labelText(page, 'Start screen: Favourites').waitFor({ state: 'detached', ...wait });
      await tap(page, buttonTitled(page, 'Home'));
    });

    await step(page, `status bar (${device.name}): a comic's detail page`, async () => {
      await openFirstHomeComic(page);
      // Checked upright, turned and upright again.
      let turn = 0;
      await bothWays(page, device, 'detail', { settled: () => expectFavouriteWhole(page, `detail, turn ${turn++}`) });
    });

    await step(page, `status bar (${device.name}): the reader with its bars shown`, async () => {
      await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
      await byId(page, 'readerPage').waitFor(wait);
      await byId(page, 'readerToolbar').waitFor({ state: 'hidden', ...wait });
      await showReaderBars(page);
      await expectTop(page, 'reader', { statusShown: true });
      await bothWays(page, device, 'reader', { phoneTurns: true, settled: () => readerBarsSettled(page) });
    });

    await step(page, `status bar (${device.name}): the settings from the reader`, async () => {
      // The turns of the step before may hide the bars again once the reader has laid itself out, and a
      // tap meant for the settings button then lands on the page: asked again until the popover opens.
      for (let attempt = 0; ; attempt++) {
        await readerBarsSettled(page);
        await tap(page, byId(page, 'readerSettings')).catch(() => {});
        const opened = await byId(page, 'settingsMore').waitFor({ timeout: wait.timeout / 3 }).then(() => true, () => false);
        if (opened) break;
        assert.ok(attempt < 3, 'the reader opens its settings popover');
      }
      await tap(page, byId(page, 'settingsMore'));
      await labelText(page, 'General').waitFor(wait);
      // The reader behind them has gone full screen, its status bar hidden: on a phone the settings'
      // title bar takes the top edge, leaving no strip where the rows scroll through.
      if (device.pad) {
        await shot(page, `${device.prefix}-reader-settings-sheet.png`);
      } else {
        await bothWays(page, device, 'reader-settings', { colour: kBrand, statusHidden: true });
      }
      await tap(page, buttonTitled(page, 'Close'));
      await labelText(page, 'General').waitFor({ state: 'detached', ...wait });
    });

    await step(page, `status bar (${device.name}): the process ends cleanly`, async () => {
      assert.equal(await app.stop(), 0, app.output());
    });
  }, 'name', { value: device.pad ? 'statusBarTablet' : 'statusBarPhone' });
  return [suite(kDevices.phone), suite(kDevices.tablet)];
}
