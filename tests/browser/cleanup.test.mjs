// A browser test ended from outside leaves nothing running and nothing behind: a harness run that has
// started the inkshelf process, the feed server and Chromium is killed (as ctest's limit kills it) or sent
// SIGTERM, and every process it started ends, its folders go, and the temporary folder it was given holds
// nothing more (Chromium's profile and Playwright's folders included).
//   node cleanup.test.mjs <inkshelf program>
//   node cleanup.test.mjs <inkshelf program> --run   (the harness run that is ended: prints what it holds)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [program, role] = process.argv.slice(2);
if (!program) {
  console.error('usage: node cleanup.test.mjs <inkshelf program>');
  process.exit(2);
}

if (role === '--run') {
  const { openBrowser, startFeedServer, startProgram, tempDir, wait } = await import('./harness.mjs');
  const home = tempDir('inkshelf-browser-home-');
  const app = await startProgram(program, ['--display-port', '0', '--home', home, '--device', 'phone']);
  const feed = await startFeedServer(path.join(path.dirname(program), 'feedserver'));
  const page = await openBrowser({ width: 500, height: 800 });
  await page.goto(app.link);
  await page.locator('#screen .v').first().waitFor({ state: 'attached', ...wait });
  // Every process this one started, as the kernel lists them.
  const children = fs.readFileSync(`/proc/${process.pid}/task/${process.pid}/children`, 'utf8')
    .trim().split(/\s+/).filter(Boolean).map(Number);
  console.log(JSON.stringify({ home, app: app.pid, feed: feed.pid, children }));
  setInterval(() => {}, 1 << 30);
} else {
  // The temporary folder as it was given (the harness gives this process one of its own as it loads).
  const temporaryBase = os.tmpdir();
  const { scaled } = await import('./harness.mjs');
  // Gone: no such process, or one that has ended and waits only to be reaped.
  const ended = (pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '')[0] === 'Z';
    } catch {
      return true;
    }
  };
  const until = async (condition, limit) => {
    for (const deadline = Date.now() + limit; !condition();) {
      if (Date.now() > deadline) return false;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return true;
  };
  let failures = 0;
  for (const signal of ['SIGKILL', 'SIGTERM']) {
    // The run's temporary folder, empty, to see what it leaves there.
    const temporary = fs.mkdtempSync(path.join(temporaryBase, 'inkshelf-check-'));
    const run = spawn(process.execPath, [fileURLToPath(import.meta.url), program, '--run'],
      { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, TMPDIR: temporary } });
    const held = await new Promise((resolve, reject) => {
      let out = '';
      run.stdout.on('data', (d) => {
        out += d;
        const line = out.split('\n').find((l) => l.startsWith('{'));
        if (line) resolve(JSON.parse(line));
      });
      run.once('exit', (code) => reject(new Error(`the harness run ended by itself with ${code}\n${out}`)));
    });
    const exited = new Promise((resolve) => run.once('exit', resolve));
    run.kill(signal);
    await exited;
    const pids = [...new Set([held.app, held.feed, ...held.children])];
    const problems = [];
    if (!pids.includes(held.app) || held.children.length < 3) problems.push(`children listed: ${held.children}`);
    if (!(await until(() => pids.every(ended), scaled(60000)))) {
      problems.push(`still running: ${pids.filter((p) => !ended(p)).map((p) => {
        try { return `${p} ${fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').split('\0')[0]}`; } catch { return p; }
      }).join(', ')}`);
    }
    if (!(await until(() => !fs.existsSync(held.home), scaled(60000)))) problems.push(`the home is left: ${held.home}`);
    if (!(await until(() => fs.readdirSync(temporary).length === 0, scaled(60000)))) {
      problems.push(`left in the temporary folder: ${fs.readdirSync(temporary).join(', ')}`);
    }
    fs.rmSync(temporary, { recursive: true, force: true });
    if (problems.length) {
      failures += 1;
      console.log(`not ok - a harness run ended by ${signal} leaves nothing behind\n  ${problems.join('\n  ')}`);
    } else {
      console.log(`ok - a harness run ended by ${signal} leaves nothing behind`);
    }
  }
  process.exit(failures ? 1 : 0);
}
