// The reader's continual strip in the inkshelf process: with "isContinualScroll" stored in the home's
// preferences before the launch, a chapter of "Lonely Dragon" opened from its detail page shows as one long
// scroll, moved by the wheel.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  buttonTitled, byId, labelText, openBrowser, shot, startProgram, step, tap, tempDir, wait,
} from '../harness.mjs';
import { openDetail } from './detail.mjs';

const searchField = (page) => page.locator('.v[data-aid="searchBar"] input').first();

function homeWithStrip() {
  const home = tempDir('inkshelf-strip-home-');
  const dir = path.join(home, 'Library', 'Preferences');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'com.inkshelf.app.plist'), `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>isContinualScroll</key><true/></dict></plist>
`);
  return home;
}

const stripOffset = (page) => page.$eval('.v[data-type="CollectionView"]', (el) => el.scrollTop);

export function stripSuite(program) {
  return async function stripPhone() {
  const app = await startProgram(program, ['--display-port', '0', '--home', homeWithStrip(), '--device', 'phone']);
  const page = await openBrowser({ width: 900, height: 900 });

  await step(page, 'strip: the detail page of "Lonely Dragon"', async () => {
    await openDetail(page, app, undefined, 'strip-detail');
    await shot(page, 'strip-01-detail.png');
  });

  await step(page, 'strip: a chapter opens as one scroll of pages', async () => {
    await tap(page, page.locator('.v[data-aid^="chapter:"]').first());
    await page.waitForFunction(() => document.querySelectorAll('.v[data-aid="readerPage"] img, .v[data-aid="readerPage"]')
      .length >= 2, null, wait);
    await page.waitForTimeout(1000);
    await shot(page, 'strip-02-opened.png');
  });

  await step(page, 'strip: the wheel moves down the chapter', async () => {
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 900);
    // The status strip follows the page in the middle.
    await page.waitForFunction(() => [...document.querySelectorAll('.v[data-kind="label"]')]
      .some((l) => / [2-9]\/\d+ /.test(l.textContent)), null, wait);
    await shot(page, 'strip-03-wheel.png');
  });

  await step(page, 'strip: the process ends cleanly', async () => {
    assert.equal(await app.stop(), 0, app.output());
  });
  };
}
