// Every kind of a person's input in a real headless Chromium, on the display's demo window: clicks, a
// double click, typing, a drag in from the edge, the wheel, an alert button and rotation go through the
// page to the screens, and the screen changes.
//   node display.test.mjs <demo program> <screenshot folder>
import assert from 'node:assert/strict';
import {
  byId, centre, inputRefusals, labelText, openBrowser, runSuites, scaled, screenSize, shot, startProgram, step,
  tap, tempDir, useScreenshotFolder, waitForText, wait,
} from './harness.mjs';

const [program, shotsArg] = process.argv.slice(2);
if (!program) {
  console.error('usage: node display.test.mjs <demo program> <screenshot folder>');
  process.exit(2);
}
useScreenshotFolder(shotsArg);

const startDemo = (device, more = []) => startProgram(program,
  ['--display-port', '0', '--home', tempDir('inkshelf-browser-home-'), '--device', device, ...more]);

async function phone() {
  const { link } = await startDemo('phone');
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
    assert.deepEqual(await screenSize(page), ['375px', '667px']);
    await shot(page, '01-phone-list.png');
  });

  await step(page, 'a tap on a row opens it', async () => {
    const { x, y } = await centre(labelText(page, 'Row 3'));
    await page.mouse.click(x, y);
    await waitForText(page, 'detailLabel', 'Row 3');
    await byId(page, 'cover').locator('img').waitFor(wait);
    await shot(page, '02-phone-detail.png');
  });

  await step(page, 'a text wider than its view is cut as its line-break mode says, inside the view', async () => {
    const full = 'The quick brown fox jumps over';
    const drawn = await page.evaluate(() => {
      const at = (id) => document.querySelector(`.v[data-aid="${id}"]`);
      const text = (id) => at(id).querySelector('.c > span');
      const inside = (el, box) => {
        const r = el.getBoundingClientRect(), b = box.getBoundingClientRect();
        return r.left >= b.left - 0.5 && r.right <= b.right + 0.5;
      };
      const drawnTitle = (id) => {
        const title = at(id).querySelector('.title');
        return {
          inside: inside(title, at(id)),
          cut: title.scrollWidth > title.clientWidth,
          ellipsis: getComputedStyle(title).textOverflow,
          text: title.textContent,
          inset: Math.round(title.getBoundingClientRect().left - at(id).getBoundingClientRect().left),
        };
      };
      const out = { chapter: drawnTitle('chapterButton'), listed: drawnTitle('chapterTitleButton') };
      for (const id of ['headLabel', 'middleLabel', 'clipLabel', 'wordWrapLabel', 'charWrapLabel']) {
        const span = text(id);
        // Where the glyphs themselves lie, whether or not the span clips them.
        const glyphs = document.createRange();
        glyphs.selectNodeContents(span);
        out[id] = {
          text: span.textContent, inside: inside(glyphs, at(id)), overflow: getComputedStyle(span).textOverflow,
          clipped: getComputedStyle(span).overflow === 'hidden',
        };
      }
      return out;
    });
    // The chapter title: the whole text in the page, drawn inside its button and ended with the ellipsis.
    assert.deepEqual(drawn.chapter, { inside: true, cut: true, ellipsis: 'ellipsis', text: 'Vol.4 Ch.27', inset: 0 });
    // A left-aligned title stands its content inset (10 points) in from the button's edge, and is cut there.
    assert.deepEqual(drawn.listed, {
      inside: true, cut: true, ellipsis: 'ellipsis', text: 'Vol.4 Ch.27 The long way home, and back again', inset: 10,
    });
    const head = drawn.headLabel.text, middle = drawn.middleLabel.text;
    assert.ok(head.startsWith('…') && full.endsWith(head.slice(1)) && head.length < full.length, head);
    const [before, after] = middle.split('…');
    assert.ok(after !== undefined && full.startsWith(before) && full.endsWith(after) && before && after, middle);
    // The clipped text whole, running past the label's edge, which cuts it without an ellipsis.
    assert.deepEqual(drawn.clipLabel, { text: full, inside: false, overflow: 'clip', clipped: true });
    // The first line's whole words, and for character wrapping the characters that fit, with no ellipsis.
    const words = drawn.wordWrapLabel.text;
    assert.ok((full + ' ').startsWith(words + ' ') && words.length < full.length && !words.includes('…'), words);
    const chars = drawn.charWrapLabel.text;
    assert.ok(full.startsWith(chars) && chars.length >= words.length && chars.length < full.length, chars);
    for (const id of ['headLabel', 'middleLabel', 'wordWrapLabel', 'charWrapLabel']) assert.ok(drawn[id].inside, id);
    await shot(page, '02b-phone-cut-texts.png');
  });

  await step(page, 'a corner mask, a text view cut on its last line and image insets are drawn', async () => {
    const full = 'The quick brown fox jumps over the lazy dog and runs on into the woods far away';
    const drawn = await page.evaluate(() => {
      const at = (id) => document.querySelector(`.v[data-aid="${id}"]`);
      const cs = getComputedStyle(at('cornersView'));
      const cut = (id) => {
        const span = at(id).querySelector(':scope > .c.cut-text > span');
        return span && {
          text: span.textContent, clamp: getComputedStyle(span).webkitLineClamp,
          runsOn: span.scrollHeight > span.clientHeight + 1,
        };
      };
      const button = at('raisedIconButton'), icon = button.querySelector(':scope > .c > :not(.title)');
      const b = button.getBoundingClientRect(), r = icon.getBoundingClientRect();
      return {
        radii: [cs.borderTopLeftRadius, cs.borderTopRightRadius, cs.borderBottomRightRadius, cs.borderBottomLeftRadius],
        tail: cut('tailTextView'), head: cut('headTextView'), middle: cut('middleTextView'),
        iconMiddle: (r.top + r.height / 2 - b.top) / b.height,
      };
    });
    // Only the top-left and bottom-right corners are rounded.
    assert.deepEqual(drawn.radii, ['12px', '0px', '12px', '0px']);
    // Two lines fit in 50 points below and above the 8-point insets: the tail cut is the whole text clamped
    // to them (the ellipsis drawn where it stops), the head and middle cuts put it in their last line.
    assert.deepEqual(drawn.tail, { text: full, clamp: '2', runsOn: true });
    for (const [mode, cutLine] of [['head', drawn.head], ['middle', drawn.middle]]) {
      assert.ok(cutLine, mode);
      const lines = cutLine.text.split('\n');
      assert.equal(lines.length, 2, cutLine.text);
      const last = lines[1];
      assert.ok(full.startsWith(lines[0]) && last.includes('\u2026') && full.endsWith(last.split('\u2026')[1]), last);
      if (mode === 'head') assert.ok(last.startsWith('\u2026'), last);
      else assert.ok(!last.startsWith('\u2026') && !last.endsWith('\u2026'), last);
    }
    // The icon's room ends 24 points above the 64-point button's bottom: its middle 20 points from the top.
    assert.ok(Math.abs(drawn.iconMiddle - 20 / 64) < 0.02, String(drawn.iconMiddle));
    await shot(page, '02c-phone-looks.png');
  });

  await step(page, 'typing goes into the field', async () => {
    await byId(page, 'nameField').locator('input').click();
    await page.keyboard.type('Ann');
    await waitForText(page, 'detailLabel', 'Hello, Ann');
  });

  await step(page, 'a double tap reaches the double-tap recogniser', async () => {
    // The cover's picture loaded; from now on every moment it shows none is noted.
    await page.waitForFunction(() => {
      const img = document.querySelector('.v[data-aid="cover"] img');
      return img && img.complete && img.naturalWidth > 0;
    }, null, wait);
    const before = await byId(page, 'cover').locator('img').getAttribute('src');
    await page.evaluate(() => {
      const blanks = [];
      const sample = () => {
        const img = document.querySelector('.v[data-aid="cover"] img');
        if (!img || !img.complete || img.naturalWidth === 0) blanks.push(img ? img.getAttribute('src') : 'none');
      };
      const observer = new MutationObserver(sample);
      observer.observe(document.getElementById('screen'), { subtree: true, childList: true, attributes: true });
      window.__coverBlanks = blanks;
      window.__stopCoverWatch = () => observer.disconnect();
    });
    const { x, y } = await centre(byId(page, 'cover'));
    await page.mouse.dblclick(x, y);
    await waitForText(page, 'detailLabel', 'Zoomed');
    // The double tap gave the cover a new picture: the old one stays until the new one has loaded.
    await page.waitForFunction((old) => {
      const img = document.querySelector('.v[data-aid="cover"] img');
      return img && img.getAttribute('src') !== old && img.complete && img.naturalWidth > 0;
    }, before, wait);
    assert.deepEqual(await page.evaluate(() => { window.__stopCoverWatch(); return window.__coverBlanks; }), []);
  });

  await step(page, 'an alert shows and its button answers it', async () => {
    const { x, y } = await centre(byId(page, 'deleteButton'));
    await page.mouse.click(x, y);
    await labelText(page, 'Delete Row 3?').waitFor(wait);
    await shot(page, '03-phone-alert.png');
    const del = page.locator('.v[data-kind="button"]').filter({ hasText: /^Delete$/ }).first();
    const b = await centre(del);
    await page.mouse.click(b.x, b.y);
    await waitForText(page, 'detailLabel', 'Deleted Row 3');
    assert.equal(await labelText(page, 'Delete Row 3?').count(), 0);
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

  await step(page, 'a swipe whose moves a busy browser coalesced into the lift still goes back', async () => {
    const row = await centre(labelText(page, 'Row 3'));
    await page.mouse.click(row.x, row.y);
    await waitForText(page, 'detailLabel', 'Row 3');
    // Down at the left edge and up 200 points on, with no move between: what a loaded browser can hand over.
    await page.evaluate(() => {
      const screen = document.getElementById('screen');
      const r = screen.getBoundingClientRect();
      const at = (type, x) => screen.dispatchEvent(new PointerEvent(type, {
        bubbles: true, cancelable: true, pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0,
        buttons: type === 'pointerup' ? 0 : 1, clientX: r.left + x, clientY: r.top + r.height / 2,
      }));
      at('pointerdown', 3);
      at('pointerup', 200);
    });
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
  const { link } = await startDemo('tablet');
  const page = await openBrowser({ width: 1300, height: 1200 });

  await step(page, 'a tablet draws at its size', async () => {
    await page.goto(link);
    await labelText(page, 'Row 1').waitFor(wait);
    assert.deepEqual(await screenSize(page), ['768px', '1024px']);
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

  await step(page, 'a control pressed as the first picture arrives still turns the device', async () => {
    // The page opened again, its first picture held until the press on "Portrait" has begun: a control the
    // new text beside it moved between press and release lost the click.
    let drawFirst;
    const held = new Promise((resolve) => { drawFirst = resolve; });
    let first = true;
    await page.route('**/api/snapshot*', async (route) => {
      if (first) {
        first = false;
        await held;
      }
      await route.continue();
    });
    await page.goto(link);
    const { x, y } = await centre(page.locator('[data-orientation="portrait"]'));
    await page.mouse.move(x, y);
    await page.mouse.down();
    drawFirst();
    await page.waitForFunction(() => document.getElementById('screen').style.width === '1024px', null, wait);
    await page.mouse.up();
    await page.waitForFunction(() => document.getElementById('screen').style.width === '768px', null, wait);
    await page.unroute('**/api/snapshot*');
  });
}

// The desktop's scheme switched back and forth: each switch returns with the page drawn in it.
async function schemes() {
  const { link } = await startDemo('phone');
  const page = await openBrowser({ width: 900, height: 900 });

  await step(page, 'emulateMedia returns once the page is drawn in the new scheme', async () => {
    await page.goto(link);
    await labelText(page, 'Row 1').waitFor(wait);
    const drawn = [];
    for (const scheme of ['dark', 'light', 'dark', 'light', 'dark', 'light', 'dark', 'light']) {
      await page.emulateMedia({ colorScheme: scheme });
      drawn.push(await page.evaluate(() => (document.getElementById('screen').classList.contains('dark') ? 'dark' : 'light')));
    }
    assert.deepEqual(drawn, ['dark', 'light', 'dark', 'light', 'dark', 'light', 'dark', 'light']);
  });
}

// The demo's main thread held (SIGUSR1 until SIGUSR2) past the display's limit, set to a second here: the
// display answers the input 503 and delivers it once the main thread runs again.
async function heldMainThread() {
  const demo = await startDemo('phone', ['--main-thread-timeout', '1']);
  const page = await openBrowser({ width: 900, height: 900 });
  let holds = 0;
  const hold = async () => {
    holds += 1;
    process.kill(demo.pid, 'SIGUSR1');
    const held = new RegExp(`(main thread held\n[^]*){${holds}}`);
    const deadline = Date.now() + wait.timeout;
    while (!held.test(demo.output())) {
      assert.ok(Date.now() < deadline, 'the demo says its main thread is held');
      await new Promise((resolve) => setTimeout(resolve, wait.polling));
    }
  };
  const release = () => process.kill(demo.pid, 'SIGUSR2');

  await step(page, 'a tap refused while the main thread was held returns once its answer is drawn', async () => {
    await page.goto(demo.link);
    await labelText(page, 'Row 1').waitFor(wait);
    const { x, y } = await centre(labelText(page, 'Row 3'));
    await hold();
    const refused = page.waitForResponse((r) => r.url().includes('/api/input') && r.status() === 503, wait);
    const tapped = page.mouse.click(x, y);
    try {
      await refused;
    } finally {
      release();
    }
    await tapped;
    // Read at once: the screen drawn when the click returned is the one after the tap.
    assert.equal(await page.evaluate(() => document.querySelector('.v[data-aid="detailLabel"]')?.textContent.trim()),
      'Row 3');
    assert.ok(inputRefusals.some((line) => /refused the tap input with 503/.test(line)), inputRefusals.join('\n'));
  });

  await step(page, 'a tap the process never takes fails naming it and how long it waited', async () => {
    const { x, y } = await centre(byId(page, 'detailLabel'));
    await hold();
    const limit = wait.timeout;
    wait.timeout = scaled(3000);
    let failure = null;
    try {
      await page.mouse.click(x, y);
    } catch (e) {
      failure = e;
    } finally {
      wait.timeout = limit;
      release();
    }
    assert.ok(failure, 'the click fails');
    assert.match(failure.message,
      /^page\.mouse\.click\(\d+(\.\d+)?, \d+(\.\d+)?\) was never answered: waited \d+\.\d s .* the tap command sent \d+\.\d s ago /);
    // Taken once the main thread runs again.
    await page.waitForFunction(() => document.body.dataset.inputs === '0', null, wait);
  });
}

// Texts cut at their head or middle, put into the screen's snapshots on their way to the page: every one
// drawn as the plain rule cuts it (below, the rule by its definition: each line of a word wider than the
// line the longest head of what is left that fits, and a cut the longest one that fits), and a long word
// cut for what the cut keeps, not for the square of what it drops.
const kCutTexts = [
  'The quick brown fox jumps over the lazy dog and runs on into the woods far away',
  'Supercalifragilisticexpialidocious'.repeat(4),
  '  leading and trailing spaces  '.repeat(3),
  'a b  c   ' + 'long'.repeat(50),
  '\u6f2b\u753b'.repeat(60),
  '\u{1d49c}\u{1d4b7}\u{1d4b8}'.repeat(40) + ' end',
  'line one\nline two is longer than the view can hold at all\nthree',
  'Fits',
  'x'.repeat(3000),
];
const kLongWord = 20000;

// The plain rule, run in the page with that canvas font.
function cutByTheRule({ text, mode, lines, room, font }) {
  const context = document.createElement('canvas').getContext('2d');
  context.font = font;
  const widthOf = (t) => context.measureText(t).width;
  const longest = (count, make) => {
    let k = 0;
    while (k < count && widthOf(make(k + 1)) <= room) k += 1;
    return make(k);
  };
  const cutLine = (line, how) => {
    if (widthOf(line) <= room) return line;
    const chars = Array.from(line);
    const head = (k) => chars.slice(0, k).join('');
    const tail = (k) => chars.slice(chars.length - k).join('');
    if (how === 'charWrap') return longest(chars.length, head);
    if (how === 'truncateHead') return longest(chars.length, (k) => '\u2026' + tail(k).trimStart());
    return longest(chars.length, (k) => head(Math.ceil(k / 2)).trimEnd() + '\u2026' + tail(Math.floor(k / 2)).trimStart());
  };
  if (lines === 1) return cutLine(text, mode);
  const wrapped = [];
  for (const paragraph of text.split('\n')) {
    let line = '';
    for (const word of paragraph.split(' ')) {
      const joined = line ? line + ' ' + word : word;
      if (widthOf(joined) <= room || (!line && !word)) {
        line = joined;
        continue;
      }
      if (line) wrapped.push(line);
      line = word;
      while (line.length > 1 && widthOf(line) > room) {
        const part = cutLine(line, 'charWrap') || Array.from(line)[0];
        wrapped.push(part);
        line = line.slice(part.length);
      }
    }
    wrapped.push(line);
  }
  if (wrapped.length <= lines) return text;
  return [...wrapped.slice(0, lines - 1), cutLine(wrapped.slice(lines - 1).join(' '), mode)].join('\n');
}

async function cutTexts() {
  const { link } = await startDemo('phone');
  const page = await openBrowser({ width: 900, height: 900 });
  // What the page measures, in characters.
  await page.addInitScript(() => {
    const measure = CanvasRenderingContext2D.prototype.measureText;
    window.__measured = 0;
    CanvasRenderingContext2D.prototype.measureText = function measureCounted(text) {
      window.__measured += String(text).length;
      return measure.call(this, text);
    };
  });
  const views = [];
  for (const mode of ['truncateHead', 'truncateMiddle']) {
    for (const text of [...kCutTexts, 'y'.repeat(kLongWord)]) {
      views.push({ kind: 'textview', mode, text, lines: 2 }, { kind: 'label', mode, text, lines: 1 });
    }
  }
  const font = { size: 14, weight: 'regular', name: 'system' };
  // Each a copy of the demo's own view of that kind, 2 lines of 14 points high (a text view without insets).
  const inject = (tree) => {
    const walk = (node, parent) => {
      const id = node.accessibilityIdentifier;
      if (parent && (id === 'headTextView' || id === 'headLabel')) {
        const kind = id === 'headTextView' ? 'textview' : 'label';
        views.forEach((v, i) => {
          if (v.kind !== kind) return;
          parent.subviews.push({
            ...node, id: 900000 + i, accessibilityIdentifier: `cut-${i}`, text: v.text, lineBreak: v.mode, font,
            lines: v.lines, textInsets: [0, 0, 0, 0], frame: [20, 100, 160, kind === 'textview' ? 34 : 18], subviews: [],
          });
        });
      }
      for (const child of [...(node.subviews || [])]) walk(child, node);
    };
    walk(tree, null);
  };

  await step(page, 'texts cut at their head or middle are drawn as the rule cuts them, a long word for work that grows with it', async () => {
    await page.goto(link);
    await tap(page, labelText(page, 'Row 3'));
    await waitForText(page, 'detailLabel', 'Row 3');
    // Every answer that carries a snapshot: those to the page's own inputs too (its colour scheme as it
    // loads).
    await page.route((url) => /\/api\/(snapshot|input)$/.test(url.pathname), async (route) => {
      const response = await route.fetch();
      const body = await response.json().catch(() => null);
      if (body?.snapshot) inject(body.snapshot.window);
      await route.fulfill({ response, json: body ?? undefined });
    });
    await page.goto(link);
    await byId(page, `cut-${views.length - 1}`).waitFor({ state: 'attached', ...wait });
    const drawn = await page.evaluate((count) => {
      const out = [];
      for (let i = 0; i < count; i++) {
        const view = document.querySelector(`.v[data-aid="cut-${i}"]`);
        const span = view.querySelector(':scope > .c > span');
        out.push({ text: span.textContent, font: getComputedStyle(span).font });
      }
      return { out, measured: window.__measured };
    }, views.length);
    // A snapshot request waiting for a change is still in the route: it ends with the page's context.
    await page.unrouteAll({ behavior: 'ignoreErrors' });
    // Work, not time: the characters measured for every text on the screen, the long words' included, stay
    // within a small multiple of the characters drawn. Cutting a 20,000-character word line by line from
    // the whole of what was left measured some hundred million.
    const total = views.reduce((n, v) => n + v.text.length, 0);
    assert.ok(drawn.measured < 40 * total, `${drawn.measured} characters measured for ${total}`);
    const expected = await page.evaluate(([cases, fn]) => {
      const rule = new Function(`return (${fn})`)();
      return cases.map((c) => rule(c));
    }, [views.map((v, i) => ({
      text: v.text, mode: v.mode, lines: v.lines, room: v.kind === 'textview' ? 150 : 160, font: drawn.out[i].font,
    })), cutByTheRule.toString()]);
    views.forEach((v, i) => {
      assert.equal(drawn.out[i].text, expected[i], `${v.kind} ${v.mode} ${JSON.stringify(v.text.slice(0, 40))}`);
    });
  });
}

await runSuites(phone, tablet, schemes, heldMainThread, cutTexts);
