// The search screen in the inkshelf process: opened from the Home tab, the source list reached from it to
// switch websites (which builds their indexes), suggestions while typing, results from every English
// website with their covers, the advanced popover, and the history kept across openings; on a tablet,
// two results a row in both orientations.
import assert from 'node:assert/strict';
import {
  buttonTitled, byId, labelText, openBrowser, shot, startProgram, step, tap, tempDir, wait, waitForSourceSwitch,
  waitForText,
} from '../harness.mjs';

const glyph = (page, name) => page.locator(`.glyph[title="${name}"]`).first();
const searchField = (page) => page.locator('.v[data-aid="searchBar"] input').first();

async function gone(locator) {
  await locator.waitFor({ state: 'detached', ...wait });
}

async function launch(program, device, viewport) {
  const app = await startProgram(program, ['--display-port', '0', '--home', tempDir('inkshelf-search-home-'),
    '--device', device]);
  const page = await openBrowser(viewport);
  await page.goto(app.link);
  await tap(page, buttonTitled(page, 'OK')); // the first launch's notice
  await tap(page, buttonTitled(page, 'Home'));
  // The Home tab's first-visit guide covers its bar buttons until it is tapped away.
  const guide = labelText(page, 'Tap here to choose where your comics come from');
  await guide.waitFor(wait);
  await tap(page, guide);
  await guide.waitFor({ state: 'detached', ...wait });
  return page;
}

async function openSearch(page) {
  await tap(page, glyph(page, 'ion-search'));
  await byId(page, 'searchBar').waitFor(wait);
}

// A tap on a view once it stands still across two snapshots of the screen: the list may still move its
// rows as it learns which indexes are built. No new snapshot at all means nothing moves.
async function tapWhenStill(page, locator) {
  await locator.waitFor(wait);
  const version = () => page.evaluate(() => Number(document.body.dataset.version || 0));
  for (;;) {
    const v = await version();
    const before = await locator.boundingBox();
    const moved = await page.waitForFunction((v0) => Number(document.body.dataset.version || 0) >= v0 + 2, v,
      { timeout: 2000 }).then(() => true, () => false);
    const now = await locator.boundingBox();
    if (!moved || (now && before && now.x === before.x && now.y === before.y)) break;
  }
  await tap(page, locator);
}

async function switchTo(page, site, { intro = false } = {}) {
  await tap(page, glyph(page, 'ion-earth'));
  await labelText(page, 'Sources').waitFor(wait);
  if (intro) await tap(page, buttonTitled(page, 'Got it')); // the list's introduction, shown once
  await tapWhenStill(page, labelText(page, site));
  await waitForSourceSwitch(page, site);
  await gone(labelText(page, 'Sources'));
}

async function search(page, text) {
  await searchField(page).fill(text);
  await searchField(page).press('Enter');
  await page.waitForFunction(() => document.querySelectorAll('.v[data-type="SearchTableCell"]').length > 0,
    null, wait);
}

// The website labels of the drawn result halves that show a result.
const resultSites = (page) => page.$$eval('.v[data-type="SearchTableCell"] .v[data-kind="label"]',
  (labels) => labels.map((l) => l.textContent.trim()));

export function searchSuites(program) {
  async function searchPhone() {
    const page = await launch(program, 'phone', { width: 900, height: 900 });

    await step(page, 'the Home tab opens the search screen with its start view', async () => {
      await openSearch(page);
      await byId(page, 'keywordSphere').waitFor(wait);
      await byId(page, 'clearHistory').waitFor(wait);
      await shot(page, 'search-01-phone-start.png');
    });

    await step(page, 'switching to InkHarbor and PanelBay and back from the globe builds their indexes', async () => {
      // A website switched to for the first time builds its index after the switch: the label counts it
      // once it is built, without the screen being opened again.
      await switchTo(page, 'InkHarbor', { intro: true });
      await waitForText(page, 'websiteLabel', 'InkHarbor: 40');
      await switchTo(page, 'PanelBay');
      await waitForText(page, 'websiteLabel', 'PanelBay: 40');
      await switchTo(page, 'mangachan');
      await waitForText(page, 'websiteLabel', 'mangachan: 40');
      await shot(page, 'search-02-phone-back-on-mangachan.png');
    });

    await step(page, 'typing shows suggestions without taking the keyboard away', async () => {
      await searchField(page).fill('Lonely Dra');
      await byId(page, 'suggestionPopover').waitFor(wait);
      await labelText(page, 'Lonely Dragon').waitFor(wait);
      await shot(page, 'search-03-phone-suggestions.png');
    });

    await step(page, '"Lonely Dragon" finds a row on every English website, with covers', async () => {
      // The indexes of the websites switched to are built on the index queue after the switch.
      let sites = [];
      for (let i = 0; i < 20; i++) {
        await search(page, 'Lonely Dragon');
        sites = await resultSites(page);
        if (['InkHarbor', 'PanelBay'].every((s) => sites.includes(s))) break;
        await page.waitForTimeout(500);
      }
      await gone(byId(page, 'suggestionPopover'));
      for (const site of ['mangachan', 'InkHarbor', 'PanelBay']) assert.ok(sites.includes(site), `${site} in ${sites}`);
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-type="SearchTableCell"] img')]
        .filter((img) => img.complete && img.naturalWidth > 0).length >= 3, null, wait);
      await shot(page, 'search-04-phone-results.png');
    });

    await step(page, 'the advanced popover searches by genre', async () => {
      await searchField(page).fill(''); // the advanced search also narrows by the field's text
      await byId(page, 'keywordSphere').waitFor(wait);
      await tap(page, glyph(page, 'ion-funnel'));
      await byId(page, 'advancedConfirm').waitFor(wait);
      await shot(page, 'search-05-phone-advanced.png');
      await tap(page, page.locator('.v[data-type="TagStateListView"] .v[data-kind="cell"]').first());
      await page.locator('.v[data-type="TagStateListView"] .v[data-kind="label"]').filter({ hasText: /^\+ / })
        .first().waitFor(wait);
      await shot(page, 'search-06-phone-genre-included.png');
      await tap(page, byId(page, 'advancedConfirm'));
      await gone(byId(page, 'advancedConfirm'));
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-type="SearchTableCell"] img')]
        .filter((img) => img.complete && img.naturalWidth > 0).length >= 3, null, wait);
      await shot(page, 'search-07-phone-advanced-results.png');
    });

    await step(page, 'an advanced search without a match says so, and the filter button stays white', async () => {
      // No comic of the sample has more than three genres: four included genres and the completed status
      // match nothing.
      await tap(page, glyph(page, 'ion-funnel'));
      await byId(page, 'advancedConfirm').waitFor(wait);
      const cells = page.locator('.v[data-type="TagStateListView"] .v[data-kind="cell"]');
      for (let i = 1; i < 4; i += 1) await tap(page, cells.nth(i));
      const included = page.locator('.v[data-type="TagStateListView"] .v[data-kind="label"]').filter({ hasText: /^\+ / });
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-type="TagStateListView"] .v[data-kind="label"]')]
        .filter((l) => /^\+ /.test(l.textContent.trim())).length === 4, null, wait);
      assert.equal(await included.count(), 4);
      await tap(page, page.locator('.segmented > span').filter({ hasText: /^Completed$/ }).first());
      await tap(page, byId(page, 'advancedConfirm'));
      await gone(byId(page, 'advancedConfirm'));
      await labelText(page, '0 results').waitFor(wait);
      assert.equal(await page.locator('.v[data-type="SearchTableCell"]').count(), 0);
      // The filter button keeps its white icon while genres and a status narrow the results.
      assert.equal(await glyph(page, 'ion-funnel').evaluate((g) => getComputedStyle(g).color), 'rgb(255, 255, 255)');
      await shot(page, 'search-07b-phone-advanced-no-match.png');
      // Back to the start view: no results, no header.
      await searchField(page).fill('x');
      await searchField(page).fill('');
      await byId(page, 'keywordSphere').waitFor(wait);
      await gone(labelText(page, '0 results'));
    });

    await step(page, 'closing and reopening shows the search in the history', async () => {
      await tap(page, glyph(page, 'ion-close-round'));
      await gone(byId(page, 'searchBar'));
      await openSearch(page);
      await byId(page, 'historyTags').locator('.v[data-kind="button"]').filter({ hasText: /^Lonely Dragon$/ })
        .first().waitFor(wait);
      await shot(page, 'search-08-phone-history.png');
    });
  }

  async function searchTablet() {
    const page = await launch(program, 'tablet', { width: 1300, height: 1200 });

    await step(page, 'a tablet shows two results a row', async () => {
      await openSearch(page);
      await shot(page, 'search-09-pad-start.png');
      await search(page, 'Dragon');
      await byId(page, 'rightHalfCell').locator('.v[data-kind="label"]').filter({ hasText: /Dragon/ }).first()
        .waitFor(wait);
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-type="SearchTableCell"] img')]
        .filter((img) => img.complete && img.naturalWidth > 0).length >= 3, null, wait);
      await shot(page, 'search-10-pad-results.png');
    });

    await step(page, 'and two a row in landscape', async () => {
      await page.click('[data-orientation="landscapeLeft"]');
      await page.waitForFunction(() => document.getElementById('screen').style.width === '1024px', null, wait);
      await byId(page, 'rightHalfCell').locator('.v[data-kind="label"]').filter({ hasText: /Dragon/ }).first()
        .waitFor(wait);
      await page.waitForFunction(() => [...document.querySelectorAll('.v[data-type="SearchTableCell"] img')]
        .filter((img) => img.complete && img.naturalWidth > 0).length >= 3, null, wait);
      await shot(page, 'search-11-pad-landscape-results.png');
    });

    await step(page, 'the advanced popover on a tablet', async () => {
      await tap(page, glyph(page, 'ion-funnel'));
      await byId(page, 'advancedConfirm').waitFor(wait);
      await shot(page, 'search-12-pad-advanced.png');
    });
  }

  return [searchPhone, searchTablet];
}
