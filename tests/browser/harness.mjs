// What the browser tests share: starting a program that prints its display link, a headless Chromium on
// it, named steps with a screenshot on failure, and finding drawn views.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Worker } from 'node:worker_threads';
import { chromium } from 'playwright-core';

// How slow this machine is against an ordinary idle one, so that limits hold on a loaded two-core machine
// and a sanitizer build: a short fixed CPU loop timed a few times (its median against what it takes on an
// idle machine), times how much slower the build under test runs (INKSHELF_BROWSER_BUILD_SLOWNESS, set by
// the build: 1 for a plain build). Never below 1, and at most INKSHELF_BROWSER_MAX_SLOWNESS (which ctest's
// limit for the test is computed from). Measured at the start and again as the run goes (keepMeasuring):
// a machine idle at the start may be loaded a minute later.
// The run's limit takes the machine's load average over its cores instead where that says more
// (`withLoad`): the loop alone is a fraction of a second, which a busy machine can give it whole (it read
// 1.00 at load 38 on eight cores, and the part took 481 s of its 600). The machine's cores, not those
// this process is pinned to, as other programs' load lies on the others. Waits keep to the loop: some
// steps retry after a fraction of a wait, and the load average overstates what one program is denied.
// The loop's median time in ms; self-contained, as a worker thread runs it too.
function timeLoop() {
  const loop = () => {
    let x = 0;
    for (let i = 0; i < 5e6; i++) x = (x * 31 + i) % 1000003;
    return x;
  };
  const times = [];
  for (let k = 0; k < 5; k++) {
    const start = process.hrtime.bigint();
    loop();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  return times[2];
}
function slownessOf(loopMs) {
  const kIdleMs = 30; // the loop on one idle core of a current server (25 ms) or laptop
  const load = os.loadavg()[0] / os.cpus().length;
  const cpu = Math.max(1, loopMs / kIdleMs);
  const build = Math.max(1, Number(process.env.INKSHELF_BROWSER_BUILD_SLOWNESS) || 1);
  const most = Math.max(1, Number(process.env.INKSHELF_BROWSER_MAX_SLOWNESS) || 12);
  return {
    factor: Math.min(most, cpu * build), withLoad: Math.min(most, Math.max(cpu, load) * build), cpu, build, loopMs, load,
  };
}
// `factor` is the slowest the run has met so far (what waits are scaled by: a wait never shortens as the
// load goes down again); `now` the last measure's `withLoad`, which the run's limit follows.
export const slowness = slownessOf(timeLoop());
slowness.now = slowness.withLoad;

// A duration given for an ordinary idle machine, on this one.
export const scaled = (ms) => Math.round(ms * slowness.factor);

// The limit of every wait for something the process or the page should soon show (raised in place as the
// run meets more load).
// Conditions are checked every 50 ms rather than on every animation frame (Playwright's default), which
// kept Chromium drawing frames for as long as a wait lasted: a fifth of a journey's CPU time.
export const wait = { timeout: scaled(30000), polling: 50 };

// The run's time in idle-machine seconds: each stretch between two measures counts as its wall time over
// the slowness measured at its ends (the larger of the two), so a run's limit, given for an idle machine,
// stretches with the load the run meets rather than the load at its start.
const clock = { idleMs: 0, at: Date.now(), listeners: [] };
// Later measures run the loop on a thread of their own: on this one it would hold up the steps' own
// messages, and a drag held up mid-way is no longer the drag a step made.
let loopThread = null;
function timeLoopAside() {
  if (!loopThread) {
    loopThread = new Worker(`const { parentPort } = require('node:worker_threads');
      parentPort.on('message', () => parentPort.postMessage((${timeLoop})()));`, { eval: true });
    loopThread.unref();
  }
  return new Promise((resolve) => {
    loopThread.once('message', resolve);
    loopThread.postMessage('time');
  });
}
let remeasuring = null;
function remeasure() {
  remeasuring ??= timeLoopAside().then((loopMs) => {
    remeasuring = null;
    const m = slownessOf(loopMs);
    const now = Date.now();
    clock.idleMs += (now - clock.at) / Math.max(slowness.now, m.withLoad);
    clock.at = now;
    slowness.now = m.withLoad;
    if (m.factor > slowness.factor) {
      Object.assign(slowness, { factor: m.factor, cpu: m.cpu, loopMs: m.loopMs });
      wait.timeout = scaled(30000);
    }
    for (const listener of clock.listeners) listener();
  });
  return remeasuring;
}
// How long the run has taken, in idle-machine milliseconds, as of the last measure.
const idleElapsed = () => clock.idleMs;
// The wall-clock milliseconds `idleMs` idle-machine milliseconds take at the load measured last.
const wallFor = (idleMs) => Math.max(0, idleMs * slowness.now);

const kRemeasureMs = 15000;
let measuring = null;
function keepMeasuring() {
  if (!measuring) measuring = setInterval(remeasure, kRemeasureMs).unref();
}

const cleanups = [];
// Every program started here that has not ended yet, by its process.
const running = new Set();
let passed = 0;
let failed = 0;
// Requests the display refused (403) while a page of ours loaded something, and console errors naming
// one: the page must never ask for anything without its token.
const refused = [];
let shots = path.resolve('browser-screenshots');

// The screenshot folder; old screenshots in it are removed, and the notes a run keeps beside them.
export function useScreenshotFolder(folder) {
  shots = path.resolve(folder || 'browser-screenshots');
  fs.mkdirSync(shots, { recursive: true });
  for (const f of fs.readdirSync(shots)) if (/\.(png|txt)$/.test(f)) fs.rmSync(path.join(shots, f));
}

// Where this run keeps its screenshots.
export const shotFolder = () => shots;

// Every folder of this run (homes, browser profiles) lies in one, which a watchdog removes when this
// process has ended, however it ended. The watchdog is a process of its own outside this one's tree (a
// limit that kills the test's whole tree leaves it to do its work); it knows this process by its id and
// start time, so a later process given the same id is not taken for it.
const runDir = fs.mkdtempSync(path.join(os.tmpdir(), 'inkshelf-browser-run-'));
// Chromium's own temporary folder. It keeps a socket there, whose path a socket address must hold (107
// bytes and the closing nul): the run's folder where that fits, else a private folder of the run's own in
// a short temporary folder of the machine, which goes with the run's folder.
const socketFits = (dir) => `${dir}/org.chromium.Chromium.XXXXXX/SingletonSocket`.length <= 107;
function chromiumTemp() {
  if (socketFits(runDir)) return runDir;
  for (const dir of ['/tmp', '/dev/shm']) {
    try {
      return fs.mkdtempSync(path.join(dir, 'inkshelf-chromium-'));
    } catch {} // not there, or not ours to write
  }
  return runDir;
}
const browserTemp = chromiumTemp();
const runFolders = [...new Set([runDir, browserTemp])];
{
  const startTime = (pid) => {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19];
  };
  const alive = 'sed "s/.*) //" "/proc/$pid/stat" 2>/dev/null | cut -d" " -f20 | grep -qx "$start"';
  spawn('sh', ['-c', `pid=$1 start=$2; shift 2; (trap "" HUP INT TERM; while ${alive}; do sleep 1; done; `
    + 'for i in 1 2 3 4 5 6 7 8 9 10; do rm -rf "$@" 2>/dev/null; left=; for f; do [ -e "$f" ] && left=1; done; '
    + '[ -n "$left" ] || exit 0; sleep 1; done) &',
  'sh', String(process.pid), startTime(process.pid), ...runFolders], { stdio: 'ignore', detached: true }).unref();
}
// What Playwright and Chromium keep in the temporary folder (the browser's profile, its artifacts, Chromium's
// own files) goes in this run's folders too: the run's folder is the temporary folder of this process and
// of every program it starts, so a run killed before it could close the browser leaves nothing behind.
process.env.TMPDIR = runDir;

export function tempDir(name) {
  const dir = fs.mkdtempSync(path.join(runDir, name));
  cleanups.push(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Starts a program that ends when this process ends, however it ends (util-linux's setpriv sets the
// parent-death signal, which the program keeps): no program of a killed test goes on holding its
// ports and home.
const setpriv = ['/usr/bin/setpriv', '/bin/setpriv'].find((p) => fs.existsSync(p));
function spawnTied(program, args, options) {
  const child = setpriv
    ? spawn(setpriv, ['--pdeathsig', 'KILL', '--', program, ...args], options)
    : spawn(program, args, options);
  running.add(child);
  child.once('exit', () => running.delete(child));
  return child;
}

// Ends the run at once: every program still running is stopped (SIGTERM, then SIGKILL for one that
// does not end within a limit), this run's folders are removed and the process exits with `code`.
let ending = false;
async function endNow(why, code) {
  if (ending) return;
  ending = true;
  console.log(`not ok - ${why}`);
  const ends = [...running].map((child) => new Promise((resolve) => {
    child.once('exit', resolve);
    child.kill('SIGTERM');
  }));
  const limit = setTimeout(() => { for (const child of running) child.kill('SIGKILL'); }, scaled(10000));
  await Promise.all(ends);
  clearTimeout(limit);
  process.exit(code);
}
// The run's folders go as it exits, whichever way (what Chromium still writes as it goes may keep this from
// removing everything: the watchdog ends it).
process.once('exit', () => {
  for (const folder of runFolders) {
    try {
      fs.rmSync(folder, { recursive: true, force: true });
    } catch {}
  }
});
for (const [signal, number] of [['SIGTERM', 15], ['SIGINT', 2], ['SIGHUP', 1]]) {
  process.on(signal, () => endNow(`ended by ${signal}`, 128 + number));
}

// Starts `program args…` (with `env` added to this process's environment) and resolves with { link, stop,
// output, pid }: the display link it prints, a stop() that sends SIGTERM and resolves with the exit code,
// what it wrote so far, and its process id.
// The token of each program of ours still running, by the port its display listens on.
const liveTokens = new Map();

// Whether a refused address was refused by a program of ours to its own token. A page left open on a
// program that has ended goes on asking at its address; when any later process (of this run or another
// one on the machine) listens there, it refuses the old token, which is no fault of the display.
function refusedByOurs(address) {
  let url;
  try {
    url = new URL(address);
  } catch {
    return true;
  }
  const token = url.searchParams.get('token');
  return !token || liveTokens.get(url.port) === token;
}

export function startProgram(program, args, env = {}) {
  const child = spawnTied(program, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  let out = '';
  let err = '';
  let linked = false;
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
  const stop = () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      setTimeout(() => child.kill('SIGKILL'), scaled(15000)).unref();
    }
    return exited;
  };
  cleanups.unshift(stop);
  child.stderr.on('data', (d) => { err += d; });
  return new Promise((resolve, reject) => {
    const limit = scaled(60000);
    const timer = setTimeout(() => reject(new Error(`no display link within ${limit / 1000} s\n${out}${err}`)), limit);
    child.stdout.on('data', (d) => {
      out += d;
      const link = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}/);
      if (link && !linked) {
        linked = true;
        clearTimeout(timer);
        const live = new URL(link[0]);
        liveTokens.set(live.port, live.searchParams.get('token'));
        exited.then(() => {
          if (liveTokens.get(live.port) === live.searchParams.get('token')) liveTokens.delete(live.port);
        });
        resolve({ link: link[0], stop, output: () => out + err, pid: child.pid });
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${program} exited with ${code}\n${err}`));
    });
  });
}

// One Chromium for the whole run, and a fresh context (storage, viewport, routes and tabs of its own) for
// each page asked for: a browser of its own for every page took 2 s and 3 s of CPU to start each time.
let browser = null;
export async function openBrowser(viewport) {
  if (!browser) {
    browser = chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      env: { ...process.env, TMPDIR: browserTemp },
      headless: true,
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    // Last, once every context is closed.
    const launched = browser;
    cleanups.push(async () => (await launched).close());
  }
  const context = await (await browser).newContext({ viewport });
  cleanups.unshift(() => context.close());
  // Loads and clicks wait as long as every other wait here, scaled to the machine (Playwright's own 30 s
  // is too short for a busy two-core machine).
  context.setDefaultTimeout(wait.timeout);
  context.on('response', (r) => { if (r.status() === 403 && refusedByOurs(r.url())) refused.push(`403 ${r.url()}`); });
  context.on('console', (m) => {
    if (m.type() === 'error' && /\b403\b|Forbidden/.test(m.text()) && refusedByOurs(m.location().url)) {
      refused.push(`console: ${m.text()}`);
    }
  });
  const page = await context.newPage();
  installClipRule(page);
  answerEachInput(page);
  return page;
}

// The display's input commands each page has sent and not yet seen answered, by request: { type, sentAt,
// refusedAt }. An input the display refused (503: its main thread did not take it in time) is taken later,
// and the page counts it unanswered until then; it is kept here until the page's count is back at 0.
const inputsInFlight = new WeakMap();
// Every refusal met, as the line the step's output shows for it.
export const inputRefusals = [];
let currentStep = '';
const isInputCommand = (request) => request.url().includes('/api/input') && request.method() === 'POST';
const commandType = (request) => {
  try {
    return JSON.parse(request.postData() || '{}').type || 'unnamed';
  } catch {
    return 'unreadable';
  }
};
function trackInputs(page) {
  const inFlight = new Map();
  inputsInFlight.set(page, inFlight);
  page.on('request', (r) => { if (isInputCommand(r)) inFlight.set(r, { type: commandType(r), sentAt: Date.now() }); });
  page.on('requestfailed', (r) => inFlight.delete(r));
  page.on('response', (r) => {
    const sent = inFlight.get(r.request());
    if (!sent) return;
    if (r.status() !== 503) {
      inFlight.delete(r.request());
      return;
    }
    sent.refusedAt = Date.now();
    const line = `the display refused the ${sent.type} input with 503 after ${((sent.refusedAt - sent.sentAt) / 1000).toFixed(1)} s `
      + '(its main thread had not taken it); waiting for it to be taken and drawn';
    inputRefusals.push(line);
    console.log(`# ${currentStep ? `${currentStep}: ` : ''}${line}`);
  });
}

// Until the page has drawn the process's answer to every input it has taken (the display counts them on
// the page as data-inputs, from the moment an input is taken to the moment its answer is drawn). A page
// that is not the display's counts nothing. `what` names the input given, for the message when its
// answer never comes.
export async function inputsAnswered(page, what = 'the inputs given') {
  const started = Date.now();
  try {
    await page.waitForFunction(() => (document.body?.dataset.inputs ?? '0') === '0', null, wait);
  } catch (e) {
    if (!/Timeout/i.test(e.message)) throw e;
    const now = Date.now();
    const secs = (ms) => `${(ms / 1000).toFixed(1)} s`;
    const commands = [...(inputsInFlight.get(page)?.values() ?? [])].map((c) => `the ${c.type} command sent `
      + `${secs(now - c.sentAt)} ago ${c.refusedAt ? `was refused with 503 after ${secs(c.refusedAt - c.sentAt)} and `
        + 'has not been drawn taken since' : 'has had no answer'}`);
    const count = await page.evaluate(() => document.body?.dataset.inputs).catch(() => '?');
    throw new Error(`${what} was never answered: waited ${secs(now - started)} for the page to draw the process's `
      + `answer, and ${count} input(s) are still unanswered${commands.length ? `: ${commands.join('; ')}` : ''}`);
  }
  inputsInFlight.get(page)?.clear();
}

// The page's scheme once emulateMedia has set it: the display's page reports a change of the desktop's
// scheme from the media query's change event, which may come after the call has returned. Resolves once
// the page has told the process the scheme the browser now reports (data-scheme); a page that is not the
// display's is not waited for.
async function schemeReported(page, what) {
  const started = Date.now();
  await page.waitForFunction(() => {
    if (document.body?.dataset.inputs === undefined) return true;
    const scheme = matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
    return document.body.dataset.scheme === scheme;
  }, null, wait).catch(async (e) => {
    if (!/Timeout/i.test(e.message)) throw e;
    const told = await page.evaluate(() => document.body?.dataset.scheme).catch(() => '?');
    throw new Error(`${what}: the page never told the process the new scheme: waited `
      + `${((Date.now() - started) / 1000).toFixed(1)} s, and the last it told was ${told}`);
  });
}

// Each input a suite gives the page (a click, a lift of the mouse, the wheel, typing, a key, a field's
// fill, the desktop's colour scheme) resolves once the page has drawn the process's answer to it, so the
// screen read next shows that input's outcome however slowly the process answers: a loop that read the
// screen, dragged and read again decided on a screen from before its own drag on a loaded machine.
// Pressing and moving the mouse send nothing until the lift, and do not wait.
const kInputs = {
  page: ['click', 'dblclick', 'tap', 'fill', 'type', 'press', 'emulateMedia'],
  mouse: ['click', 'dblclick', 'up', 'wheel'],
  keyboard: ['press', 'type', 'insertText', 'up'],
  locator: ['click', 'dblclick', 'tap', 'fill', 'type', 'press', 'pressSequentially', 'check', 'uncheck',
    'dispatchEvent'],
};
const describeArgs = (args) => args.map((a) => {
  const text = typeof a === 'string' ? JSON.stringify(a) : (JSON.stringify(a) ?? String(a));
  return text.length > 60 ? `${text.slice(0, 57)}...` : text;
}).join(', ');
function awaitingAnswers(target, names, pageOf, owner) {
  for (const name of names) {
    const give = target[name];
    target[name] = async function giveAndAwaitAnswer(...args) {
      const result = await give.apply(this, args);
      const page = pageOf(this);
      const what = `${owner(this)}.${name}(${describeArgs(args)})`;
      if (name === 'emulateMedia') await schemeReported(page, what);
      await inputsAnswered(page, what);
      return result;
    };
  }
}
let locatorInputsWait = false;
function answerEachInput(page) {
  trackInputs(page);
  awaitingAnswers(page, kInputs.page, () => page, () => 'page');
  awaitingAnswers(page.mouse, kInputs.mouse, () => page, () => 'page.mouse');
  awaitingAnswers(page.keyboard, kInputs.keyboard, () => page, () => 'page.keyboard');
  if (locatorInputsWait) return;
  locatorInputsWait = true;
  awaitingAnswers(Object.getPrototypeOf(page.locator('body')), kInputs.locator, (locator) => locator.page(),
    (locator) => String(locator));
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

// A view a step waits for, reads or taps must be drawn where a person sees it: its middle inside every view
// above it that clips what it holds (a scroll view, a page, the screen). Playwright counts a view as shown
// wherever its box lies, so a title pushed out of its strip passed as read and a tap beside a clipped
// button passed as a tap on it. Every wait for a view to show (waitFor's default) and every point a tap
// or drag aims at through centre() holds to this until the wait's limit. INKSHELF_CLIP_RULE=report only
// logs what it would fail (to run the suites on older code).
const clipRuleReports = process.env.INKSHELF_CLIP_RULE === 'report';

// Of the elements a locator matches now, the first one's clipping view (or element) that leaves its middle
// out of sight, described; null when the middle is drawn inside every one, or when nothing matches any
// more (a passing message the wait saw may have gone since: that wait is not judged).
function clippedAway(elements) {
  const el = elements[0];
  if (!el) return null;
  const r = el.getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  const name = (e) => (e.classList.contains('v')
    ? `${e.dataset.type || 'View'}${e.dataset.aid ? `#${e.dataset.aid}` : ''}` : `#${e.id || e.tagName.toLowerCase()}`);
  const box = (b) => `[${Math.round(b.left)}, ${Math.round(b.top)}, ${Math.round(b.width)} × ${Math.round(b.height)}]`;
  for (let e = el.parentElement; e && e !== document.body; e = e.parentElement) {
    if (getComputedStyle(e).overflow === 'visible') continue;
    const c = e.getBoundingClientRect();
    if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) {
      return `its middle (${Math.round(x)}, ${Math.round(y)}) lies outside ${name(e)} at ${box(c)}, which clips it`;
    }
  }
  return null;
}

async function drawnInsideClips(locator, timeout) {
  const deadline = Date.now() + (timeout || wait.timeout);
  for (;;) {
    const clip = await locator.evaluateAll(clippedAway);
    if (!clip) return;
    if (Date.now() >= deadline) {
      const text = `${locator} is drawn out of sight: ${clip}`;
      if (!clipRuleReports) throw new Error(text);
      console.log(`# clip rule: ${text}`);
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, wait.polling));
  }
}

// Every locator's wait for a view to show holds to the rule above (the suites wait through Playwright's
// own locators, hundreds of them: the rule is kept here once).
let clipRuleInstalled = false;
function installClipRule(page) {
  if (clipRuleInstalled) return;
  clipRuleInstalled = true;
  const proto = Object.getPrototypeOf(page.locator('body'));
  const waitFor = proto.waitFor;
  proto.waitFor = async function waitForDrawn(options = {}) {
    const started = Date.now();
    await waitFor.call(this, options);
    if (options.state && options.state !== 'visible') return;
    const limit = options.timeout || wait.timeout;
    await drawnInsideClips(this, Math.max(1, limit - (Date.now() - started)));
  };
}

export async function step(page, name, fn) {
  currentStep = name;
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

// Each page's protocol session, for its screenshots.
const protocolOf = new WeakMap();

// Every screenshot is of a screen a person could use: the sanity check runs on what is drawn first, and a
// step whose screen fails it fails with the views named (the screenshot is still taken, to look at).
// Taken through the protocol with its fast PNG setting: Playwright's own screenshot compresses harder
// and first hides the text caret in every frame, which took a third more time for each of the run's
// several hundred shots.
// INKSHELF_SNAPSHOTS=folder keeps the process's view tree beside each screenshot there (name.json), for
// comparing every screen's frames, insets and offsets between two builds (snapshot-diff.mjs).
// `checks` adds a suite's own checks (each resolves with problem lines). A problem that `known` matches
// ({ match: RegExp, why }) is a fault known to be mended elsewhere: it is logged with its reason and kept
// in sanity-known.txt, and fails nothing, so it can be made a failure again by taking it off the list.
export async function shot(page, name, { checks = [], known = [] } = {}) {
  const found = await screenProblems(page);
  for (const check of checks) found.push(...await check(page));
  const knownNow = found.map((p) => [p, known.find((k) => k.match.test(p))]).filter(([, k]) => k);
  const problems = found.filter((p) => !knownNow.some(([q]) => q === p));
  if (process.env.INKSHELF_SNAPSHOTS) {
    const tree = await page.evaluate(async () => {
      const token = new URL(location.href).searchParams.get('token');
      return (await fetch(`api/snapshot?token=${token}`, { cache: 'no-store' })).text();
    });
    fs.mkdirSync(process.env.INKSHELF_SNAPSHOTS, { recursive: true });
    fs.writeFileSync(path.join(process.env.INKSHELF_SNAPSHOTS, name.replace(/\.png$/, '.json')), tree);
  }
  if (!protocolOf.has(page)) protocolOf.set(page, page.context().newCDPSession(page));
  const { data } = await (await protocolOf.get(page)).send('Page.captureScreenshot',
    { format: 'png', optimizeForSpeed: true });
  fs.writeFileSync(path.join(shots, name), Buffer.from(data, 'base64'));
  if (knownNow.length) {
    const text = `${name}: known\n  ${knownNow.map(([p, k]) => `${p} (${k.why})`).join('\n  ')}`;
    console.log(`# ${text}`);
    fs.appendFileSync(path.join(shots, 'sanity-known.txt'), text + '\n');
  }
  if (problems.length) {
    const text = `${name}: the screen fails its sanity check\n  ${problems.join('\n  ')}`;
    if (process.env.INKSHELF_SANITY === 'report') {
      console.log(`# sanity: ${text}`);
      fs.appendFileSync(path.join(shots, 'sanity.txt'), text + '\n');
    } else {
      throw new Error(text);
    }
  }
}

// Colours the application's own design fixes, kept though their contrast is below 3:1: a text colour on
// a ground colour (each within 3 of every channel; null for any ground), or a view whose fading is meant.
export const designedColours = [
  { fg: [255, 255, 255], bg: [244, 153, 108], why: 'the detail page favourite button: white on its fixed fill' },
  { fg: [255, 255, 255], bg: [91, 192, 222], why: 'the detail page continue button: white on the informational fill' },
  { fg: [255, 255, 255], bg: [0, 178, 238], why: 'white on sky blue: the last-read chapter, included tags, backup buttons' },
  { fg: [255, 255, 255], bg: [170, 170, 170], why: 'white section titles on light grey headers' },
  { fg: [170, 170, 170], bg: null, why: 'light grey secondary text (the website label)' },
  { fg: [191, 191, 191], bg: null, why: 'the topics "more" button: grey of white level 0.75' },
  { fg: [83, 215, 106], bg: null, why: 'success green texts and glyphs' },
  { fg: [57, 183, 227], bg: null, why: 'progress blue texts and glyphs' },
  { aid: 'keyword', why: 'the keyword sphere fades the keywords at its back on purpose' },
  { fg: [26, 26, 26], bg: [0, 0, 0], why: 'the chapter arrows: white 0.1 at alpha 0.8 over the black reader background' },
  { fg: [26, 26, 26], bg: [25, 25, 25], why: 'the chapter arrows over the night layer on the reader night mode makes dark' },
  { fg: [255, 59, 48], bg: [228, 45, 88], why: 'the bookmark list\'s delete button: system red on the red bar (phone)' },
  { fg: [255, 99, 71], bg: [228, 45, 88], why: 'the bookmark list\'s delete button: tomato on the red bar (tablet)' },
  { fg: [0, 178, 238], bg: [242, 242, 247], why: 'the download-thread picker\'s sky-blue buttons on the alert' },
  { fg: [89, 89, 89], bg: [0, 0, 0], why: 'More\'s row icons: grey of white level 0.35 in either appearance, on the dark list' },
  { fg: [49, 153, 211], bg: [242, 242, 247], why: 'the advanced search\'s Clear on its dark grey turned light again' },
];

// What a person would call broken on the drawn screen, as lines naming the views:
// - a visible control (button, switch, slider, segmented control, field, check box) that lies partly
//   outside the screen;
// - a visible control that something else covers: the middle of what shows of it is not hit by it (the
//   display hit-tests as the process does, so a tap there would reach the other view), unless that view is
//   a layer laid over it on purpose (a presented screen or dimming over the whole screen, a backdrop, a
//   passing message) or the control is scrolled content passing under a bar;
// - page pictures of the reader that overlap each other (outside a page turn under way);
// - an overlay meant to cover the screen (night layer, dimming behind a popover or sheet, hint overlay)
//   that leaves part of it uncovered;
// - a control, text or small picture under the status bar while the status bar shows;
// - text (labels, titles, fields, glyphs, the status bar's clock) with a contrast below 3:1 against what
//   is drawn behind it (skipped where a picture lies behind it: its colours are not known here).
export function screenProblems(page) {
  return page.evaluate(({ debug, designedColours }) => {
    const screen = document.getElementById('screen');
    const sr = screen.getBoundingClientRect();
    const scale = sr.width / (parseFloat(screen.style.width) || sr.width);
    const problems = [];
    const pt = (v) => Math.round(v / scale);
    const describe = (el) => {
      const v = el.closest('.v');
      if (!v) return el.id || el.className;
      const text = (v.textContent || '').trim().slice(0, 30);
      return `${v.dataset.type || 'View'}${v.dataset.aid ? `#${v.dataset.aid}` : ''}${text ? ` "${text}"` : ''}`;
    };
    const rectText = (r) => `[${pt(r.left - sr.left)}, ${pt(r.top - sr.top)}, ${pt(r.width)} × ${pt(r.height)}]`;

    // Shown at all: no hidden ancestor, some opacity left, and some area left inside every clipping
    // ancestor below the screen. Resolves with the visible rectangle (clipped) or null.
    const opacityOf = (el) => {
      let a = 1;
      for (let e = el; e && e !== screen; e = e.parentElement) a *= Number(getComputedStyle(e).opacity);
      return a;
    };
    function visibleRect(el) {
      let r = el.getBoundingClientRect();
      if (r.width < 1 || r.height < 1) return null;
      let left = r.left, top = r.top, right = r.right, bottom = r.bottom;
      for (let e = el; e && e !== screen; e = e.parentElement) {
        const cs = getComputedStyle(e);
        if (cs.display === 'none' || cs.visibility === 'hidden' || Number(cs.opacity) < 0.02) return null;
        if (e !== el && cs.overflow === 'hidden') {
          const c = e.getBoundingClientRect();
          left = Math.max(left, c.left); top = Math.max(top, c.top);
          right = Math.min(right, c.right); bottom = Math.min(bottom, c.bottom);
        }
      }
      if (right - left < 1 || bottom - top < 1) return null;
      return { left, top, right, bottom, width: right - left, height: bottom - top };
    }
    const tol = 1;
    const inside = (r) => r.left >= sr.left - tol && r.top >= sr.top - tol && r.right <= sr.right + tol
      && r.bottom <= sr.bottom + tol;

    // Controls inside the screen.
    const controlKinds = ['button', 'switch', 'slider', 'segmented', 'indicatorSegmented', 'textfield', 'searchbar',
      'textview', 'checkbox'];
    const controls = [...screen.querySelectorAll('.v')].filter((v) => controlKinds.includes(v.dataset.kind));
    for (const v of controls) {
      const r = visibleRect(v);
      if (r && !inside(r)) problems.push(`control outside the screen: ${describe(v)} at ${rectText(r)}`);
    }

    // Controls a tap reaches: the view hit at the middle of what shows of each is that control or inside it.
    const scrolls = (e) => /(Scroll|Table|Collection)View$/.test(e.dataset.type || '');
    const wholeScreen = (e) => {
      const r = e.getBoundingClientRect();
      return r.width >= sr.width - tol && r.height >= sr.height - tol;
    };
    for (const v of controls) {
      if (getComputedStyle(v).pointerEvents === 'none') continue;
      const r = visibleRect(v);
      if (!r) continue;
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      if (x < sr.left || x >= sr.right || y < sr.top || y >= sr.bottom) continue;
      const hit = document.elementFromPoint(x, y);
      const by = hit && hit.closest('.v');
      if (!by || v.contains(by) || !screen.contains(by)) continue;
      // Below the nearest view holding both: a whole-screen layer over the control, or the control scrolled
      // under what covers it.
      let laidOver = false;
      for (let a = by; a && a !== screen && !a.contains(v); a = a.parentElement) {
        if (a.classList.contains('v') && wholeScreen(a)) laidOver = true;
      }
      // A backdrop that closes what it lies under when tapped (a list of suggestions) and a passing message
      // (a progress or done message) cover on purpose, as a dimming does.
      for (const e of document.elementsFromPoint(x, y)) {
        if (e === v || v.contains(e)) break;
        const w = e.closest('.v');
        if (w && (w.closest('.v[data-kind="hud"]') || /backdrop|dimming/i.test(`${w.dataset.aid || ''} ${w.dataset.type || ''}`))) {
          laidOver = true;
        }
      }
      let scrolled = false;
      for (let a = v.parentElement; a && a !== screen && !a.contains(by); a = a.parentElement) {
        if (a.classList.contains('v') && scrolls(a)) scrolled = true;
      }
      if (laidOver || scrolled) continue;
      problems.push(`control covered: ${describe(v)} at ${rectText(r)} lies under ${describe(by)}`);
    }

    // Page pictures side by side, never over each other: what each draws (an aspect-fit picture inside its
    // view), on the screen and inside the views that clip it (a zoomed page's own page view). A page turn
    // under way lays the pages over each other on purpose.
    if (!screen.querySelector('.v.curling')) {
      const drawnRect = (img) => {
        const b = img.getBoundingClientRect();
        const fit = getComputedStyle(img).objectFit;
        let { left, top, width, height } = b;
        if ((fit === 'contain' || fit === 'none') && img.naturalWidth > 0 && img.naturalHeight > 0) {
          const k = fit === 'contain' ? Math.min(b.width / img.naturalWidth, b.height / img.naturalHeight) : scale;
          width = img.naturalWidth * k;
          height = img.naturalHeight * k;
          left = b.left + (b.width - width) / 2;
          top = b.top + (b.height - height) / 2;
        }
        let l = Math.max(left, sr.left), t = Math.max(top, sr.top);
        let rr = Math.min(left + width, sr.right), bb = Math.min(top + height, sr.bottom);
        for (let e = img.parentElement; e && e !== screen; e = e.parentElement) {
          if (getComputedStyle(e).overflow !== 'hidden') continue;
          const c = e.getBoundingClientRect();
          l = Math.max(l, c.left); t = Math.max(t, c.top);
          rr = Math.min(rr, c.right); bb = Math.min(bb, c.bottom);
        }
        return rr - l < 1 || bb - t < 1 ? null : { left: l, top: t, right: rr, bottom: bb, width: rr - l, height: bb - t };
      };
      const pages = [];
      for (const img of screen.querySelectorAll('.v[data-type="ImageScrollView"] img, .v[data-type="ImageViewCell"] img')) {
        if (!(img.naturalWidth > 0) || !visibleRect(img)) continue;
        const r = drawnRect(img);
        if (r) pages.push({ img, r });
      }
      for (let i = 0; i < pages.length; i += 1) {
        for (let j = i + 1; j < pages.length; j += 1) {
          const a = pages[i].r, b = pages[j].r;
          const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
          const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
          if (w > tol && h > tol) {
            problems.push(`page pictures overlap: ${describe(pages[i].img)} at ${rectText(a)} and ${describe(pages[j].img)} at ${rectText(b)}`);
          }
        }
      }
    }

    // Overlays cover the screen: views drawn as a see-through dimming (a dark or light colour with an alpha
    // of its own, or a view made see-through by its opacity) over at least a third of the screen, and the
    // hint overlays.
    const rgba = (s) => {
      const m = /rgba?\(([^)]+)\)/.exec(s || '');
      if (!m) return null;
      const p = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
      return { r: p[0], g: p[1], b: p[2], a: p.length > 3 ? p[3] : 1 };
    };
    for (const v of screen.querySelectorAll('.v')) {
      const bg = rgba(v.style.backgroundColor);
      const own = Number(v.style.opacity === '' ? 1 : v.style.opacity);
      const dims = v.dataset.type === 'HintOverlay'
        || (bg && bg.a > 0.05 && bg.a < 0.95 && Math.max(bg.r, bg.g, bg.b) < 60)
        || (bg && bg.a >= 0.95 && own > 0.05 && own < 0.95 && Math.max(bg.r, bg.g, bg.b) < 60);
      if (!dims || v.querySelector('.v[data-kind="label"], .v[data-kind="button"]') && v.dataset.type !== 'HintOverlay'
        && !/Dim|Night|Overlay|Mask/i.test(v.dataset.type || '')) continue;
      const r = visibleRect(v);
      if (!r) continue;
      const vr = v.getBoundingClientRect();
      if (vr.width * vr.height < (sr.width * sr.height) / 3) continue;
      // A hint shown inside a form sheet (and its dimming) covers the view it was shown over there, not
      // the screen.
      const hint = v.closest('.v[data-type="HintOverlay"]');
      const host = hint && hint.closest('.v[data-aid="dimming"]') && hint.parentElement
        && hint.parentElement.closest('.v');
      const cr = host ? host.getBoundingClientRect() : sr;
      if (vr.left > cr.left + tol || vr.top > cr.top + tol || vr.right < cr.right - tol || vr.bottom < cr.bottom - tol) {
        problems.push(`overlay does not cover the screen: ${describe(v)} at ${rectText(vr)} of ${pt(sr.width)} × ${pt(sr.height)}`);
      }
    }

    // Nothing under the status bar while it shows.
    const statusBar = document.getElementById('status-bar');
    const barShown = getComputedStyle(statusBar).display !== 'none' && statusBar.getBoundingClientRect().height > 0;
    const barBottom = barShown ? statusBar.getBoundingClientRect().bottom : sr.top;
    if (barShown) {
      // A top bar's background drawn up under the status bar hides what lies below it there.
      const stripCovers = [...screen.querySelectorAll('.v[data-kind="navbar"] > .c')].filter((c) => {
        const r = c.getBoundingClientRect();
        return c.offsetParent !== null && r.top <= sr.top + tol && r.bottom >= barBottom - tol;
      });
      const coveredInStrip = (v, r) => stripCovers.some((c) => {
        const cr = c.getBoundingClientRect();
        return (v.compareDocumentPosition(c) & Node.DOCUMENT_POSITION_FOLLOWING) && !c.contains(v)
          && cr.left <= r.left + tol && cr.right >= r.right - tol;
      });
      for (const v of screen.querySelectorAll('.v')) {
        const kind = v.dataset.kind;
        const isText = kind === 'label' && (v.textContent || '').trim() !== '';
        const isPicture = kind === 'image' && v.querySelector('img') && v.getBoundingClientRect().width < sr.width * 0.9;
        if (!controlKinds.includes(kind) && !isText && !isPicture) continue;
        const r = visibleRect(v);
        if (r && r.top < barBottom - tol && r.bottom > sr.top + tol && !coveredInStrip(v, r)) {
          problems.push(`under the status bar: ${describe(v)} at ${rectText(r)}`);
        }
      }
    }

    // Text contrast.
    const lum = ({ r, g, b }) => {
      const f = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const over = (top, a, under) => ({
      r: top.r * a + under.r * (1 - a), g: top.g * a + under.g * (1 - a), b: top.b * a + under.b * (1 - a),
    });
    // Everything drawn on the screen in painting order (the display places every view absolutely, without
    // layers of its own, so the document's order is the order of painting), each with the rectangle it
    // shows and the colour it lays down there.
    const painted = [];
    const order = new Map();
    const walker = document.createTreeWalker(document.getElementById('window-layer'), NodeFilter.SHOW_ELEMENT);
    for (let e = walker.currentNode; e; e = walker.nextNode()) {
      order.set(e, painted.length);
      const isPicture = e.tagName === 'IMG' && e.naturalWidth > 0;
      const bg = rgba(getComputedStyle(e).backgroundColor);
      if (!isPicture && (!bg || bg.a === 0)) continue;
      if (e.classList.contains('bundle') || e.classList.contains('named')) continue;
      const r = visibleRect(e);
      if (!r) continue;
      const a = isPicture ? 1 : bg.a * opacityOf(e);
      // A see-through dark layer over a third of the screen or more dims what lies below it on purpose.
      const dims = !isPicture && a < 0.95 && Math.max(bg.r, bg.g, bg.b) < 60
        && r.width * r.height >= (sr.width * sr.height) / 3;
      painted.push({ e, r, bg, a, isPicture, dims, at: order.get(e) });
    }
    const texts = [];
    for (const el of screen.querySelectorAll('.label > span, .button > .title, .glyph, .field input, .field textarea, .hud .label-text, .segmented > span')) {
      if (el.closest('.disabled') || el.closest('.v[data-kind="switch"]')) continue;
      const text = el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' ? el.value : el.textContent;
      if (!text || !text.trim()) continue;
      texts.push(el);
    }
    const time = statusBar.querySelector('.time');
    if (barShown && time) texts.push(time);
    const end = painted.length ? painted[painted.length - 1].at + 1 : 0;
    for (const el of texts) {
      const r = visibleRect(el);
      if (!r || !inside(r)) continue;
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      const fg = rgba(getComputedStyle(el).color);
      if (!fg) continue;
      const fgAlpha = fg.a * (el === time ? 1 : opacityOf(el));
      if (fgAlpha < 0.02) continue;
      // The status bar is drawn over everything; a text over everything painted before it.
      const before = el === time ? end : (order.get(el) ?? end);
      let under = screen.classList.contains('dark') ? { r: 0, g: 0, b: 0 } : { r: 255, g: 255, b: 255 };
      let unknown = false;
      const layers = [];
      for (const p of painted) {
        if (p.at >= before) break;
        if (x < p.r.left || x >= p.r.right || y < p.r.top || y >= p.r.bottom) continue;
        if (p.isPicture) { unknown = true; continue; }
        // The status bar over a dimmed screen is dimmed with it, as the screen below.
        if (p.dims && el === time) { unknown = true; break; }
        under = over(p.bg, p.a, under);
        layers.push(`${p.e.tagName}.${p.e.className}${p.e.dataset.id ? `#${p.e.dataset.id}` : ''} ${p.e.style.backgroundColor} ${p.a.toFixed(2)}`);
        if (p.a >= 0.999) unknown = false;
      }
      if (unknown) continue;
      const fgc = over(fg, fgAlpha, under);
      const [l1, l2] = [lum(fgc), lum(under)].sort((a, b) => b - a);
      const ratio = (l1 + 0.05) / (l2 + 0.05);
      const near = (c, want) => !want || (Math.abs(c.r - want[0]) <= 3 && Math.abs(c.g - want[1]) <= 3
        && Math.abs(c.b - want[2]) <= 3);
      const aid = el.closest('.v')?.dataset.aid;
      const designed = designedColours.some((d) => (d.aid ? d.aid === aid : near(fg, d.fg) && near(under, d.bg)));
      if (ratio < 3 && !designed) {
        const shown = el === time ? 'status bar clock' : describe(el);
        problems.push(`contrast ${ratio.toFixed(2)}:1 below 3:1: ${shown} "${(el.value || el.textContent).trim().slice(0, 30)}"`
          + ` rgb(${Math.round(fgc.r)},${Math.round(fgc.g)},${Math.round(fgc.b)}) on rgb(${Math.round(under.r)},${Math.round(under.g)},${Math.round(under.b)})`
          + (debug ? ` over ${layers.join(' | ')}` : ''));
      }
    }
    return [...new Set(problems)];
  }, { debug: !!process.env.INKSHELF_SANITY_DEBUG, designedColours });
}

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
  await drawnInsideClips(locator, wait.timeout);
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
  const isCommand = (request) => {
    if (!request.url().includes('/api/input')) return false;
    try {
      return JSON.parse(request.postData() || '{}').type === type;
    } catch {
      return false;
    }
  };
  // What became of the command, for the message when no answer comes.
  let sent = false;
  let failure = '';
  const onRequest = (r) => { if (isCommand(r)) sent = true; };
  const onFailed = (r) => { if (isCommand(r)) failure = r.failure()?.errorText || 'no reason given'; };
  page.on('request', onRequest);
  page.on('requestfailed', onFailed);
  const done = page.waitForResponse((r) => isCommand(r.request()), wait)
    .catch((e) => {
      const fate = failure ? `failed: ${failure}` : sent ? 'was sent and never answered' : 'was never sent';
      throw new Error(`${e.message} (the ${type} command ${fate})`);
    })
    .then(async (r) => {
      const { version } = await r.json();
      await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, version, wait);
    })
    .finally(() => {
      page.off('request', onRequest);
      page.off('requestfailed', onFailed);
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

// A launch after the first reads the cached configuration, and the sample one turns the launch ad on:
// the ad is then in the first picture the display draws (the launch adds it before the display answers).
// As a person would, its skip button is tapped once it shows (an ad whose image does not come in time
// goes by itself), and then the ad is gone. Without an ad in the first picture nothing is done.
export async function passLaunchAd(page) {
  await page.locator('#screen .v').first().waitFor({ state: 'attached', ...wait });
  if (await page.locator('.v[data-aid="launchAd"]').count() === 0) return;
  await page.waitForFunction(() => {
    const skip = document.querySelector('.v[data-aid="launchAdSkip"]');
    return !document.querySelector('.v[data-aid="launchAd"]') || (skip && skip.offsetParent !== null);
  }, null, wait);
  // The ad can end by itself between the look and the tap; then there is nothing left to tap.
  const skip = await byId(page, 'launchAdSkip').boundingBox({ timeout: 1000 }).catch(() => null);
  if (skip) await page.mouse.click(skip.x + skip.width / 2, skip.y + skip.height / 2);
  await page.locator('.v[data-aid="launchAd"]').first().waitFor({ state: 'detached', ...wait });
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
    ms, { ...wait, polling: 20 });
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
  let chosen = shard ? suites.filter((_, i) => i % Number(shard[2]) === Number(shard[1]) - 1) : suites;
  // INKSHELF_BROWSER_SUITES=a,b runs only the suites of those function names (by hand, while working on them).
  const only = (process.env.INKSHELF_BROWSER_SUITES || '').split(',').filter(Boolean);
  if (only.length) chosen = chosen.filter((s) => only.includes(s.name));
  // INKSHELF_BROWSER_BUDGET: what the chosen suites may take on an idle machine, in seconds; counted in
  // idle-machine time as the load comes and goes (above), the run ends past it with the suite that was
  // running named (ctest's own limit, a hard kill, lies above the most it can stretch to).
  const budget = Number(process.env.INKSHELF_BROWSER_BUDGET) || 0;
  let current = '';
  const began = Date.now();
  const seconds = (ms) => (ms / 1000).toFixed(0);
  console.log(`# slowness ${slowness.factor.toFixed(2)} (CPU loop ${slowness.loopMs.toFixed(0)} ms, build `
    + `${slowness.build}; measured again every ${kRemeasureMs / 1000} s): waits up to ${wait.timeout / 1000} s`
    + (budget ? `, the run up to ${budget} s on an idle machine (${seconds(wallFor(budget * 1000))} s at this `
      + `load, ${slowness.load.toFixed(2)} a core)` : ''));
  keepMeasuring();
  if (budget) {
    let timer = null;
    // Armed for when the budget would run out at the load measured last; when it fires, the load is
    // measured again first, so a rise since the last measure stretches it instead of ending the run.
    const arm = () => {
      clearTimeout(timer);
      const left = budget * 1000 - idleElapsed();
      if (left < 1000) {
        endNow(`the run passed its limit of ${budget} s on an idle machine (${seconds(Date.now() - began)} s `
          + `here, slowness ${slowness.now.toFixed(2)} with the load) in ${current}`, 1);
        return;
      }
      timer = setTimeout(remeasure, wallFor(left)).unref();
    };
    clock.listeners.push(arm);
    arm();
  }
  try {
    for (const suite of chosen) {
      const failedBefore = failed;
      current = suite.name || 'a suite';
      const started = Date.now();
      try {
        await suite();
      } catch (e) {
        status = 1;
        if (failed === failedBefore) console.log(`not ok - ${suite.name || 'suite'}: setup\n  ${e.stack || e}`);
      }
      console.log(`# ${current}: ${seconds(Date.now() - started)} s (slowness ${slowness.now.toFixed(2)} with the load)`);
    }
    await remeasure();
    console.log(`# the run: ${seconds(Date.now() - began)} s, ${seconds(idleElapsed())} s on an idle machine `
      + `by the load; waits' slowness up to ${slowness.factor.toFixed(2)}`);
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

// The sample feed server as its own process, so the suite can stop it; resolves with its link (base), stop
// and pid.
export function startFeedServer(program, args = []) {
  const child = spawnTied(program, ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const stop = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  };
  process.once('exit', stop);
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the feed server printed no link')), wait.timeout);
    child.stdout.on('data', (d) => {
      out += d;
      const link = out.match(/http:\/\/127\.0\.0\.1:\d+/);
      if (link) {
        clearTimeout(timer);
        resolve({ base: link[0], stop, pid: child.pid });
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the feed server exited with ${code}`));
    });
  });
}
