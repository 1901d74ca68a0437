// The library carried by a cloud folder across two launches, as a sync tool would carry it between two
// devices: launch 1 favourites comics and backs them up from the backup screen; launch 2, with an empty
// home and the same folder, fills its shelf from the cloud at its first launch; then a sync tool drops a
// conflict copy (the other device's favourites) beside the backup while launch 2 runs: the app keeps it
// as a conflict version, and a long press on "Restore now" brings its comics to the shelf. A favourite
// removed there is uploaded by the next launch by itself; with every favourite deleted, the launch after
// brings them back from the cloud.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  buttonTitled, labelText, openBrowser, passLaunchAd, shot, startFeedServer, startProgram, step, tap, tempDir,
  wait,
} from '../harness.mjs';
import {
  answerNotice, backButton, closeLaunchSourceList, favouriteFromHome, kEmpty, kHomeGuide, kShelfGuide, longPress, shelfTiles,
  tapAwayGuide, tileNames, waitForTiles,
} from './helpers-library.mjs';

const kConflictCopy = 'comicBooks.sync-conflict-20261214-101500-ABC.dat';

// The process takes its cloud folder from INKSHELF_CLOUD_DIR and is on Wi-Fi (the backup needs it).
function startInkshelf(program, home, cloud, base) {
  const saved = { cloud: process.env.INKSHELF_CLOUD_DIR, network: process.env.INKSHELF_NETWORK };
  process.env.INKSHELF_CLOUD_DIR = cloud;
  process.env.INKSHELF_NETWORK = 'wifi';
  try {
    return startProgram(program, ['--display-port', '0', '--home', home, '--device', 'phone', '--config-base', base]);
  } finally {
    for (const [key, name] of [['cloud', 'INKSHELF_CLOUD_DIR'], ['network', 'INKSHELF_NETWORK']]) {
      if (saved[key] === undefined) delete process.env[name];
      else process.env[name] = saved[key];
    }
  }
}

async function until(what, predicate) {
  for (let i = 0; i < 300; i += 1) {
    if (predicate()) return;
    await new Promise((resolve) => { setTimeout(resolve, 100); });
  }
  assert.fail(`${what} did not happen within 30 s`);
}

async function openBackupScreen(page) {
  await tap(page, buttonTitled(page, 'More'));
  await tap(page, labelText(page, 'Backup and restore'));
  await buttonTitled(page, 'Back up now').waitFor(wait);
}

async function backToShelf(page) {
  await tap(page, backButton(page));
  await buttonTitled(page, 'Back up now').waitFor({ state: 'detached', ...wait });
  await tap(page, buttonTitled(page, 'Favourites'));
}

// The shelf as a reader sees it once it has settled: its one-time guide (when it is due) tapped away, no
// empty-shelf text, these tiles in this order, and every cover drawn.
async function shelfShows(page, names, { guide = false } = {}) {
  if (guide) await tapAwayGuide(page, kShelfGuide);
  await labelText(page, kEmpty).waitFor({ state: 'detached', ...wait });
  await waitForTiles(page, names);
  await page.waitForFunction((n) => {
    const covers = [...document.querySelectorAll(
      '.v[data-type="TouchableUICollectionView"] .v[data-type="ComicItemView"] img')]
      .filter((img) => img.offsetParent !== null);
    return covers.length >= n && covers.every((img) => img.complete && img.naturalWidth > 0);
  }, names.length, wait);
}

// Edit mode by a long press, then each named favourite removed with a confirmed tap, then Done.
async function deleteFromShelf(page, names) {
  await longPress(page, shelfTiles(page).first());
  await buttonTitled(page, 'Done').waitFor(wait);
  for (const name of names) {
    const left = (await tileNames(page)).filter((n) => n !== name);
    const tile = shelfTiles(page).filter({ hasText: name }).first();
    await tap(page, tile.locator('.v[data-kind="label"]').first());
    await labelText(page, `Remove "${name}" from my comics?`).waitFor(wait);
    await tap(page, buttonTitled(page, 'Confirm'));
    await waitForTiles(page, left);
  }
  await tap(page, buttonTitled(page, 'Done'));
  await buttonTitled(page, 'Read').waitFor(wait);
}

// A later launch: past the launch ad to the shelf.
async function openShelf(page, link) {
  await page.goto(link);
  await passLaunchAd(page);
  await buttonTitled(page, 'Favourites').waitFor(wait);
}

export function cloudSuite(program) {
  return async function cloud() {
    const feed = await startFeedServer(path.join(path.dirname(program), 'feedserver'));
    const folder = tempDir('inkshelf-browser-cloud-');
    const documents = path.join(folder, 'Documents');
    const page = await openBrowser({ width: 900, height: 900 });

    // Launch 1: two favourites, backed up by hand; a third one stays on this device only.
    const home1 = tempDir('inkshelf-browser-home-');
    let app = await startInkshelf(program, home1, folder, feed.base);
    const favourites = [];
    let otherDevice;
    await step(page, 'cloud: launch 1 favourites two comics', async () => {
      await page.goto(app.link);
      await answerNotice(page);
      await tap(page, buttonTitled(page, 'Home'));
      await tapAwayGuide(page, kHomeGuide);
      favourites.push(await favouriteFromHome(page, 0));
      favourites.push(await favouriteFromHome(page, 1));
      await tap(page, buttonTitled(page, 'Favourites'));
      // The first visit with a favourite shows the shelf's guide.
      await shelfShows(page, [...favourites].reverse(), { guide: true });
      await shot(page, 'cloud-01-launch1-shelf.png');
    });
    await step(page, 'cloud: launch 1 backs the favourites up from the backup screen', async () => {
      await openBackupScreen(page);
      await tap(page, buttonTitled(page, 'Back up now'));
      await tap(page, buttonTitled(page, 'Confirm'));
      await page.getByText('Favourites have been backed up to the cloud.').first().waitFor(wait);
      await shot(page, 'cloud-02-launch1-backed-up.png');
      assert.ok(fs.existsSync(path.join(documents, 'comicBooks.dat')));
      await backToShelf(page);
    });
    await step(page, 'cloud: launch 1 favourites a third comic that is not backed up', async () => {
      favourites.push(await favouriteFromHome(page, 2));
      assert.equal(await app.stop(), 0, app.output());
      // What this device now holds plays the other device's newer favourites later on.
      otherDevice = fs.readFileSync(path.join(home1, 'Documents', 'comicBooks.dat'));
      assert.ok(otherDevice.length > fs.statSync(path.join(documents, 'comicBooks.dat')).size);
    });

    // Launch 2: an empty home, the same cloud folder.
    const backedUp = fs.readFileSync(path.join(documents, 'comicBooks.dat'));
    const home2 = tempDir('inkshelf-browser-home-');
    app = await startInkshelf(program, home2, folder, feed.base);
    await step(page, 'cloud: launch 2 fills its empty shelf from the cloud', async () => {
      await page.goto(app.link);
      await answerNotice(page);
      await shelfShows(page, [favourites[1], favourites[0]]);
      await shot(page, 'cloud-03-launch2-restored.png');
    });
    await step(page, 'cloud: a conflict copy a sync tool drops while launch 2 runs is kept as a version', async () => {
      // Written as sync tools do: a hidden temporary file renamed into place.
      const temp = path.join(documents, `.syncthing.${kConflictCopy}.tmp`);
      fs.writeFileSync(temp, otherDevice);
      fs.renameSync(temp, path.join(documents, kConflictCopy));
      const kept = () => fs.readdirSync(documents).filter((f) => f.startsWith('comicBooks.dat.conflict-'));
      await until('the conflict copy resolved', () => !fs.existsSync(path.join(documents, kConflictCopy))
        && kept().length === 1);
      assert.deepEqual(fs.readFileSync(path.join(documents, kept()[0])), otherDevice);
      assert.deepEqual(fs.readFileSync(path.join(documents, 'comicBooks.dat')), backedUp);
      // Nothing changes on the shelf by itself.
      await waitForTiles(page, [favourites[1], favourites[0]]);
    });
    await step(page, 'cloud: a long press on Restore now brings the bigger conflict version to the shelf', async () => {
      await openBackupScreen(page);
      await longPress(page, buttonTitled(page, 'Restore now'));
      await labelText(page, 'Restore the biggest files from iCloud?').waitFor(wait);
      await shot(page, 'cloud-04-launch2-restore-biggest.png');
      await tap(page, buttonTitled(page, 'YES'));
      await page.getByText('Favourites have been restored from the cloud.').first().waitFor(wait);
      await shot(page, 'cloud-05-launch2-restored-biggest.png');
      await backToShelf(page);
      // The shelf first appears with favourites now: its guide is due on this device.
      await shelfShows(page, [favourites[2], favourites[1], favourites[0]], { guide: true });
      await shot(page, 'cloud-06-launch2-shelf-with-other-device.png');
    });
    await step(page, 'cloud: launch 2 removes a favourite on the shelf', async () => {
      await deleteFromShelf(page, [favourites[2]]);
      await shelfShows(page, [favourites[1], favourites[0]]);
      assert.equal(await app.stop(), 0, app.output());
    });

    // Launches 3 and 4: later launches of the second device.
    const local2 = path.join(home2, 'Documents', 'comicBooks.dat');
    app = await startInkshelf(program, home2, folder, feed.base);
    await step(page, 'cloud: launch 3 uploads the changed favourites by itself', async () => {
      // The first later launch of this home: the source list comes up over the shelf five seconds after
      // the launch, which on a busy machine can be before the shelf is first seen.
      await page.goto(app.link);
      await passLaunchAd(page);
      await closeLaunchSourceList(page);
      await buttonTitled(page, 'Favourites').waitFor(wait);
      await until('the changed favourites uploaded', () =>
        fs.readFileSync(path.join(documents, 'comicBooks.dat')).equals(fs.readFileSync(local2)));
      await shelfShows(page, [favourites[1], favourites[0]]);
      await shot(page, 'cloud-07-launch3-before-deleting.png');
    });
    await step(page, 'cloud: launch 3 deletes every favourite', async () => {
      await deleteFromShelf(page, [favourites[1], favourites[0]]);
      await waitForTiles(page, []);
      await shot(page, 'cloud-08-launch3-all-deleted.png');
      assert.equal(await app.stop(), 0, app.output());
    });
    app = await startInkshelf(program, home2, folder, feed.base);
    await step(page, 'cloud: launch 4 brings the favourites back from the cloud', async () => {
      await openShelf(page, app.link);
      await shelfShows(page, [favourites[1], favourites[0]]);
      await shot(page, 'cloud-09-launch4-back-from-the-cloud.png');
      assert.equal(await app.stop(), 0, app.output());
    });
    feed.stop();
  };
}
