// The display in a real headless Chromium: a person's clicks, typing, drags and the wheel go through the
// page to the application, and the screen changes.
//   node display.test.mjs <program> <screenshot folder>
// The program is started with --display-port 0 --home <temporary folder> --device phone|tablet and must print
// its display link. Screenshots of each step are written to the folder.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [program, shotsArg] = process.argv.slice(2);
if (!program) {
  console.error('usage: node display.test.mjs <program> <screenshot folder>');
  process.exit(2);
}
const shots = path.resolve(shotsArg || 'browser-screenshots');
fs.mkdirSync(shots, { recursive: true });
for (const f of fs.readdirSync(shots)) if (f.endsWith('.png')) fs.rmSync(path.join(shots, f));

const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
const flags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
const wait = { timeout: 20000 };

let passed = 0;
let failed = 0;
const cleanups = [];

function tempDir(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), name));
  cleanups.push(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Starts the program and resolves with its display link.
function startProgram(device) {
  const home = tempDir('inkshelf-browser-home-');
  const child = spawn(program, ['--display-port', '0', '--home', home, '--device', device], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  cleanups.unshift(() => new Promise((resolve) => {
    if (child.exitCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
    setTimeout(() => { child.kill('SIGKILL'); resolve(); }, 5000).unref();
  }));
  return new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`no display link within 60 s\n${out}${err}`)), 60000);
    child.stdout.on('data', (d) => {
      out += d;
      const link = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}/);
      if (link) {
        clearTimeout(timer);
        resolve(link[0]);
      }
    });
    child.stderr.on('data', (d) => { err += d; });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${program} exited with ${code}\n${err}`));
    });
  });
}

async function openBrowser(viewport) {
  const context = await chromium.launchPersistentContext(tempDir('inkshelf-browser-profile-'), {
    executablePath,
    headless: true,
    args: flags,
    viewport,
  });
  cleanups.unshift(() => context.close());
  return context.pages()[0] || context.newPage();
}

async function step(page, name, fn) {
  try {
    await fn();
    passed += 1;
    console.log(`ok - ${name}`);
  } catch (e) {
    failed += 1;
    console.log(`not ok - ${name}\n  ${String(e.stack || e).split('\n').join('\n  ')}`);
    await page.screenshot({ path: path.join(shots, `failed-${name.replace(/\W+/g, '-')}.png`) }).catch(() => {});
    throw e;
  }
}

const shot = (page, name) => page.screenshot({ path: path.join(shots, name) });

// The drawn view with that accessibility identifier, or the label showing exactly that text.
const byId = (page, id) => page.locator(`.v[data-aid="${id}"]`).first();
const labelText = (page, text) => page.locator('.v[data-kind="label"]').filter({ hasText: new RegExp(`^${text}$`) }).first();

async function centre(locator) {
  const box = await locator.boundingBox();
  assert.ok(box, 'the view is drawn');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

async function textOf(page, id) {
  return (await byId(page, id).textContent()).trim();
}

async function waitForText(page, id, text) {
  await page.waitForFunction(([i, t]) => {
    const el = document.querySelector(`.v[data-aid="${i}"]`);
    return el && el.textContent.trim() === t;
  }, [id, text], wait);
}

async function phone() {
  const link = await startProgram('phone');
  const page = await openBrowser({ width: 900, height: 900 });

  await step(page, 'the link is refused without its token', async () => {
    const origin = new URL(link).origin;
    const bare = await page.request.get(origin + '/');
    assert.equal(bare.status(), 403);
    const wrong = await page.request.get(origin + '/api/snapshot?token=' + '0'.repeat(32));
    assert.equal(wrong.status(), 403);
  });

  await step(page, 'the page draws the list at the phone size', async () => {
    await page.goto(link);
    await labelText(page, 'Row 1').waitFor(wait);
    const size = await page.$eval('#screen', (el) => [el.style.width, el.style.height]);
    assert.deepEqual(size, ['375px', '667px']);
    await shot(page, '01-phone-list.png');
  });

  await step(page, 'a tap on a row opens it', async () => {
    const { x, y } = await centre(labelText(page, 'Row 3'));
    await page.mouse.click(x, y);
    await waitForText(page, 'detailLabel', 'Row 3');
    await byId(page, 'cover').locator('img').waitFor(wait);
    await shot(page, '02-phone-detail.png');
  });

  await step(page, 'typing goes into the field', async () => {
    await byId(page, 'nameField').locator('input').click();
    await page.keyboard.type('Ann');
    await waitForText(page, 'detailLabel', 'Hello, Ann');
  });

  await step(page, 'a double tap reaches the double-tap recogniser', async () => {
    const { x, y } = await centre(byId(page, 'cover'));
    await page.mouse.dblclick(x, y);
    await waitForText(page, 'detailLabel', 'Zoomed');
  });

  await step(page, 'an alert shows and its button answers it', async () => {
    const { x, y } = await centre(byId(page, 'deleteButton'));
    await page.mouse.click(x, y);
    await labelText(page, 'Delete Row 3\\?').waitFor(wait);
    await shot(page, '03-phone-alert.png');
    const del = page.locator('.v[data-kind="button"]').filter({ hasText: /^Delete$/ }).first();
    const b = await centre(del);
    await page.mouse.click(b.x, b.y);
    await waitForText(page, 'detailLabel', 'Deleted Row 3');
    assert.equal(await labelText(page, 'Delete Row 3\\?').count(), 0);
  });

  await step(page, 'a swipe in from the left edge goes back', async () => {
    const box = await page.locator('#screen').boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + 3, y);
    await page.mouse.down();
    await page.mouse.move(box.x + 80, y, { steps: 2 });
    await page.mouse.move(box.x + 200, y, { steps: 2 });
    await page.mouse.up();
    await labelText(page, 'Row 1').waitFor(wait);
    assert.equal(await byId(page, 'detailLabel').count(), 0);
  });

  await step(page, 'the wheel scrolls the list', async () => {
    const { x, y } = await centre(byId(page, 'rows'));
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, 600);
    await labelText(page, 'Row 20').waitFor(wait);
    await shot(page, '04-phone-scrolled.png');
  });
}

async function tablet() {
  const link = await startProgram('tablet');
  const page = await openBrowser({ width: 1300, height: 1200 });

  await step(page, 'a tablet draws at its size', async () => {
    await page.goto(link);
    await labelText(page, 'Row 1').waitFor(wait);
    const size = await page.$eval('#screen', (el) => [el.style.width, el.style.height]);
    assert.deepEqual(size, ['768px', '1024px']);
    await shot(page, '05-pad-portrait.png');
  });

  await step(page, 'rotating the tablet lays the screen out in landscape', async () => {
    await page.click('[data-orientation="landscapeLeft"]');
    await page.waitForFunction(() => document.getElementById('screen').style.width === '1024px', null, wait);
    assert.match(await page.textContent('#device-info'), /landscapeLeft/);
    const { x, y } = await centre(labelText(page, 'Row 2'));
    await page.mouse.click(x, y);
    await waitForText(page, 'detailLabel', 'Row 2');
    const button = await byId(page, 'deleteButton').boundingBox();
    const screen = await page.locator('#screen').boundingBox();
    const scale = screen.width / 1024;
    assert.ok(Math.abs(button.width / scale - (1024 - 152 - 16)) < 2, `button width ${button.width / scale}`);
    await shot(page, '06-pad-landscape.png');
  });
}

let status = 0;
try {
  await phone();
  await tablet();
} catch (e) {
  status = 1;
  if (!failed) console.log(`not ok - setup\n  ${e.stack || e}`);
} finally {
  for (const c of cleanups) await Promise.resolve().then(c).catch(() => {});
}
console.log(`${passed} passed, ${failed} failed`);
console.log(`screenshots: ${shots}`);
process.exit(status || (failed ? 1 : 0));
