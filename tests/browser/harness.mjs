// What the browser tests share: starting a program that prints its display link, a headless Chromium on
// it, named steps with a screenshot on failure, and finding drawn views.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const wait = { timeout: 30000 };

const cleanups = [];
let passed = 0;
let failed = 0;
// Requests the display refused (403) while a page of ours loaded something, and console errors naming
// one: the page must never ask for anything without its token.
const refused = [];
let shots = path.resolve('browser-screenshots');

// The screenshot folder; old screenshots in it are removed.
export function useScreenshotFolder(folder) {
  shots = path.resolve(folder || 'browser-screenshots');
  fs.mkdirSync(shots, { recursive: true });
  for (const f of fs.readdirSync(shots)) if (f.endsWith('.png')) fs.rmSync(path.join(shots, f));
}

export function tempDir(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), name));
  cleanups.push(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Starts `program args…` and resolves with { link, stop, output }: the display link it prints, a stop()
// that sends SIGTERM and resolves with the exit code, and what it wrote so far.
export function startProgram(program, args) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
  const stop = () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      setTimeout(() => child.kill('SIGKILL'), 15000).unref();
    }
    return exited;
  };
  cleanups.unshift(stop);
  child.stderr.on('data', (d) => { err += d; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no display link within 60 s\n${out}${err}`)), 60000);
    child.stdout.on('data', (d) => {
      out += d;
      const link = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}/);
      if (link) {
        clearTimeout(timer);
        resolve({ link: link[0], stop, output: () => out + err });
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${program} exited with ${code}\n${err}`));
    });
  });
}

export async function openBrowser(viewport) {
  const context = await chromium.launchPersistentContext(tempDir('inkshelf-browser-profile-'), {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport,
  });
  cleanups.unshift(() => context.close());
  context.on('response', (r) => { if (r.status() === 403) refused.push(`403 ${r.url()}`); });
  context.on('console', (m) => {
    if (m.type() === 'error' && /\b403\b|Forbidden/.test(m.text())) refused.push(`console: ${m.text()}`);
  });
  return context.pages()[0] || context.newPage();
}

// Every console error, uncaught exception and refused load of the page from now on, for a suite that
// wants a quiet console (the 403 check above covers every page).
export function watchConsole(page) {
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  // The console names no address for a failed load: keep the address beside it.
  page.on('response', (r) => { if (r.status() >= 400) errors.push(`${r.status()} ${r.url()}`); });
  return errors;
}

export async function step(page, name, fn) {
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

export const shot = (page, name) => page.screenshot({ path: path.join(shots, name) });

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// The drawn view with that accessibility identifier.
export const byId = (page, id) => page.locator(`.v[data-aid="${id}"]`).first();
// The drawn label showing exactly that text.
export const labelText = (page, text) =>
  page.locator('.v[data-kind="label"]').filter({ hasText: new RegExp(`^${escape(text)}$`) }).first();
// The drawn button titled exactly that.
export const buttonTitled = (page, title) =>
  page.locator('.v[data-kind="button"]').filter({ hasText: new RegExp(`^${escape(title)}$`) }).first();

export async function centre(locator) {
  const box = await locator.boundingBox();
  assert.ok(box, 'the view is drawn');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

// A person's click in the middle of the drawn view.
export async function tap(page, locator) {
  await locator.waitFor(wait);
  const { x, y } = await centre(locator);
  await page.mouse.click(x, y);
}

// Until the display has sent an input command of that type and drawn the process's answer to it (or a
// later screen): what the process did with the input at once is then on the page. Start it before the
// gesture that sends the command.
export function answered(page, type) {
  const done = page.waitForResponse((r) => {
    if (!r.url().includes('/api/input')) return false;
    try {
      return JSON.parse(r.request().postData() || '{}').type === type;
    } catch {
      return false;
    }
  }, wait).then(async (r) => {
    const { version } = await r.json();
    await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, version, wait);
  });
  // A step that fails before it waits leaves no unhandled rejection behind.
  done.catch(() => {});
  return done;
}

// A person's long press: held until the display has sent it as one (it times the 0.5 s itself) and
// drawn the process's answer, then lifted.
export async function longPress(page, locator) {
  const { x, y } = await centre(locator);
  await page.mouse.move(x, y);
  const held = answered(page, 'longPress');
  await page.mouse.down();
  await held;
  await page.mouse.up();
}

// Presses the pointer at (x, y), noting when the display saw the press by the page's own clock.
export async function press(page, x, y) {
  await page.mouse.move(x, y);
  await page.evaluate(() => {
    window.__pressedAt = undefined;
    document.getElementById('screen').addEventListener('pointerdown', () => {
      window.__pressedAt = performance.now();
    }, { capture: true, once: true });
  });
  await page.mouse.down();
}

// Until the press has lasted `ms` by the page's clock, the one the display tells a slow drag from a swipe
// by: a pause here is the gesture itself, timed where it is judged.
export async function heldFor(page, ms) {
  await page.waitForFunction((m) => window.__pressedAt !== undefined && performance.now() - window.__pressedAt >= m,
    ms, { polling: 20, ...wait });
}

export async function waitForText(page, id, text) {
  await page.waitForFunction(([i, t]) => {
    const el = document.querySelector(`.v[data-aid="${i}"]`);
    return el && el.textContent.trim() === t;
  }, [id, text], wait);
}

// Until a tap on a row of the source list has switched to that website. The switch ends with a short
// "Done" message, which a loaded machine can draw and take away between two snapshots of the screen, so
// what outlasts it counts as well: the search screen's website label naming the new website, or the list
// gone (it closes itself only after a switch).
export async function waitForSourceSwitch(page, site) {
  await page.waitForFunction((s) => {
    const texts = (selector) => [...document.querySelectorAll(selector)].map((l) => l.textContent.trim());
    const label = document.querySelector('.v[data-aid="websiteLabel"]');
    return texts('.hud .label-text').includes('Done') ||
      (label && label.textContent.trim().startsWith(`${s}:`)) ||
      !texts('.v[data-kind="label"]').includes('Sources');
  }, site, wait);
}

export async function screenSize(page) {
  return page.$eval('#screen', (el) => [el.style.width, el.style.height]);
}

// Runs the suites in order and cleans up. A failed suite stops at its failing step; the others still run.
// INKSHELF_BROWSER_SHARD=k/n runs every n-th suite from the k-th, so ctest can run parts side by side.
export async function runSuites(...suites) {
  let status = 0;
  const shard = /^(\d+)\/(\d+)$/.exec(process.env.INKSHELF_BROWSER_SHARD || '');
  const chosen = shard ? suites.filter((_, i) => i % Number(shard[2]) === Number(shard[1]) - 1) : suites;
  try {
    for (const suite of chosen) {
      const failedBefore = failed;
      try {
        await suite();
      } catch (e) {
        status = 1;
        if (failed === failedBefore) console.log(`not ok - ${suite.name || 'suite'}: setup\n  ${e.stack || e}`);
      }
    }
  } finally {
    for (const c of cleanups) await Promise.resolve().then(c).catch(() => {});
  }
  // Checked after every suite, whatever they drove.
  if (refused.length) {
    failed += 1;
    console.log(`not ok - no request refused with 403 during the test\n  ${refused.join('\n  ')}`);
  } else {
    passed += 1;
    console.log('ok - no request refused with 403 during the test');
  }
  console.log(`${passed} passed, ${failed} failed`);
  console.log(`screenshots: ${shots}`);
  process.exit(status || (failed ? 1 : 0));
}

// The sample feed server as its own process, so the suite can stop it; resolves with its link.
export function startFeedServer(program, args = []) {
  const child = spawn(program, ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const stop = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  };
  process.once('exit', stop);
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the feed server printed no link')), 30000);
    child.stdout.on('data', (d) => {
      out += d;
      const link = out.match(/http:\/\/127\.0\.0\.1:\d+/);
      if (link) {
        clearTimeout(timer);
        resolve({ base: link[0], stop });
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the feed server exited with ${code}`));
    });
  });
}
