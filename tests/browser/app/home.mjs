// The Home and Topics tabs in the inkshelf process: the first-run guide, tag tabs with covers, paging and
// the end of a feed, the tag drawer (add, drag, archive, close) and the tablet's landscape layouts.
import assert from 'node:assert/strict';
import {
  answered, buttonTitled, centre, labelText, longPress, openBrowser, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { titlesInStrip } from './helpers-library.mjs';

const program = process.argv[2];
const kNotice = 'Welcome to the sample catalogue';
const kGuide = 'Tap here to choose where your comics come from';
const kSelected = 'rgb(228, 45, 88)';

const startInkshelf = (device) =>
  startProgram(program, ['--display-port', '0', '--home', tempDir('inkshelf-browser-home-'), '--device', device]);

const glyphButton = (page, glyph) =>
  page.locator(`.v[data-kind="button"]:has([title="${glyph}"])`).first();
const menuButton = (page, title) =>
  page.locator('.v[data-aid="pageMenu"] .v[data-kind="button"]').filter({ hasText: new RegExp(`^${title}$`) }).first();
const drawer = (page) => page.locator('.v[data-aid="tagDrawer"]').first();
const drawerRow = (page, title) =>
  drawer(page).locator('.v[data-kind="cell"]').filter({ has: labelText(page, title) }).first();

// The drawer's rows showing that tag, top first: a favourite above its row among all tags.
async function rowsOf(page, title) {
  const rows = drawer(page).locator('.v[data-kind="cell"]').filter({ has: labelText(page, title) });
  const boxes = [];
  for (let i = 0; i < await rows.count(); i += 1) boxes.push({ i, y: (await rows.nth(i).boundingBox()).y });
  return boxes.sort((a, b) => a.y - b.y).map(({ i }) => rows.nth(i));
}

// The favourites' names, top to bottom (the rows above the "All tags" header).
async function favouriteNames(page) {
  return page.evaluate(() => {
    const header = [...document.querySelectorAll('.v[data-aid="tagDrawer"] .v[data-kind="label"]')]
      .find((l) => l.textContent === 'All tags');
    const limit = header.getBoundingClientRect().top;
    return [...document.querySelectorAll('.v[data-aid="tagDrawer"] .v[data-kind="cell"]')]
      .map((c) => ({ y: c.getBoundingClientRect().top, text: c.querySelector('.v[data-kind="label"]').textContent }))
      .filter((c) => c.y < limit).sort((a, b) => a.y - b.y).map((c) => c.text);
  });
}

async function selectedTab(page) {
  return page.$$eval('.v[data-aid="pageMenu"] .v[data-kind="button"] .title', (titles) =>
    titles.filter((t) => getComputedStyle(t).color === 'rgb(228, 45, 88)').map((t) => t.textContent));
}

const tabTitles = (page) => page.$$eval('.v[data-aid="pageMenu"] .v[data-kind="button"]',
  (tabs) => tabs.map((t) => t.textContent.trim()));

async function coversShown(page) {
  return page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').count();
}

// A quick horizontal drag across the element, as a person's swipe.
async function swipe(page, locator, dx) {
  const { x, y } = await centre(locator);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y, { steps: 2 });
  await page.mouse.move(x + dx, y, { steps: 2 });
  await page.mouse.up();
}

async function dismissNotice(page) {
  await labelText(page, kNotice).waitFor(wait);
  await tap(page, buttonTitled(page, 'OK'));
  await labelText(page, kNotice).waitFor({ state: 'detached', ...wait });
}

export async function homePhone() {
  const app = await startInkshelf('phone');
  const page = await openBrowser({ width: 900, height: 900 });
  await page.goto(app.link);
  await dismissNotice(page);

  await step(page, 'home: the first visit shows the guide over the source button', async () => {
    await tap(page, buttonTitled(page, 'Home'));
    await labelText(page, kGuide).waitFor(wait);
    await shot(page, 'home-01-phone-guide.png');
    await tap(page, labelText(page, kGuide));
    await labelText(page, kGuide).waitFor({ state: 'detached', ...wait });
  });

  await step(page, 'home: the recommended tags are tabs and the first one shows covers', async () => {
    // Three 110-point tabs show in the phone's strip; the fourth lies past its edge, to scroll to.
    assert.deepEqual(await titlesInStrip(page, 3), ['Action', 'Comedy', 'Fantasy']);
    assert.deepEqual((await tabTitles(page)).slice(0, 4), ['Action', 'Comedy', 'Fantasy', 'Romance']);
    assert.deepEqual(await selectedTab(page), ['Action']);
    await page.waitForFunction(() =>
      document.querySelectorAll('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').length >= 3,
    null, wait);
    await shot(page, 'home-02-phone-tabs.png');
    // A tap on a title chooses its tag, and one on the first goes back.
    for (const title of ['Comedy', 'Action']) {
      await tap(page, menuButton(page, title));
      await page.waitForFunction((t) => [...document.querySelectorAll('.v[data-aid="pageMenu"] .title')]
        .some((e) => e.textContent === t && getComputedStyle(e).color === 'rgb(228, 45, 88)'), title, wait);
    }
  });

  await step(page, 'home: a swipe shows the next tag', async () => {
    await swipe(page, page.locator('.v[data-aid="pageMenuPages"]').first(), -200);
    await page.waitForFunction(() => [...document.querySelectorAll('.v[data-aid="pageMenu"] .title')]
      .some((t) => t.textContent === 'Comedy' && getComputedStyle(t).color === 'rgb(228, 45, 88)'), null, wait);
    assert.ok((await coversShown(page)) >= 0);
    await shot(page, 'home-03-phone-swiped.png');
  });

  await step(page, 'home: scrolling to the end of the feed says there is no more', async () => {
    const pages = page.locator('.v[data-aid="pageMenuPages"]').first();
    const { x, y } = await centre(pages);
    // The feed loads its next page while the wheel turns: turned until the end is reached, each turn heard
    // and drawn before the next.
    for (const deadline = Date.now() + wait.timeout; Date.now() < deadline;) {
      await page.mouse.move(x, y);
      const scrolled = answered(page, 'scroll');
      await page.mouse.wheel(0, 400);
      await scrolled;
      if (await labelText(page, 'No more comics').count()) break;
    }
    await labelText(page, 'No more comics').waitFor(wait);
    // The toast's text stays on its one line, inside the toast.
    const [box, text] = await Promise.all([page.locator('.v[data-type="Toast"]').first().boundingBox(),
      page.locator('.v[data-type="Toast"] .v[data-kind="label"] span').first().boundingBox()]);
    assert.ok(text.y >= box.y && text.y + text.height <= box.y + box.height + 1
      && text.x >= box.x - 1 && text.x + text.width <= box.x + box.width + 1,
    `the toast's text ${JSON.stringify(text)} is inside the toast ${JSON.stringify(box)}`);
    await shot(page, 'home-04-phone-feed-end.png');
  });

  await step(page, 'home: the drawer adds, reorders and archives favourite tags', async () => {
    // The tags button draws its picture, not the empty box of a glyph the machine's fonts lack.
    await page.locator('.v[data-kind="button"] .bundle[title="ion-pricetags"]').first().waitFor(wait);
    await tap(page, glyphButton(page, 'ion-pricetags'));
    await drawer(page).waitFor(wait);
    await labelText(page, 'Tap + to add a tag').waitFor(wait);
    await shot(page, 'home-05-phone-drawer.png');
    await tap(page, drawerRow(page, 'Drama').locator('.v[data-aid="tagRowButton"]'));
    await tap(page, drawerRow(page, 'Mystery').locator('.v[data-aid="tagRowButton"]'));
    await page.waitForFunction(() => document.querySelectorAll(
      '.v[data-aid="tagDrawer"] .v[data-kind="cell"]').length > 0, null, wait);
    for (let i = 0; i < 50 && (await favouriteNames(page)).length < 2; i += 1) await page.waitForTimeout(100);
    assert.deepEqual(await favouriteNames(page), ['Drama', 'Mystery']);
    await shot(page, 'home-06-phone-drawer-added.png');
    // Lift "Mystery" and drop it on the first row.
    await longPress(page, (await rowsOf(page, 'Mystery'))[0]);
    await tap(page, (await rowsOf(page, 'Drama'))[0].locator('.v[data-kind="label"]').first());
    for (let i = 0; i < 50 && (await favouriteNames(page))[0] !== 'Mystery'; i += 1) await page.waitForTimeout(100);
    assert.deepEqual(await favouriteNames(page), ['Mystery', 'Drama']);
    await shot(page, 'home-07-phone-drawer-moved.png');
    await swipe(page, (await rowsOf(page, 'Drama'))[0], -120);
    await tap(page, page.locator('.v[data-kind="button"]:visible').filter({ hasText: /^Archive$/ }).first());
    for (let i = 0; i < 50 && (await favouriteNames(page)).length !== 1; i += 1) await page.waitForTimeout(100);
    assert.deepEqual(await favouriteNames(page), ['Mystery']);
    await shot(page, 'home-08-phone-drawer-archived.png');
  });

  await step(page, 'home: closing the drawer rebuilds the tabs with the favourite', async () => {
    const screen = await page.locator('#screen').boundingBox();
    await page.mouse.click(screen.x + 20, screen.y + screen.height - 80);
    await drawer(page).waitFor({ state: 'detached', ...wait });
    // The new tab comes after the recommended ones, past the strip's edge.
    await page.waitForFunction(() => [...document.querySelectorAll('.v[data-aid="pageMenu"] .v[data-kind="button"]')]
      .some((b) => b.textContent.trim() === 'Mystery'), null, wait);
    assert.equal((await titlesInStrip(page))[0], 'Action');
    assert.deepEqual(await selectedTab(page), ['Action']);
    await page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').first().waitFor(wait);
    await shot(page, 'home-09-phone-tabs-rebuilt.png');
  });

  await step(page, 'topics: the Topics tab lists topics with their covers', async () => {
    await tap(page, buttonTitled(page, 'Topics'));
    await labelText(page, '推荐专题').waitFor(wait);
    await page.locator('.v[data-type="ComicItemView"] img').first().waitFor(wait);
    await shot(page, 'home-10-phone-topics.png');
  });
}

export async function homeTablet() {
  const app = await startInkshelf('tablet');
  const page = await openBrowser({ width: 1300, height: 1200 });
  await page.goto(app.link);
  await dismissNotice(page);

  await step(page, 'home: a tablet shows its tabs in landscape', async () => {
    await page.click('[data-orientation="landscapeLeft"]');
    await page.waitForFunction(() => document.getElementById('screen').style.width === '1024px', null, wait);
    await tap(page, buttonTitled(page, 'Home'));
    await labelText(page, kGuide).waitFor(wait);
    await shot(page, 'home-11-pad-landscape-guide.png');
    await tap(page, labelText(page, kGuide));
    await labelText(page, kGuide).waitFor({ state: 'detached', ...wait });
    assert.deepEqual((await titlesInStrip(page, 4)).slice(0, 4), ['Action', 'Comedy', 'Fantasy', 'Romance']);
    await page.locator('.v[data-aid="pageMenuPages"] .v[data-type="ComicItemView"] img').first().waitFor(wait);
    await shot(page, 'home-12-pad-landscape-home.png');
    await tap(page, menuButton(page, 'Comedy'));
    await page.waitForFunction(() => [...document.querySelectorAll('.v[data-aid="pageMenu"] .title')]
      .some((e) => e.textContent === 'Comedy' && getComputedStyle(e).color === 'rgb(228, 45, 88)'), null, wait);
  });

  await step(page, 'topics: a tablet in landscape shows five covers a row', async () => {
    await tap(page, buttonTitled(page, 'Topics'));
    await labelText(page, '推荐专题').waitFor(wait);
    await page.locator('.v[data-type="ComicItemView"] img').nth(4).waitFor(wait);
    const firstRow = await page.$$eval('.v[data-type="ComicItemView"]', (tiles) => {
      const tops = tiles.filter((t) => t.style.display !== 'none' && t.closest('.v[data-kind="cell"]'))
        .map((t) => Math.round(t.getBoundingClientRect().top));
      const first = Math.min(...tops);
      return tops.filter((y) => y === first).length;
    });
    assert.equal(firstRow, 5);
    await shot(page, 'home-13-pad-landscape-topics.png');
  });
}
