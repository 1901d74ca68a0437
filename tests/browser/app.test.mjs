// The inkshelf process in a real headless Chromium, on its built-in sample catalogue: the first launch's
// notice is answered, a tab is chosen, a later launch shows the source list and a tap on a source switches
// to it, and a tablet is rotated.
//   node app.test.mjs <inkshelf program> <screenshot folder>
import assert from 'node:assert/strict';
import {
  buttonTitled, centre, labelText, openBrowser, passLaunchAd, runSuites, screenSize, shot, startProgram, step, tap,
  tempDir, useScreenshotFolder, wait, waitForSourceSwitch,
} from './harness.mjs';
import { detailSuites } from './app/detail.mjs';
import { libraryBackup, libraryNotification, libraryPhone, libraryTablet } from './app/library.mjs';
import { searchSuites } from './app/search.mjs';
import { adsSuites } from './app/ads.mjs';
import { homePhone, homeTablet } from './app/home.mjs';
import { downloadsSuite } from './app/downloads.mjs';
import { shelfSuites } from './app/shelf.mjs';
import { chapterMovesSuite, stripSuite } from './app/strip.mjs';
import { bookmarksSuite } from './app/bookmarks.mjs';
import { sourcesSuites } from './app/sources.mjs';
import { popoverSuite } from './app/popover.mjs';
import { readerAdsSuites } from './app/readerads.mjs';
import { cloudSuite } from './app/cloud.mjs';
import { appearanceSuite, failureLabelSuite } from './app/appearance.mjs';
import { tourBackSuite } from './app/tourback.mjs';
import { readerChromeSuite } from './app/readerchrome.mjs';
import { spreadSuite, turnZoomSuites, zoomBackSuites } from './app/spread.mjs';
import { screensSuites } from './app/screens.mjs';
import { handoffSuites } from './app/handoffs.mjs';
import { readerTurnsSuites } from './app/readerturns.mjs';
import { orientationSuites } from './app/orientations.mjs';
import { doorsSuites } from './app/doors.mjs';
import { relaunchSuite } from './app/relaunch.mjs';
import { statusBarSuites } from './app/statusbar.mjs';
import { darkSuites } from './app/dark.mjs';
import { devicesSuites } from './app/devices.mjs';
import { appearanceSwitchSuites } from './app/switches.mjs';

const [program, shotsArg] = process.argv.slice(2);
if (!program) {
  console.error('usage: node app.test.mjs <inkshelf program> <screenshot folder>');
  process.exit(2);
}
useScreenshotFolder(shotsArg);

const kNotice = 'Welcome to the sample catalogue';
const kSourceIntro = 'Choose your sources';

const startInkshelf = (home, device) =>
  startProgram(program, ['--display-port', '0', '--home', home, '--device', device]);

// The title the navigation bar shows.
const navigationTitle = (page) =>
  page.locator('.v[data-type="NavigationBar"] .v[data-kind="label"]').last().textContent();

async function waitForTitle(page, title) {
  await page.waitForFunction((t) => {
    const labels = document.querySelectorAll('.v[data-type="NavigationBar"] .v[data-kind="label"]');
    return [...labels].some((l) => l.textContent.trim() === t);
  }, title, wait);
}

async function gone(locator) {
  await locator.waitFor({ state: 'detached', ...wait });
}

async function phone() {
  const home = tempDir('inkshelf-browser-home-');
  let app = await startInkshelf(home, 'phone');
  const page = await openBrowser({ width: 900, height: 900 });

  await step(page, 'the display refuses a request without its token', async () => {
    const origin = new URL(app.link).origin;
    assert.equal((await page.request.get(origin + '/')).status(), 403);
    assert.equal((await page.request.get(origin + '/api/snapshot?token=' + '0'.repeat(32))).status(), 403);
  });

  await step(page, 'the first launch draws the favourites tab and the notice at the phone size', async () => {
    await page.goto(app.link);
    await labelText(page, kNotice).waitFor(wait);
    assert.deepEqual(await screenSize(page), ['375px', '667px']);
    await waitForTitle(page, 'Favourites');
    await shot(page, '01-phone-first-launch-notice.png');
  });

  await step(page, 'the notice closes when its button is pressed', async () => {
    await tap(page, buttonTitled(page, 'OK'));
    await gone(labelText(page, kNotice));
    await shot(page, '02-phone-favourites.png');
  });

  await step(page, 'a tap on a tab button shows that tab', async () => {
    await tap(page, buttonTitled(page, 'Home'));
    await waitForTitle(page, 'Home');
    await shot(page, '03-phone-home-tab.png');
  });

  await step(page, 'the process ends cleanly on SIGTERM', async () => {
    assert.equal(await app.stop(), 0, app.output());
  });

  app = await startInkshelf(home, 'phone');

  await step(page, 'a later launch presents the source list with its introduction', async () => {
    await page.goto(app.link);
    await passLaunchAd(page);
    await labelText(page, kSourceIntro).waitFor(wait);
    await waitForTitle(page, 'Sources');
    await labelText(page, 'InkHarbor').waitFor(wait);
    await shot(page, '04-phone-source-list-intro.png');
    await tap(page, buttonTitled(page, 'Got it'));
    await gone(labelText(page, kSourceIntro));
    await shot(page, '05-phone-source-list.png');
  });

  await step(page, 'a tap on a source row switches to it and closes the list', async () => {
    await tap(page, labelText(page, 'InkHarbor'));
    await waitForSourceSwitch(page, 'InkHarbor');
    await shot(page, '06-phone-source-switched.png');
    await gone(labelText(page, 'Sources'));
    await waitForTitle(page, 'Favourites');
    await shot(page, '07-phone-source-list-closed.png');
  });
}

async function tablet() {
  const app = await startInkshelf(tempDir('inkshelf-browser-home-'), 'tablet');
  const page = await openBrowser({ width: 1300, height: 1200 });

  await step(page, 'a tablet draws at its size', async () => {
    await page.goto(app.link);
    await labelText(page, kNotice).waitFor(wait);
    assert.deepEqual(await screenSize(page), ['768px', '1024px']);
    await tap(page, buttonTitled(page, 'OK'));
    await gone(labelText(page, kNotice));
    await shot(page, '08-pad-portrait.png');
  });

  await step(page, 'rotating the tablet lays the screen out in landscape', async () => {
    await page.click('[data-orientation="landscapeLeft"]');
    await page.waitForFunction(() => document.getElementById('screen').style.width === '1024px', null, wait);
    assert.match(await page.textContent('#device-info'), /landscapeLeft/);
    // The tab bar spans the landscape width and its buttons are hit where they are drawn.
    const screen = await page.locator('#screen').boundingBox();
    const bar = await page.locator('.v[data-type="TabBar"]').first().boundingBox();
    assert.ok(Math.abs(bar.width - screen.width) < 2, `tab bar ${bar.width} of ${screen.width}`);
    await tap(page, buttonTitled(page, 'Home'));
    await waitForTitle(page, 'Home');
    assert.equal((await navigationTitle(page)).trim(), 'Home');
    const { x } = await centre(labelText(page, 'Home').last());
    assert.ok(x > screen.x, 'the title is drawn on the screen');
    await shot(page, '09-pad-landscape-home.png');
  });
}

await runSuites(
  libraryPhone,
  libraryTablet,
  libraryBackup,
  phone,
  tablet,
  homePhone,
  homeTablet,
  ...adsSuites(program),
  ...detailSuites(program),
  ...searchSuites(program),
  downloadsSuite(program),
  ...shelfSuites(program),
  stripSuite(program),
  chapterMovesSuite(program),
  bookmarksSuite(program),
  ...sourcesSuites(program),
  popoverSuite(program),
  ...readerAdsSuites(program),
  cloudSuite(program),
  appearanceSuite(program),
  failureLabelSuite(program),
  tourBackSuite(program),
  readerChromeSuite(program),
  spreadSuite(program),
  ...turnZoomSuites(program),
  ...zoomBackSuites(program),
  ...screensSuites(program),
  ...handoffSuites(program),
  ...readerTurnsSuites(program),
  ...orientationSuites(program),
  libraryNotification,
  ...doorsSuites(program),
  relaunchSuite(program),
  ...statusBarSuites(program),
  ...darkSuites(program),
  ...devicesSuites(program),
  ...appearanceSwitchSuites(program),
);
