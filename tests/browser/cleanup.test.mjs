// A browser test that ends leaves nothing running and nothing behind: a harness run that has started the
// inkshelf process, the feed server and Chromium ends by itself, is killed (as ctest's limit kills it),
// sent SIGTERM or stopped by Ctrl-C, and every process it started ends, its folders go, and the temporary
// folder it was given holds nothing more (Chromium's profile and Playwright's folders included), nor does
// any folder it gave its programs as theirs. So too under a temporary folder too deep for Chromium's socket.
//   node cleanup.test.mjs <inkshelf program>
//   node cleanup.test.mjs <inkshelf program> --run   (the harness run that is ended: prints what it holds,
//                                                     and ends by itself on a line on its input)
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
  const { openBrowser, runSuites, startFeedServer, startProgram, tempDir, wait } = await import('./harness.mjs');
  await runSuites(async function heldRun() {
    const home = tempDir('inkshelf-browser-home-');
    const app = await startProgram(program, ['--display-port', '0', '--home', home, '--device', 'phone']);
    const feed = await startFeedServer(path.join(path.dirname(program), 'feedserver'));
    const page = await openBrowser({ width: 500, height: 800 });
    await page.goto(app.link);
    await page.locator('#screen .v').first().waitFor({ state: 'attached', ...wait });
    // Every process this one started, as the kernel lists them, and the temporary folders they were given.
    const children = fs.readFileSync(`/proc/${process.pid}/task/${process.pid}/children`, 'utf8')
      .trim().split(/\s+/).filter(Boolean).map(Number);
    const temporaries = new Set();
    for (const pid of children) {
      let environment = [];
      try {
        environment = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      } catch {} // a process that has just ended
      const given = environment.find((e) => e.startsWith('TMPDIR='));
      if (given) temporaries.add(given.slice('TMPDIR='.length));
    }
    console.log(JSON.stringify({ home, app: app.pid, feed: feed.pid, children, temporaries: [...temporaries] }));
    await new Promise((resolve) => process.stdin.once('data', resolve));
  });
} else {
  // The temporary folder as it was given (the harness gives this process one of its own as it loads).
  const temporaryBase = os.tmpdir();
  const { scaled } = await import('./harness.mjs');
  const setpriv = ['/usr/bin/setpriv', '/bin/setpriv'].find((p) => fs.existsSync(p));
  // Gone: no such process, or one that has ended and waits only to be reaped.
  const ended = (pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '')[0] === 'Z';
    } catch {
      return true;
    }
  };
  const commandOf = (pid) => {
    try {
      return `${pid} ${fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0]}`;
    } catch {
      return String(pid);
    }
  };
  const seconds = (ms) => (ms / 1000).toFixed(0);
  // Waits until each check's condition holds, all within `limit`, printing what it still waits for every
  // 15 s; resolves with the failure lines of those that never held.
  const untilAll = async (checks, limit) => {
    const started = Date.now();
    let told = started;
    for (;;) {
      const open = checks.filter((c) => !c.holds());
      if (!open.length) return [];
      if (Date.now() - started > limit) return open.map((c) => c.failure());
      if (Date.now() - told >= 15000) {
        told = Date.now();
        console.log(`# still waiting after ${seconds(told - started)} s of ${seconds(limit)}: `
          + `${open.map((c) => c.failure()).join('; ')}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  // A temporary folder whose path leaves no room for Chromium's socket in a run's folder inside it.
  const deepName = `inkshelf-check-deep-${'d'.repeat(Math.max(0, 80 - temporaryBase.length))}-`;
  const cases = [
    { ending: 'SIGKILL', deep: false },
    { ending: 'SIGTERM', deep: false },
    { ending: 'Ctrl-C', deep: false },
    { ending: 'its end', deep: true },
    { ending: 'SIGKILL', deep: true },
    { ending: 'Ctrl-C', deep: true },
  ];
  let failures = 0;
  for (const { ending, deep } of cases) {
    // The run's temporary folder, empty, to see what it leaves there.
    const temporary = fs.mkdtempSync(path.join(temporaryBase, deep ? deepName : 'inkshelf-check-'));
    const name = `a harness run ended by ${ending} in ${deep ? 'a deep temporary folder' : 'the temporary folder'}`;
    console.log(`# ${name}: starting it in ${temporary} (${temporary.length} characters)`);
    // In a process group of its own, as a shell starts a job: Ctrl-C reaches the whole group.
    const tie = setpriv ? [setpriv, '--pdeathsig', 'KILL', '--'] : [];
    const [command, ...args] = [...tie, process.execPath, fileURLToPath(import.meta.url), program, '--run'];
    const run = spawn(command, args,
      { stdio: ['pipe', 'pipe', 'inherit'], detached: true, env: { ...process.env, TMPDIR: temporary } });
    let out = '';
    const exited = new Promise((resolve) => run.once('exit', (code, signal) => resolve(code ?? signal)));
    const problems = [];
    const startLimit = scaled(180000);
    const held = await new Promise((resolve) => {
      const timer = setTimeout(() => resolve(null), startLimit);
      run.stdout.on('data', (d) => {
        out += d;
        const line = out.split('\n').slice(0, -1).find((l) => l.startsWith('{'));
        if (line) {
          clearTimeout(timer);
          resolve(JSON.parse(line));
        }
      });
      exited.then(() => {
        clearTimeout(timer);
        resolve(null);
      });
    });
    if (!held) {
      // Indented: the run's own step lines are not this test's.
      out = out.replace(/^/gm, '    ');
      problems.push(run.exitCode === null && run.signalCode === null
        ? `the harness run had not opened its page within ${seconds(startLimit)} s\n${out}`
        : `the harness run ended by itself with ${run.exitCode ?? run.signalCode}\n${out}`);
      if (run.exitCode === null && run.signalCode === null) process.kill(-run.pid, 'SIGKILL');
      await exited;
    } else {
      const waitLimit = scaled(60000);
      console.log(`# ${name}: it runs ${held.children.length} programs; ending it and waiting up to `
        + `${seconds(waitLimit)} s for them to end and its folders to go`);
      if (ending === 'its end') run.stdin.end('end\n');
      else if (ending === 'Ctrl-C') process.kill(-run.pid, 'SIGINT');
      else run.kill(ending);
      await exited;
      const pids = [...new Set([held.app, held.feed, ...held.children])];
      if (!pids.includes(held.app) || held.children.length < 3) problems.push(`children listed: ${held.children}`);
      // The run's programs are given the run's folder, which lies in the one it was given; Chromium may
      // be given one of its own elsewhere, which must go as well.
      if (!held.temporaries.length) problems.push('no program of the run was given a temporary folder');
      const elsewhere = held.temporaries.filter((t) => t !== temporary && !t.startsWith(`${temporary}/`));
      problems.push(...await untilAll([
        { holds: () => pids.every(ended), failure: () => `still running: ${pids.filter((p) => !ended(p)).map(commandOf).join(', ')}` },
        { holds: () => !fs.existsSync(held.home), failure: () => `the home is left: ${held.home}` },
        {
          holds: () => fs.readdirSync(temporary).length === 0,
          failure: () => `left in the temporary folder: ${fs.readdirSync(temporary).join(', ')}`,
        },
        {
          holds: () => elsewhere.every((t) => !fs.existsSync(t)),
          failure: () => `a program's temporary folder is left: ${elsewhere.filter((t) => fs.existsSync(t)).join(', ')}`,
        },
      ], waitLimit));
    }
    fs.rmSync(temporary, { recursive: true, force: true });
    if (problems.length) {
      failures += 1;
      console.log(`not ok - ${name} leaves nothing behind\n  ${problems.join('\n  ')}`);
    } else {
      console.log(`ok - ${name} leaves nothing behind`);
    }
  }
  process.exit(failures ? 1 : 0);
}
