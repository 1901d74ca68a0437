// The source list on a phone as a person uses it: opened from the Home tab, it covers the screen down to
// its bottom edge; a row opened by its arrow is 300 points high and stands whole in the list, and its
// introduction chooses nothing; a switch redraws the former website's row; the circle of an indexed website of the same
// language edits what search covers without switching; and the browser's console stays free of errors.
import assert from 'node:assert/strict';
import {
  answered, buttonTitled, centre, labelText, openBrowser, shot, startProgram, step, tap, tempDir, wait, watchConsole,
} from '../harness.mjs';

const kGuide = 'Tap here to choose where your comics come from';
const glyph = (page, name) => page.locator(`.glyph[title="${name}"]`).first();
const rowOf = (page, site) =>
  page.locator('.v[data-type="MangaSourceCell"]').filter({ has: labelText(page, site) }).first();
const part = (page, site, id) => rowOf(page, site).locator(`.v[data-aid="${id}"]`).first();
const hudShown = (page) => page.locator('.hud').count().then((n) => n > 0);

// Until the display has drawn two more snapshots (or none comes: nothing changes any more).
async function settle(page) {
  const v = await page.evaluate(() => Number(document.body.dataset.version || 0));
  await page.waitForFunction((v0) => Number(document.body.dataset.version || 0) >= v0 + 2, v, { timeout: 2000 })
    .catch(() => {});
}

// What a row shows: its name's colour, whether its circle is ticked and the circle's stroke.
const rowLook = (page, site) => page.evaluate((s) => {
  const row = [...document.querySelectorAll('.v[data-type="MangaSourceCell"]')].find((r) =>
    r.querySelector('.v[data-aid="mangaSourceLabel"]').textContent.trim() === s);
  if (!row) return null;
  const box = row.querySelector('.v[data-aid="checkbox"] .box');
  return {
    name: getComputedStyle(row.querySelector('.v[data-aid="mangaSourceLabel"] .label')).color,
    ticked: box.textContent === '✓',
    stroke: getComputedStyle(box).borderTopColor,
  };
}, site);

const kBlue = 'rgb(5, 120, 255)';
const kGrey = 'rgb(64, 64, 64)';
const kCyan = 'rgba(0, 178, 238, 0.8)';

// The list's frame on the screen, from the view tree the display draws: frames are relative to their
// superview's bounds, which a scroll view moves by its offset.
async function tableFrameOnScreen(page, link) {
  const url = new URL(link);
  const res = await page.request.get(`${url.origin}/api/snapshot?token=${url.searchParams.get('token')}`);
  assert.equal(res.status(), 200);
  const { snapshot } = await res.json();
  const find = (v, x, y) => {
    const [fx, fy] = v.frame;
    const ax = x + fx;
    const ay = y + fy;
    if (v.controller === 'SourceSwitcherViewController') {
      const table = (v.subviews || []).find((s) => 'contentOffset' in s);
      if (table) {
        return { table: [ax + table.frame[0], ay + table.frame[1], table.frame[2], table.frame[3]],
          view: [ax, ay, v.frame[2], v.frame[3]] };
      }
    }
    const [bx, by] = v.boundsOrigin || [0, 0];
    for (const s of v.subviews || []) {
      const found = find(s, ax - bx, ay - by);
      if (found) return found;
    }
    return null;
  };
  return { ...find(snapshot.window, 0, 0), screen: snapshot.screen.bounds };
}

async function switchTo(page, site) {
  await tap(page, labelText(page, site));
  await page.locator('.hud .label-text').filter({ hasText: /^Done$/ }).first().waitFor(wait);
}

async function openList(page) {
  await tap(page, glyph(page, 'ion-earth'));
  await labelText(page, 'Sources').waitFor(wait);
  await settle(page);
}

export function sourcesSuites(program) {
  return [sourcesPhone, sourcesTablet];

  async function sourcesPhone() {
    const app = await startProgram(program, ['--display-port', '0', '--home', tempDir('inkshelf-sources-home-'),
      '--device', 'phone']);
    const page = await openBrowser({ width: 900, height: 900 });
    const consoleErrors = watchConsole(page);
    await page.goto(app.link);
    await tap(page, buttonTitled(page, 'OK')); // the first launch's notice
    await tap(page, buttonTitled(page, 'Home'));
    await labelText(page, kGuide).waitFor(wait);
    await tap(page, labelText(page, kGuide));
    await labelText(page, kGuide).waitFor({ state: 'detached', ...wait });

    await step(page, 'sources: the list covers the phone screen down to its bottom edge', async () => {
      await tap(page, glyph(page, 'ion-earth'));
      await labelText(page, 'Choose your sources').waitFor(wait);
      await shot(page, 'sources-01-introduction.png');
      await tap(page, buttonTitled(page, 'Got it'));
      await labelText(page, 'Choose your sources').waitFor({ state: 'detached', ...wait });
      await settle(page);

      const { table, screen } = await tableFrameOnScreen(page, app.link);
      assert.ok(table, 'the list is in the view tree');
      assert.equal(table[1] + table[3], screen[3], `the list ends at ${table[1] + table[3]} of ${screen[3]}`);
      const shown = await page.locator('#screen').boundingBox();
      const drawn = await page.locator('.v[data-type="ExpandableTableView"]').first().boundingBox();
      assert.ok(Math.abs(drawn.y + drawn.height - (shown.y + shown.height)) < 1, 'drawn down to the bottom');
      // The point just above the screen's bottom edge belongs to the list.
      assert.ok(await page.evaluate(([x, y]) =>
        !!document.elementFromPoint(x, y)?.closest('.v[data-type="ExpandableTableView"]'),
      [shown.x + shown.width / 2, shown.y + shown.height - 3]));
      await shot(page, 'sources-02-list.png');
    });

    await step(page, 'sources: a row opened by its arrow is 300 points high and stands whole in the list', async () => {
      // PanelBay near the top keeps the list at its top; the last row takes the list to its end.
      for (const site of ['PanelBay', 'コミック港']) {
        await tap(page, part(page, site, 'expandButton'));
        await part(page, site, 'intro').waitFor(wait);
        await settle(page);
        const { screen } = await tableFrameOnScreen(page, app.link);
        const shown = await page.locator('#screen').boundingBox();
        const scale = shown.width / screen[2];
        const row = await rowOf(page, site).boundingBox();
        const top = (row.y - shown.y) / scale;
        const bottom = (row.y + row.height - shown.y) / scale;
        assert.ok(Math.abs(row.height / scale - 300) < 1, `${site} is ${row.height / scale} points high`);
        assert.ok(top >= 64 - 0.5 && bottom <= screen[3] + 0.5, `${site} stands from ${top} to ${bottom}`);
        if (site === 'PanelBay') assert.ok(Math.abs(top - (64 + 34 + 2 * 44)) < 1, 'the list stays at its top');
        else assert.ok(Math.abs(bottom - screen[3]) < 1, 'the list at its end');
        // At the list's end its first header has scrolled up under the bars: pictured at the top only.
        if (site === 'PanelBay') await shot(page, 'sources-03-open-top-row.png');

        // The introduction is for reading: a click on it chooses nothing.
        // A switch shows its HUD in the tap's own answer: the click is heard and drawn before the check.
        const click = answered(page, 'tap');
        await tap(page, part(page, site, 'intro'));
        await click;
        await settle(page);
        assert.equal(await hudShown(page), false, 'no switch started');
        await tap(page, part(page, site, 'expandButton'));
        await part(page, site, 'intro').waitFor({ state: 'detached', ...wait });
        assert.equal(await hudShown(page), false, 'no switch started');
        await labelText(page, 'Sources').waitFor(wait);
      }
    });

    await step(page, 'sources: a switch in the same language redraws the former website as searched', async () => {
      await switchTo(page, 'InkHarbor');
      // The former website's index is built: its name stays blue, its circle now says "searched".
      assert.deepEqual(await rowLook(page, 'mangachan'), { name: kBlue, ticked: true, stroke: kCyan });
      assert.equal((await rowLook(page, 'InkHarbor')).ticked, true);
      await shot(page, 'sources-04-switched-same-language.png');
      await labelText(page, 'Sources').waitFor({ state: 'detached', ...wait });
    });

    await step(page, 'sources: the circle of an indexed website edits search and switches nothing', async () => {
      await openList(page);
      assert.deepEqual(await rowLook(page, 'mangachan'), { name: kBlue, ticked: true, stroke: kCyan });
      await tap(page, part(page, 'mangachan', 'checkbox'));
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-type="MangaSourceCell"]')]
        .some((r) => r.textContent.includes('mangachan') && r.querySelector('.box').textContent === ''), null, wait);
      await settle(page);
      assert.equal(await hudShown(page), false, 'no switch started');
      assert.deepEqual(await rowLook(page, 'mangachan'), { name: kBlue, ticked: false, stroke: kGrey });
      await shot(page, 'sources-05-left-out-of-search.png');
      await tap(page, part(page, 'mangachan', 'checkbox'));
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-type="MangaSourceCell"]')]
        .some((r) => r.textContent.includes('mangachan') && r.querySelector('.box').textContent === '✓'), null, wait);
      assert.equal(await hudShown(page), false, 'no switch started');
    });

    await step(page, 'sources: a switch to another language redraws the former website\'s row', async () => {
      await switchTo(page, '漫画岛');
      for (const site of ['InkHarbor', 'mangachan']) {
        assert.deepEqual(await rowLook(page, site), { name: kGrey, ticked: false, stroke: kGrey }, site);
      }
      assert.equal((await rowLook(page, '漫画岛')).ticked, true);
      await shot(page, 'sources-06-switched-language.png');
      await labelText(page, 'Sources').waitFor({ state: 'detached', ...wait });
    });

    await step(page, 'sources: the browser console showed no error', async () => {
      assert.deepEqual(consoleErrors, []);
    });
  }

  async function sourcesTablet() {
    const app = await startProgram(program, ['--display-port', '0', '--home', tempDir('inkshelf-sources-home-'),
      '--device', 'tablet']);
    const page = await openBrowser({ width: 1300, height: 1200 });
    const consoleErrors = watchConsole(page);
    await page.goto(app.link);
    await tap(page, buttonTitled(page, 'OK'));
    await tap(page, buttonTitled(page, 'Home'));
    await labelText(page, kGuide).waitFor(wait);
    await tap(page, labelText(page, kGuide));
    await labelText(page, kGuide).waitFor({ state: 'detached', ...wait });

    await step(page, 'sources: on a tablet the list fills its sheet, and a tap beside closes it', async () => {
      await tap(page, glyph(page, 'ion-earth'));
      await tap(page, buttonTitled(page, 'Got it'));
      await labelText(page, 'Choose your sources').waitFor({ state: 'detached', ...wait });
      await settle(page);
      const { table, view } = await tableFrameOnScreen(page, app.link);
      assert.ok(table, 'the list is in the view tree');
      assert.equal(table[1] + table[3], view[1] + view[3],
        `the list ends at ${table[1] + table[3]} of ${view[1] + view[3]}`);
      await shot(page, 'sources-07-pad-sheet.png');
      // An opened row is 200 points high in the sheet.
      await tap(page, part(page, 'PanelBay', 'expandButton'));
      await part(page, 'PanelBay', 'intro').waitFor(wait);
      await settle(page);
      const shown = await page.locator('#screen').boundingBox();
      const { screen } = await tableFrameOnScreen(page, app.link);
      const row = await rowOf(page, 'PanelBay').boundingBox();
      const height = row.height / (shown.width / screen[2]);
      assert.ok(Math.abs(height - 200) < 1, `PanelBay is ${height} points high`);
      await shot(page, 'sources-08-pad-open-row.png');
      // A later tap beside the sheet closes it.
      const sheet = await page.locator('#screen').boundingBox();
      await page.mouse.click(sheet.x + 20, sheet.y + sheet.height / 2);
      await labelText(page, 'Sources').waitFor({ state: 'detached', ...wait });
      assert.deepEqual(consoleErrors, []);
    });
  }
}
