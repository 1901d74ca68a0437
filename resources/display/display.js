// Draws the application's screen from its snapshots and sends a person's input back. Everything the
// screen shows comes from the snapshot; the page keeps no state of its own beyond what it is drawing.
'use strict';

(() => {
  const token = new URLSearchParams(location.search).get('token') || '';
  const screenEl = document.getElementById('screen');
  const layer = document.getElementById('window-layer');
  const device = document.getElementById('device');
  const statusBar = document.getElementById('status-bar');
  const statusTime = statusBar.querySelector('.time');
  const statusMessage = document.getElementById('status-message');
  const bannerLayer = document.getElementById('notification-banners');
  const housing = document.getElementById('sensor-housing');
  const homeIndicator = document.getElementById('home-indicator');
  const info = document.getElementById('device-info');
  const connection = document.getElementById('connection');

  let version = null;
  // The process's clock when the last answer left, and the page's time when it arrived.
  let clockAt = { clock: 0, page: 0 };
  let snap = null;
  let scale = 1;
  const elements = new Map(); // view id -> element
  const nodes = new Map(); // view id -> the view's snapshot

  // ---- talking to the process -------------------------------------------------------------------

  // The token goes in the address too, so the display decides on a request from its first line.
  async function api(path, options = {}) {
    const url = `${path}${path.includes('?') ? '&' : '?'}token=${encodeURIComponent(token)}`;
    const response = await fetch(url, {
      ...options,
      cache: 'no-store',
      headers: { 'X-Inkshelf-Token': token, ...(options.headers || {}) },
    });
    if (!response.ok) {
      const error = new Error(`${path}: ${response.status}`);
      error.status = response.status;
      error.response = response;
      throw error;
    }
    return response.json();
  }

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  function setOnline(online) {
    connection.textContent = online ? 'live' : 'offline';
    connection.className = online ? 'online' : 'offline';
  }

  function accept(data) {
    if (!data || typeof data.version !== 'number' || !data.snapshot) return;
    // An answer that left before a newer one arrived must not draw the older screen.
    if (version !== null && data.version <= version) return;
    version = data.version;
    snap = data.snapshot;
    if (typeof data.clock === 'number') clockAt = { clock: data.clock, page: performance.now() };
    openBrowserLinks(snap.browserLinks || []);
    render();
    if (typeof data.inputs === 'number') settleRefused(data.inputs);
  }

  // Web links the application opened go to a new tab of this browser, each once; those opened before
  // the page was loaded stay closed.
  let lastLink = null;
  function openBrowserLinks(links) {
    const newest = links.reduce((n, l) => Math.max(n, l.n), 0);
    if (lastLink === null) {
      lastLink = newest;
      return;
    }
    for (const link of links) {
      if (link.n <= lastLink) continue;
      if (/^https?:\/\//.test(link.url)) window.open(link.url, '_blank', 'noopener');
    }
    lastLink = Math.max(lastLink, newest);
  }

  async function poll() {
    for (;;) {
      try {
        accept(await api('api/snapshot' + (version === null ? '' : '?after=' + version)));
        setOnline(true);
      } catch (e) {
        setOnline(false);
        // The display refuses this page's token: the page belongs to a run that has ended, and another
        // process now listens at its address. Asking again would never be answered.
        if (e.status === 403) return;
        await sleep(1000);
      }
    }
  }

  // The person's input the page has taken and not yet drawn the process's answer to (or given up on),
  // counted from the moment it is taken: wheel steps being gathered and a tap waiting for a second one
  // count too. The page shows it as data-inputs, so whoever drives the page knows when what it read
  // includes its own last input.
  let unanswered = 0;
  function owe(n) {
    unanswered += n;
    document.body.dataset.inputs = unanswered;
  }
  owe(0);

  // Inputs the process had not taken in time (answered 503 with their number): it takes them later, in
  // order, and each stays unanswered until a snapshot that counts it taken has been drawn.
  let refused = [];
  let takenDrawn = 0; // the inputs counted taken in the snapshot drawn last
  function settleRefused(taken) {
    takenDrawn = Math.max(takenDrawn, taken);
    const settled = refused.filter((n) => n <= taken).length;
    if (!settled) return;
    refused = refused.filter((n) => n > taken);
    owe(-settled);
  }

  // Input goes out one command at a time, in the order the person gave it.
  let queue = Promise.resolve();
  function send(command) {
    owe(1);
    let answered = true;
    queue = queue
      .then(() => api('api/input', {
        method: 'POST',
        body: JSON.stringify(command),
        headers: { 'Content-Type': 'application/json' },
      }))
      .then(accept)
      .catch(async (e) => {
        console.warn('input', command.type, e.message);
        if (e.status !== 503) return;
        const number = await e.response.json().then((b) => b.input, () => undefined);
        // Already drawn taken while its refusal was on its way.
        if (typeof number !== 'number' || number <= takenDrawn) return;
        answered = false;
        refused.push(number);
      })
      .then(() => { if (answered) owe(-1); });
    return queue;
  }

  // ---- drawing ------------------------------------------------------------------------------------

  const weights = { light: 300, regular: 400, medium: 500, semibold: 600, bold: 700 };
  const systemFont = '-apple-system, "Helvetica Neue", Helvetica, Arial, "Liberation Sans", sans-serif';

  function applyFont(el, font) {
    if (!font) return;
    el.style.fontSize = font.size + 'px';
    el.style.fontWeight = weights[font.weight] || 400;
    el.style.fontFamily = font.name && font.name !== 'system' ? `"${font.name}", ${systemFont}` : systemFont;
  }

  const color = (c) => (typeof c === 'string' ? c : '');

  function make(tag, className, text) {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  // Icon-font glyphs are drawn with a look-alike character: the icon fonts are not on this machine.
  const glyphs = [
    [/back|left/, '‹'], [/forward|right|chevron/, '›'], [/close|cross|times|remove|delete-x/, '✕'],
    [/search/, '⌕'], [/star/, '★'], [/heart/, '♥'], [/download|cloud-down/, '⤓'],
    [/gear|setting|cog/, '⚙'], [/refresh|reload|loop|sync/, '⟳'], [/plus|add/, '+'], [/minus/, '−'],
    [/check/, '✓'], [/home/, '⌂'], [/book|read/, '📖'], [/list|bars|navicon|menu/, '☰'],
    [/share|upload/, '⇪'], [/clock|time|history/, '🕘'], [/info/, 'ⓘ'], [/mail|email|envelope/, '✉'],
    [/play/, '▶'], [/pause/, '⏸'], [/grid|apps|\bth\b/, '▦'], [/up/, '⌃'], [/down/, '⌄'],
    [/earth|globe|world/, '⊕'], [/funnel|filter/, '▽'], [/pricetag|tags/, '⌗'],
    [/sort/, '⇅'],
    [/sort/, '⇅'],
    [/crop/, '✂'],
  ];
  // Glyphs whose look-alike character needs a font this machine may not have are drawn from the bundle.
  const glyphImages = [[/ios-grid-view-outline/, 'glyph-grid'], [/ios-star-outline/, 'glyph-star'],
    [/ios-cloud-download$/, 'glyph-download'], [/trash|delete/, 'trash'],
    [/pricetag/, 'glyph-pricetags'], [/clock/, 'glyph-clock'], [/flag-outline/, 'glyph-flag-outline'],
    [/flag/, 'glyph-flag'], [/ion-code/, 'glyph-code'], [/bookmarks-outline/, 'glyph-bookmarks'],
    [/ios-more-outline/, 'glyph-more'],
    [/ios-sunny/, 'glyph-sunny'], [/ios-moon/, 'glyph-moon'], [/ios-unlocked-outline/, 'glyph-unlocked'],
    [/ios-locked-outline/, 'glyph-locked'], [/ios-more$/, 'glyph-more'], [/bookmark/, 'glyph-bookmark']];
  function glyphChar(name) {
    for (const [re, ch] of glyphs) if (re.test(name || '')) return ch;
    return '●';
  }

  const imageKey = (img) =>
    `${img.kind}|${img.name || ''}|${img.url || ''}|${(img.pixels || []).join('x')}|${img.serial || ''}`;
  // The last picture element of each view and slot ("id|slot"). A bitmap's link names its serial, so an
  // element with the same link shows the same picture and is kept when the view is drawn again: a new
  // one would fetch it again and leave the place blank meanwhile (a page flashed white when the bars
  // came or went). A new picture for the slot loads beside the kept element, which goes on showing the
  // old one until the new one has loaded and takes its place.
  const keptImages = new Map();
  const isLocalPath = (url) => !!url && (url.startsWith('/') || url.startsWith('file://'));
  // The link each bitmap (by serial) last loaded from: a new view showing a bitmap the page already holds
  // (a page view built again for another reading mode) draws it from there at once. Bounded; the oldest go.
  const loadedSerials = new Map();
  const kLoadedSerials = 200;
  const hasPicture = (el) => el.complete && el.naturalWidth > 0;
  const isBroken = (el) => el.complete && el.naturalWidth === 0;

  function pictureElement(src, serial) {
    const el = make('img');
    el.alt = '';
    el.draggable = false;
    el._src = src;
    const loaded = serial && loadedSerials.get(serial);
    if (loaded && loaded !== src) {
      // The same bitmap, already here under another link; that view may be gone, so a failure asks anew.
      el.addEventListener('error', () => { if (el.getAttribute('src') !== src) el.src = src; }, { once: true });
      el.src = loaded;
    } else {
      el.src = src;
    }
    if (serial) {
      el.addEventListener('load', () => {
        if (el.naturalWidth === 0) return;
        loadedSerials.delete(serial);
        loadedSerials.set(serial, el.getAttribute('src'));
        if (loadedSerials.size > kLoadedSerials) loadedSerials.delete(loadedSerials.keys().next().value);
      });
    }
    return el;
  }

  // Keeps `shown` on screen until `src` has loaded, then puts the loaded element in its place. A link that
  // does not load leaves the old picture.
  function replaceWhenLoaded(shown, src, slotKey, serial) {
    if (shown._pending && shown._pending._src === src) return;
    const next = pictureElement(src, serial);
    shown._pending = next;
    const settle = (loaded) => {
      if (shown._pending !== next) return;
      shown._pending = null;
      if (!loaded) return;
      next.className = shown.className;
      next.style.cssText = shown.style.cssText;
      if (shown.parentNode) shown.replaceWith(next);
      if (keptImages.get(slotKey) === shown) keptImages.set(slotKey, next);
    };
    next.addEventListener('load', () => settle(next.naturalWidth > 0), { once: true });
    next.addEventListener('error', () => settle(false), { once: true });
  }

  // An element drawing `img`, shown by view `id` in `slot` ("image" or "background").
  function imageElement(img, id, slot, tint, mode) {
    if (img.kind === 'glyph') {
      const drawn = glyphImages.find(([re]) => re.test(img.name || ''));
      if (drawn) {
        const fontSize = img.fontSize || 17;
        return bundleImage(drawn[1], img.name || '', color(img.tint) || tint || '#007aff', [fontSize, fontSize]);
      }
      const g = make('span', 'glyph', glyphChar(img.name));
      g.style.fontSize = (img.fontSize || 17) + 'px';
      g.style.color = color(img.tint) || tint || '#007aff';
      g.title = img.name || '';
      return g;
    }
    if (img.pixels || isLocalPath(img.url)) {
      const src = `api/image?view=${id}&slot=${slot}&k=${encodeURIComponent(imageKey(img))}&token=${token}`;
      const slotKey = `${id}|${slot}`;
      const kept = keptImages.get(slotKey);
      let el;
      if (img.serial && kept && !kept.parentNode && kept._src === src && !isBroken(kept)) {
        el = kept;
        el._pending = null;
        el.removeAttribute('style');
      } else if (img.serial && kept && !kept.parentNode && (hasPicture(kept) || kept._pending)) {
        el = kept;
        el.removeAttribute('style');
        replaceWhenLoaded(el, src, slotKey, img.serial);
      } else {
        el = pictureElement(src, img.serial);
        if (img.serial) keptImages.set(slotKey, el);
        else keptImages.delete(slotKey);
      }
      el.style.objectFit = { scaleAspectFit: 'contain', scaleAspectFill: 'cover', scaleToFill: 'fill' }[mode] || 'none';
      if (img.rotation) el.style.transform = `rotate(${img.rotation}rad)`;
      return el;
    }
    return bundleImage(img.name, img.name || img.url || '', color(img.tint) || tint, img.size);
  }

  // A bundle image: drawn from images/<name>.svg as a mask in the tint, or as a dashed box when the
  // bundle has no such image.
  function bundleImage(name, title, tint, size) {
    const n = make('div', 'named');
    n.title = title;
    // The bundle is looked up without the file type the code may name ("loadError.png"), and without the
    // scale and device marks of a picture kept per screen ("readerCover@2x~ipad"): one drawing serves all.
    name = (name || '').replace(/\.png$/, '').replace(/(@[23]x)?(~(ipad|iphone))?$/, '');
    if (/^[A-Za-z0-9_-]{1,64}$/.test(name || '')) {
      const src = `images/${name}.svg?token=${token}`;
      const probe = new Image();
      probe.onload = () => {
        n.className = 'bundle';
        n.style.maskImage = n.style.webkitMaskImage = `url("${src}")`;
        n.style.backgroundColor = tint || '#8e8e93';
        const [w, h] = size || [0, 0];
        if (w > 0 && h > 0) {
          n.style.width = w + 'px';
          n.style.height = h + 'px';
        }
      };
      probe.src = src;
    }
    return n;
  }

  // What kind of view a snapshot is, from the fields it carries (subclasses keep their base's fields).
  function kindOf(n) {
    if ('indicatorColor' in n && 'segments' in n) return 'indicatorSegmented';
    if ('minimumValue' in n && 'value' in n) return 'slider';
    if ('segments' in n) return 'segmented';
    if ('boxType' in n) return 'checkbox';
    if ('on' in n) return 'switch';
    if ('editable' in n) return 'textview';
    if ('showsCancelButton' in n) return 'searchbar';
    if ('placeholder' in n) return 'textfield';
    if ('titleColor' in n) return 'button';
    if ('lines' in n && 'text' in n) return 'label';
    if ('contentMode' in n) return 'image';
    if ('animating' in n) return 'spinner';
    if ('refreshing' in n) return 'refresh';
    if ('mode' in n && 'label' in n) return 'hud';
    if ('progress' in n && 'style' in n) return 'progress';
    if ('badges' in n) return 'tabbar';
    if ('translucent' in n) return 'navbar';
    if ('items' in n) return 'toolbar';
    if ('reuseIdentifier' in n || 'accessory' in n || ('indexPath' in n && 'selected' in n)) return 'cell';
    return 'view';
  }

  // Kinds whose platform look follows the appearance where the view names no colour of its own.
  const drawnByScheme = new Set(['segmented', 'navbar', 'toolbar', 'tabbar']);

  // The fields that decide a view's drawn content (not where it is or what it holds).
  function contentKey(n, kind, parentKind) {
    const { subviews, frame, boundsOrigin, contentOffset, ...rest } = n;
    // A tab bar spreads its badges over its width; a label or a button cuts its text to its width.
    const width = kind === 'tabbar' || kind === 'label' || kind === 'button' ? frame[2] : '';
    return kind + '|' + parentKind + '|' + JSON.stringify(rest) + '|' + width
      + (drawnByScheme.has(kind) && snap.screen.dark ? '|dark' : '');
  }

  // The text's width by the application's own measure (a narrow glyph half the font size, 0.55 in bold,
  // a wide one a full size). A one-line label its layout sized to fit is drawn whole even where this
  // machine's font runs a little wider; only text the application itself cuts short gets an ellipsis.
  function measuredWidth(text, font) {
    const size = (font && font.size) || 17;
    const narrow = font && (font.weight === 'bold' || font.weight === 'semibold') ? 0.55 : 0.5;
    let w = 0;
    for (const ch of text) w += ch.codePointAt(0) >= 0x2e80 ? size : size * narrow;
    return w;
  }

  // ---- text that does not fit its room ----------------------------------------------------------------
  // Where the application's measure says a text is wider than its room, the text is cut as the view's
  // line-break mode says, by this machine's own glyph widths, so what is drawn stays inside the view:
  // an ellipsis at the head or middle; the words (or characters) of the first line that fit; or the text
  // clipped at the edge. The tail's ellipsis is the browser's own (text-overflow), which keeps the whole
  // text in the page.

  const cssFont = (font, size) => `${weights[font && font.weight] || 400} ${size || (font && font.size) || 17}px `
    + (font && font.name && font.name !== 'system' ? `"${font.name}", ${systemFont}` : systemFont);
  const measureContext = document.createElement('canvas').getContext('2d');
  const widthIn = (font) => (text) => {
    measureContext.font = font;
    return measureContext.measureText(text).width;
  };
  const ellipsis = '\u2026';

  // The largest k of 0 … count whose make(k) is no wider than room (0 when none is): make must grow with k.
  // The search runs up from the short end, doubling, and then halves the last step: the texts it measures
  // are never much longer than the one it finds, so cutting a long text costs what the cut keeps, not what
  // it drops.
  function fittingCount(count, make, room, widthOf) {
    let lo = 0, hi = count;
    let k = 1;
    for (; k < hi && widthOf(make(k)) <= room; k *= 2) lo = k;
    if (k < hi) hi = k - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (widthOf(make(mid)) <= room) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  // The longest of make(0) … make(count) no wider than room (make(0) when none is).
  const longestFitting = (count, make, room, widthOf) => make(fittingCount(count, make, room, widthOf));

  // One line of `text` cut to `room` as `mode` says; a text that fits comes back whole. A clipped text
  // comes back whole too: the view's edge cuts it.
  function cutLine(text, mode, room, widthOf) {
    if (mode === 'clip' || widthOf(text) <= room) return text;
    const chars = Array.from(text);
    const n = chars.length;
    const head = (k) => chars.slice(0, k).join('');
    const tail = (k) => chars.slice(n - k).join('');
    switch (mode) {
      case 'truncateHead': return longestFitting(n, (k) => ellipsis + tail(k).trimStart(), room, widthOf);
      case 'truncateMiddle': {
        const halves = (k) => head(Math.ceil(k / 2)).trimEnd() + ellipsis + tail(Math.floor(k / 2)).trimStart();
        return longestFitting(n, halves, room, widthOf);
      }
      case 'charWrap': return longestFitting(n, head, room, widthOf);
      case 'wordWrap': {
        // The words that fit; a first word wider than the line is broken inside it.
        const breaks = [];
        chars.forEach((ch, i) => { if (ch === ' ' && i > 0 && chars[i - 1] !== ' ') breaks.push(i); });
        const words = longestFitting(breaks.length, (k) => (k ? head(breaks[k - 1]) : ''), room, widthOf);
        return words || longestFitting(n, head, room, widthOf);
      }
      default: return text;
    }
  }

  // A word wider than the line broken inside it: each line the characters that fit (one at least) goes to
  // `lines`, and what is left, which fits (or is a single unit), comes back. Each line is found from its own
  // start, so a long word costs what its lines do.
  function breakWord(word, room, widthOf, lines) {
    if (word.length <= 1 || widthOf(word) <= room) return word;
    const chars = Array.from(word);
    let at = 0;
    let units = word.length; // what is left, in UTF-16 units
    const piece = (k) => chars.slice(at, at + k).join('');
    while (units > 1) {
      const left = chars.length - at;
      const fit = fittingCount(left, piece, room, widthOf);
      if (fit === left) break;
      const part = piece(Math.max(fit, 1));
      lines.push(part);
      at += Math.max(fit, 1);
      units -= part.length;
    }
    return at ? chars.slice(at).join('') : word;
  }

  // The lines of `text` wrapped at words to `room`, a word wider than the line broken inside it.
  function wrapLines(text, room, widthOf) {
    const lines = [];
    for (const paragraph of text.split('\n')) {
      let line = '';
      for (const word of paragraph.split(' ')) {
        const joined = line ? line + ' ' + word : word;
        if (widthOf(joined) <= room || (!line && !word)) {
          line = joined;
          continue;
        }
        if (line) lines.push(line);
        line = breakWord(word, room, widthOf, lines);
      }
      lines.push(line);
    }
    return lines;
  }

  // The text of a label of `lines` lines whose last line is cut at its head or middle: the lines before it
  // as they wrap, then the rest of the text on the last line, cut.
  function cutLastLine(text, mode, lines, room, widthOf) {
    const wrapped = wrapLines(text, room, widthOf);
    if (wrapped.length <= lines) return text;
    const kept = wrapped.slice(0, lines - 1);
    return [...kept, cutLine(wrapped.slice(lines - 1).join(' '), mode, room, widthOf)].join('\n');
  }

  function drawLabel(c, n) {
    c.className = 'c label';
    const span = make('span');
    if (Array.isArray(n.runs) && n.runs.length) {
      for (const run of n.runs) {
        const r = make('span', '', run.glyph ? glyphChar(run.glyph) : run.text);
        if (run.font) applyFont(r, run.font);
        if (run.color) r.style.color = run.color;
        span.appendChild(r);
      }
    } else {
      span.textContent = n.text;
    }
    applyFont(c, n.font);
    c.style.color = color(n.textColor);
    span.style.textAlign = { justified: 'justify', natural: 'start' }[n.alignment] || n.alignment;
    const mode = n.lineBreak || 'truncateTail';
    const fits = measuredWidth(n.text || '', n.font) <= n.frame[2] + 0.5;
    const plain = !span.children.length && !n.marquee;
    if (n.lines === 1) {
      c.classList.add('one-line');
      if (fits) {
        c.classList.add('fits');
        c.style.justifyContent = { center: 'center', right: 'flex-end' }[n.alignment] || 'flex-start';
      } else if (mode === 'clip') {
        c.classList.add('clipped');
      } else if (mode !== 'truncateTail' && plain) {
        span.textContent = cutLine(n.text || '', mode, n.frame[2], widthIn(cssFont(n.font)));
      }
    }
    else if (!span.children.length && !(n.text || '').includes('\n')
      && n.frame[3] < 2.2 * ((n.font && n.font.size) || 17) && fits) {
      // A wrapping label the application sized for one line (a toast's text): kept on that line, as a
      // one-line label that fits, where this machine's font runs a little wider than the measure.
      c.classList.add('one-line', 'fits');
      c.style.justifyContent = { center: 'center', right: 'flex-end' }[n.alignment] || 'flex-start';
    }
    else {
      // Wrapped at words, or anywhere for character wrapping; past the line limit a wrapping or clipping
      // label just ends, a truncating one ends its last line with the ellipsis where its mode puts it.
      if (mode === 'charWrap') c.classList.add('char-wrap');
      if (n.lines > 1 && (mode === 'wordWrap' || mode === 'charWrap' || mode === 'clip')) {
        span.style.maxHeight = n.lines + 'lh';
      } else if ((mode === 'truncateHead' || mode === 'truncateMiddle') && plain && n.lines > 1) {
        span.textContent = cutLastLine(n.text || '', mode, n.lines, n.frame[2], widthIn(cssFont(n.font)));
      } else if (n.lines > 1) {
        c.classList.add('clamped');
        span.style.webkitLineClamp = n.lines;
      }
    }
    // A scrolling (marquee) label: the whole text, moved by the label's own offset and cut only at the
    // label's edges, never shortened with an ellipsis. The offset is taken as its share of the overflow,
    // so the text's end comes into view where this machine's font runs wider than the measure.
    if (n.marquee && n.marquee.overflow > 0) {
      c.classList.add('marquee');
      c.style.overflow = 'hidden';
      span.style.whiteSpace = 'nowrap';
      span.style.width = 'max-content';
      span.style.overflow = 'visible';
      span.style.textOverflow = 'clip';
      span.style.flex = 'none';
      const share = Math.min(1, Math.max(0, n.marquee.offset / n.marquee.overflow));
      span.style.transform = `translateX(calc(${-share} * max(0px, 100% - ${n.frame[2]}px)))`;
    }
    c.appendChild(span);
  }

  // Insets as the tree gives them (top, left, bottom, right) in the order of a padding or margin.
  const cssInsets = ([top, left, bottom, right]) => `${top}px ${right}px ${bottom}px ${left}px`;

  function drawButton(c, n, stacked) {
    c.className = 'c button' + (stacked ? ' stacked' : '') + (n.enabled === false ? ' disabled' : '');
    const tint = color(n.tintColor) || '#007aff';
    // The content stands inside the content insets, the title where its alignment puts it.
    if (n.contentInsets) c.style.padding = cssInsets(n.contentInsets);
    if (n.titleAlignment) {
      c.style.justifyContent = { left: 'flex-start', natural: 'flex-start', right: 'flex-end' }[n.titleAlignment]
        || 'center';
    }
    // What the button draws of its own (the back button's indicator) takes its title's colour.
    c.style.color = color(n.titleColor) || tint;
    if (n.backgroundImage) {
      const bg = imageElement(n.backgroundImage, n.id, 'background', tint, 'scaleToFill');
      bg.classList.add('background');
      c.appendChild(bg);
    }
    // A tab's image takes the tab's colour: the bar's tint when selected, grey otherwise.
    const imageTint = stacked ? color(n.titleColor) || tint : tint;
    if (stacked && n.selected) c.classList.add('selected');
    if (n.image) {
      // A control whose content fills it stretches its image over that side; otherwise the image
      // keeps its own size, centred.
      const fillX = n.contentHorizontalAlignment === 'fill', fillY = n.contentVerticalAlignment === 'fill';
      const img = imageElement(n.image, n.id, 'image', imageTint, fillX || fillY ? 'scaleToFill' : 'center');
      // The image insets move the image's room in from the content's edges: the image is placed in what
      // is left, and shrunk to it where it is smaller than the image.
      const [top, left, bottom, right] = n.imageInsets || [0, 0, 0, 0];
      const roomX = `calc(100% - ${left + right}px)`, roomY = `calc(100% - ${top + bottom}px)`;
      if (fillX) img.style.width = roomX;
      if (fillY) img.style.height = roomY;
      if (n.imageInsets) {
        img.style.margin = cssInsets(n.imageInsets);
        img.style.maxWidth = roomX;
        img.style.maxHeight = roomY;
        img.style.boxSizing = 'border-box';
      }
      c.appendChild(img);
    }
    if (n.attributedTitle && n.attributedTitle.length) {
      // An attributed title is drawn run by run, each in its own colour and font; an icon-font glyph as
      // its look-alike character (the icon fonts are not on this machine).
      const t = make('span', 'title');
      const coloured = n.attributedTitle.find((r) => r.color);
      t.style.color = (coloured && color(coloured.color)) || color(n.titleColor) || tint;
      applyFont(t, n.font);
      for (const run of n.attributedTitle) {
        const r = make('span', '', run.glyph ? glyphChar(run.glyph) : run.text);
        if (run.font) applyFont(r, run.font);
        if (run.color) r.style.color = run.color;
        t.appendChild(r);
      }
      c.appendChild(t);
      return;
    }
    if (n.title) {
      const t = make('span', 'title', n.title);
      t.style.color = color(n.titleColor) || tint;
      applyFont(t, n.font);
      if (stacked) t.style.fontSize = '10px';
      if (n.titleInsets) t.style.margin = cssInsets(n.titleInsets);
      fitTitle(t, n, stacked);
      c.appendChild(t);
    }
  }

  // A title wider than its room by the application's measure is cut as the button's line-break mode says.
  // Its room is the button's width less the content and title insets, and less the image beside it.
  function fitTitle(t, n, stacked) {
    const font = stacked ? { ...n.font, size: 10 } : n.font;
    const across = (insets) => (insets ? insets[1] + insets[3] : 0);
    let room = n.frame[2] - across(n.contentInsets) - across(n.titleInsets);
    if (n.image && !stacked) {
      const img = n.image;
      room -= (img.kind === 'glyph' ? img.fontSize || 17 : (img.size && img.size[0]) || 22) + 4;
    }
    if (measuredWidth(n.title, font) <= room + 0.5) return;
    const mode = n.lineBreak || 'truncateMiddle';
    t.classList.add('cut');
    t.style.maxWidth = Math.max(0, room) + 'px';
    if (mode === 'truncateTail') t.classList.add('ellipsis');
    else t.textContent = cutLine(n.title, mode, Math.max(0, room), widthIn(cssFont(font)));
  }

  // A text view that cuts its text and takes no typing is drawn as text: the lines that fit inside its text
  // insets (and the text container's 5-point line padding at each side), the last one ended with the
  // ellipsis where its line-break mode puts it.
  function drawCutTextView(c, n) {
    c.className = 'c cut-text';
    const [top, left, bottom, right] = n.textInsets || [8, 0, 8, 0];
    const size = (n.font && n.font.size) || 12;
    const lines = Math.max(1, Math.floor((n.frame[3] - top - bottom) / (size * 1.2) + 0.001));
    c.style.padding = `${top}px ${right + 5}px ${bottom}px ${left + 5}px`;
    applyFont(c, n.font);
    c.style.color = color(n.textColor);
    const span = make('span', '', n.text || '');
    span.style.textAlign = { justified: 'justify', natural: 'start' }[n.alignment] || n.alignment || 'start';
    if (n.lineBreak === 'truncateTail') {
      span.style.webkitLineClamp = lines;
    } else {
      const room = n.frame[2] - left - right - 10;
      span.textContent = cutLastLine(n.text || '', n.lineBreak, lines, room, widthIn(cssFont(n.font)));
      span.style.maxHeight = lines * size * 1.2 + 'px';
    }
    c.appendChild(span);
  }

  const cuttingModes = new Set(['truncateTail', 'truncateHead', 'truncateMiddle']);

  function drawField(c, n, kind) {
    if (kind === 'textview' && !n.editable && cuttingModes.has(n.lineBreak)) return drawCutTextView(c, n);
    c.className = 'c field' + (kind === 'searchbar' ? ' search' : '');
    const input = make(kind === 'textview' ? 'textarea' : 'input');
    if (kind !== 'textview') input.type = kind === 'searchbar' ? 'search' : 'text';
    input.value = n.text || '';
    input.placeholder = n.placeholder || '';
    input.dataset.view = n.id;
    input.spellcheck = false;
    input.autocomplete = 'off';
    if (kind === 'textview' && !n.editable) input.readOnly = true;
    applyFont(input, n.font);
    if (n.textColor) input.style.color = n.textColor;
    if (n.alignment) input.style.textAlign = n.alignment;
    if (kind === 'searchbar' && n.barTintColor) c.style.backgroundColor = n.barTintColor;
    if (kind === 'searchbar' && n.fieldBackgroundColor) input.style.background = n.fieldBackgroundColor;
    // The search field's ground is a box of its own behind the text (the bar's colour lies around it).
    let box = null;
    if (kind === 'searchbar') {
      box = make('div', 'field-box');
      if (n.fieldBackgroundColor) box.style.background = n.fieldBackgroundColor;
      box.appendChild(input);
    }
    input.addEventListener('input', () => send({ type: 'text', view: n.id, text: input.value }));
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && kind !== 'textview') {
        e.preventDefault();
        send({ type: 'return', view: n.id });
      }
    });
    c.appendChild(box || input);
    if (kind === 'searchbar' && n.showsCancelButton) {
      const cancel = make('span', 'cancel', 'Cancel');
      cancel.addEventListener('pointerdown', (e) => e.stopPropagation());
      cancel.addEventListener('click', () => send({ type: 'searchCancel', view: n.id }));
      c.appendChild(cancel);
    }
  }

  function drawSwitch(c, n) {
    c.className = 'c switch';
    const track = make('div', 'track');
    track.style.background = n.on ? (n.onTintColor || '#34c759') : 'rgba(120,120,128,0.16)';
    const knob = make('div', 'knob');
    knob.style.left = n.on ? '22px' : '2px';
    track.appendChild(knob);
    c.appendChild(track);
    if (n.enabled === false) c.style.opacity = 0.5;
  }

  function drawCheckbox(c, n) {
    c.className = 'c checkbox';
    const box = make('div', 'box', n.on ? '✓' : '');
    box.style.border = `${n.lineWidth || 1}px solid ${n.strokeColor}`;
    box.style.borderRadius = n.boxType === 'circle' ? '50%' : '3px';
    box.style.background = n.fillColor;
    box.style.color = n.checkColor;
    c.appendChild(box);
  }

  // Two looks, as the platform draws them. With a selected segment colour (the newer control): a grey
  // track, the selected segment a box in that colour, every title in the label colour. Without one: an
  // outline in the tint, the selected segment filled with it and titled white, the others titled in it.
  // The selected segment's fill is a box of its own behind the titles.
  function drawSegmented(c, n) {
    c.className = 'c segmented';
    const count = Math.max(1, n.segments.length);
    const boxed = !!n.selectedSegmentTintColor;
    const dark = snap.screen.dark;
    const tint = n.selectedSegmentTintColor || n.tintColor || '#007aff';
    const label = dark ? '#fff' : '#000';
    if (n.selectedSegmentIndex >= 0 && n.selectedSegmentIndex < n.segments.length) {
      const fill = make('i', 'segment-fill');
      fill.style.left = (100 * n.selectedSegmentIndex) / count + '%';
      fill.style.width = 100 / count + '%';
      fill.style.background = tint;
      if (boxed) fill.classList.add('boxed');
      c.appendChild(fill);
    }
    n.segments.forEach((s, i) => {
      const seg = make('span', s.enabled ? '' : 'disabled');
      const selected = i === n.selectedSegmentIndex;
      const titleColour = boxed ? label : selected ? '#fff' : tint;
      if (s.image) seg.appendChild(imageElement(s.image, n.id, 'segment', titleColour, 'center'));
      if (s.title) seg.appendChild(document.createTextNode(s.title));
      applyFont(seg, n.font);
      seg.style.color = titleColour;
      if (!boxed && i > 0) seg.style.borderLeft = `1px solid ${tint}`;
      c.appendChild(seg);
    });
    if (boxed) c.style.background = dark ? 'rgb(44,44,46)' : 'rgb(239,239,240)';
    else {
      c.style.border = `1px solid ${tint}`;
      c.style.background = 'transparent';
    }
  }

  // Image segments on a clear ground: the selected one in a faint box with a bar along its bottom.
  function drawIndicatorSegmented(c, n) {
    c.className = 'c indicator-segmented';
    (n.shownImages || []).forEach((img, i) => {
      const seg = make('span', i === n.selectedSegmentIndex ? 'selected' : '');
      if (img) seg.appendChild(imageElement(img, n.id, 'segment', color(img.tint) || '#fff', 'center'));
      if (i === n.selectedSegmentIndex) {
        const bar = make('i', 'indicator');
        bar.style.height = (n.indicatorHeight || 4) + 'px';
        bar.style.background = color(n.indicatorColor);
        seg.appendChild(bar);
      }
      c.appendChild(seg);
    });
  }

  // A track filled up to the value in the minimum track colour, and a round thumb.
  function drawSlider(c, n) {
    c.className = 'c slider' + (n.enabled === false ? ' disabled' : '');
    const span = (n.maximumValue - n.minimumValue) || 1;
    const p = Math.max(0, Math.min(1, (n.value - n.minimumValue) / span));
    const track = make('div', 'track');
    const fill = make('div', 'fill');
    fill.style.width = p * 100 + '%';
    fill.style.background = color(n.minimumTrackTintColor) || color(n.tintColor) || '#007aff';
    track.appendChild(fill);
    const knob = make('div', 'knob');
    knob.style.left = `calc(14px + (100% - 28px) * ${p} - 14px)`;
    c.appendChild(track);
    c.appendChild(knob);
  }

  function drawProgress(c, n) {
    c.className = 'c progress';
    const tint = n.progressTintColor || n.tintColor || '#007aff';
    const track = n.trackTintColor || 'rgba(120,120,128,0.2)';
    const p = Math.max(0, Math.min(1, n.progress || 0));
    if (n.style === 'radial') {
      const r = make('div', 'radial');
      r.style.background = `conic-gradient(${tint} ${p * 360}deg, ${track} 0)`;
      c.appendChild(r);
      if (n.label) c.appendChild(make('div', 'radial-label', n.label));
    } else {
      const t = make('div', 'track');
      t.style.background = track;
      const f = make('div', 'fill');
      f.style.background = tint;
      f.style.width = p * 100 + '%';
      t.appendChild(f);
      c.appendChild(t);
    }
  }

  function drawSpinner(c, n, on) {
    c.className = 'c spinner';
    if (!on) return;
    const ring = make('div', 'ring');
    ring.style.color = n.color || '#8e8e93';
    c.appendChild(ring);
  }

  function drawHud(c, n) {
    c.className = 'c hud';
    const box = make('div', 'box');
    box.style.background = n.boxColor || 'rgba(0,0,0,0.8)';
    if (n.minSize) {
      box.style.minWidth = n.minSize[0] + 'px';
      box.style.minHeight = n.minSize[1] + 'px';
    }
    if (n.mode === 'indeterminate') box.appendChild(make('div', 'ring'));
    if (n.mode === 'determinate') {
      const meter = make('div', 'meter');
      const fill = make('i');
      fill.style.width = Math.max(0, Math.min(1, n.progress || 0)) * 100 + '%';
      meter.appendChild(fill);
      box.appendChild(meter);
    }
    if (n.mode === 'customView' && n.image) box.appendChild(imageElement(n.image, n.id, 'image', '#fff', 'center'));
    if (n.label) box.appendChild(make('div', 'label-text', n.label));
    if (n.details) box.appendChild(make('div', 'details', n.details));
    c.appendChild(box);
  }

  function drawBar(c, n, kind) {
    c.className = 'c ' + (kind === 'navbar' ? 'bar-top' : 'bar-bottom');
    // A bar with no colour of its own is the platform's translucent bar, whose blur washes out what lies
    // below it: without a blur here it is drawn solid, so nothing under it shows through its titles. A
    // background picture takes the place of the bar's colour.
    if (!n.backgroundColor && !n.backgroundImage) {
      c.style.background = n.barTintColor || (snap.screen.dark ? 'rgb(30,30,30)' : 'rgb(248,248,248)');
    }
    // A bar at the top of the screen draws its background up under the status bar.
    if (n.backgroundAbove > 0) {
      c.style.top = -n.backgroundAbove + 'px';
      if (n.backgroundColor) c.style.background = color(n.backgroundColor);
    }
    if (n.backgroundImage) c.appendChild(imageElement(n.backgroundImage, n.id, 'background', '', 'scaleToFill'));
    if (kind === 'tabbar' && Array.isArray(n.badges)) {
      const w = n.frame[2] / Math.max(1, n.badges.length);
      n.badges.forEach((b, i) => {
        if (b === null || b === undefined) return;
        const badge = make('span', 'badge', b);
        badge.style.left = w * i + w / 2 + 8 + 'px';
        c.appendChild(badge);
      });
    }
  }

  function drawCell(c, n, parent) {
    c.className = 'c cell' + (n.selected ? ' selected' : '');
    if (parent && 'rowCounts' in parent) c.appendChild(make('div', 'separator'));
    const marks = { disclosureIndicator: ['›', ''], checkmark: ['✓', ' checkmark'], detailButton: ['ⓘ', ' checkmark'] };
    if (marks[n.accessory]) c.appendChild(make('span', 'accessory' + marks[n.accessory][1], marks[n.accessory][0]));
    // A table editing with several rows selectable: an empty circle, filled and ticked when selected.
    if (n.selectionCircle) c.appendChild(make('span', 'selection-circle' + (n.selected ? ' on' : ''), n.selected ? '✓' : ''));
  }

  function drawContent(c, n, kind, parent, parentKind) {
    c.replaceChildren();
    c.className = 'c';
    c.removeAttribute('style');
    switch (kind) {
      case 'label': return drawLabel(c, n);
      case 'button': return drawButton(c, n, parentKind === 'tabbar');
      case 'textfield': case 'searchbar': case 'textview': return drawField(c, n, kind);
      case 'switch': return drawSwitch(c, n);
      case 'checkbox': return drawCheckbox(c, n);
      case 'segmented': return drawSegmented(c, n);
      case 'indicatorSegmented': return drawIndicatorSegmented(c, n);
      case 'slider': return drawSlider(c, n);
      case 'progress': return drawProgress(c, n);
      case 'spinner': return drawSpinner(c, n, n.animating);
      case 'refresh': return drawSpinner(c, n, n.refreshing);
      case 'hud': return drawHud(c, n);
      case 'navbar': case 'toolbar': case 'tabbar': return drawBar(c, n, kind);
      case 'cell': return drawCell(c, n, parent);
      case 'image':
        c.className = 'c image';
        if (n.image) c.appendChild(imageElement(n.image, n.id, 'image', color(n.tintColor), n.contentMode));
        // Cleared: the picture that comes next is another one, never to be stood in for by the old.
        else keptImages.delete(`${n.id}|image`);
        return undefined;
      default: return undefined;
    }
  }

  // Draws view `n` as child number `index` of `parentEl`, whose content starts at (ox, oy).
  function renderNode(n, parentEl, index, ox, oy, seen, parent, parentKind) {
    let el = elements.get(n.id);
    if (!el) {
      el = make('div', 'v');
      el.dataset.id = n.id;
      el.appendChild(make('div', 'c'));
      elements.set(n.id, el);
    }
    seen.add(n.id);
    nodes.set(n.id, n);
    if (parentEl.children[index] !== el) parentEl.insertBefore(el, parentEl.children[index] || null);

    const kind = kindOf(n);
    el.dataset.type = n.type;
    el.dataset.kind = kind;
    if (n.accessibilityIdentifier) el.dataset.aid = n.accessibilityIdentifier;
    else delete el.dataset.aid;
    // A progress view's value, readable by a test without parsing its drawing.
    if (kind === 'progress') el.dataset.progress = String(Math.max(0, Math.min(1, n.progress || 0)));
    else delete el.dataset.progress;

    const [x, y, w, h] = n.frame;
    const s = el.style;
    s.left = x - ox + 'px';
    s.top = y - oy + 'px';
    s.width = Math.max(0, w) + 'px';
    s.height = Math.max(0, h) + 'px';
    s.display = n.hidden ? 'none' : '';
    s.opacity = n.alpha;
    // A view that takes no touches lets them through to what lies below, as the process hit-tests.
    s.pointerEvents = n.userInteractionEnabled === false ? 'none' : '';
    s.backgroundColor = color(n.backgroundColor);
    s.borderRadius = cornerRadii(n);
    s.overflow = n.clipsToBounds ? 'hidden' : '';
    s.transform = n.rotation ? `rotate(${n.rotation}rad)` : '';
    if (n.shadow) {
      const [sx, sy] = n.shadow.offset;
      const a = Math.round(Math.max(0, Math.min(1, n.shadow.opacity)) * 255).toString(16).padStart(2, '0');
      s.boxShadow = `${sx}px ${sy}px ${n.shadow.radius}px ${n.shadow.color.slice(0, 7)}${a}`;
    } else {
      s.boxShadow = '';
    }

    const c = el.firstChild;
    const key = contentKey(n, kind, parentKind);
    const focused = c.contains(document.activeElement) && document.activeElement !== document.body;
    if (el._key !== key) {
      if (focused && (kind === 'textfield' || kind === 'searchbar' || kind === 'textview')) {
        // The person is typing here: keep their field, and its text, as it is.
      } else {
        drawContent(c, n, kind, parent, parentKind);
        el._key = key;
      }
    }
    // The border is drawn inside the bounds and does not move the subviews.
    c.style.border = n.borderWidth ? `${n.borderWidth}px solid ${color(n.borderColor)}` : '';
    c.style.borderRadius = cornerRadii(n);

    const [bx, by] = n.boundsOrigin || [0, 0];
    (n.subviews || []).forEach((child, i) => renderNode(child, el, i + 1, bx, by, seen, n, kind));
    if (n.pageView) drawPageTurn(n.pageView);
    if (n.spin) spheres.set(n.id, n);
  }

  // The corner radius on the corners the layer's mask names (every corner when the tree names none), in
  // the order of a border-radius: top-left, top-right, bottom-right, bottom-left.
  function cornerRadii(n) {
    if (!n.cornerRadius) return '';
    const masked = n.maskedCorners;
    if (!masked) return n.cornerRadius + 'px';
    return ['minXMinY', 'maxXMinY', 'maxXMaxY', 'minXMaxY']
      .map((corner) => (masked.includes(corner) ? n.cornerRadius + 'px' : '0')).join(' ');
  }

  // A keyword sphere turns by the process's clock: the snapshot gives its speed, each item's point on the
  // unit sphere and the time the items' frames show, and the page moves the items on from there itself,
  // as the process lays them out, so a turning sphere asks nothing of the process. A touch finds them
  // there: the process brings its frames up to its clock before it looks.
  const spheres = new Map(); // view id -> the sphere's snapshot
  const kSphereFrameMs = 100;
  let sphereTimer = null;
  function turnSpheres() {
    let turning = false;
    for (const n of spheres.values()) {
      const sp = n.spin;
      const moving = sp.speed > 0 && !n.hidden;
      const now = clockAt.clock + (performance.now() - clockAt.page) / 1000;
      const angle = moving ? sp.speed * Math.max(0, now - sp.since) : 0;
      const [, , w, h] = n.frame;
      const cos = Math.cos(angle), sin = Math.sin(angle);
      const sphereEl = elements.get(n.id);
      if (sphereEl) sphereEl.style.isolation = moving ? 'isolate' : '';
      for (const item of sp.items) {
        const el = elements.get(item.id);
        const drawn = nodes.get(item.id);
        if (!el || !drawn) continue;
        if (!moving) {
          el.style.transform = '';
          el.style.zIndex = '';
          el.style.willChange = '';
          continue;
        }
        const [px, py, pz] = item.point;
        const x = px * cos + pz * sin;
        const z = -px * sin + pz * cos;
        const [iw, ih] = item.size;
        const left = Math.min(Math.max(w / 2 + x * sp.radius - iw / 2, sp.minX), Math.max(sp.minX, sp.maxX - iw));
        const top = h / 2 + py * sp.radius - ih / 2;
        // Each keyword on a layer of its own: moving and fading it repaints nothing.
        el.style.willChange = 'transform, opacity';
        el.style.transform = `translate(${left - drawn.frame[0]}px, ${top - drawn.frame[1]}px)`;
        el.style.opacity = sp.backAlpha + (1 - sp.backAlpha) * (z + 1) / 2;
        const order = String(Math.round((z + 1) * 100));
        if (el.style.zIndex !== order) el.style.zIndex = order;
      }
      turning = turning || moving;
    }
    if (turning && sphereTimer === null) {
      sphereTimer = setInterval(turnSpheres, kSphereFrameMs);
    } else if (!turning && sphereTimer !== null) {
      clearInterval(sphereTimer);
      sphereTimer = null;
    }
  }

  // A page curl under way: the outgoing leaf folds from its outer edge over to the spine, its back and a
  // shadow showing over the incoming page below it. A middle spine turns only the outer leaf of the spread.
  function drawPageTurn(pv) {
    const t = pv.transition;
    const turning = new Set();
    if (t && pv.style === 'pageCurl') {
      const out = t.outgoing || [];
      const forward = t.direction === 'forward';
      const leaf = pv.spine === 'mid' && out.length > 1 ? [forward ? out[out.length - 1] : out[0]] : out;
      for (const id of leaf) {
        const el = elements.get(id);
        if (!el) continue;
        turning.add(el);
        const curl = `curl-${pv.orientation === 'vertical' ? 'v' : 'h'}-${forward ? 'fwd' : 'rev'}`;
        if (!el.classList.contains(curl)) {
          el.classList.remove('curl-h-fwd', 'curl-h-rev', 'curl-v-fwd', 'curl-v-rev');
          el.classList.add('curling', curl);
          el.style.animationDuration = (t.duration || 0.5) + 's';
          el.style.zIndex = '2';
        }
      }
    }
    for (const id of pv.pages || []) {
      const el = elements.get(id);
      if (el && !turning.has(el) && el.classList.contains('curling')) {
        el.classList.remove('curling', 'curl-h-fwd', 'curl-h-rev', 'curl-v-fwd', 'curl-v-rev');
        el.style.animationDuration = '';
        el.style.zIndex = '';
      }
    }
  }

  const orientationNames = { 1: 'portrait', 2: 'portraitUpsideDown', 3: 'landscapeRight', 4: 'landscapeLeft' };

  function fit() {
    if (!snap) return;
    const [, , w, h] = snap.screen.bounds;
    const availW = Math.max(100, window.innerWidth - 64);
    const availH = Math.max(100, window.innerHeight - document.getElementById('bar').offsetHeight - 64);
    scale = Math.min(1, availW / w, availH / h);
    screenEl.style.width = w + 'px';
    screenEl.style.height = h + 'px';
    screenEl.style.transform = scale === 1 ? '' : `scale(${scale})`;
    device.style.width = w * scale + 'px';
    device.style.height = h * scale + 'px';
  }

  function render() {
    const sc = snap.screen;
    const [, , w, h] = sc.bounds;
    screenEl.classList.toggle('dark', !!sc.dark);
    fit();
    const o = orientationNames[sc.orientation] || 'unknown';
    const [safeTop, safeLeft, safeBottom, safeRight] = sc.safeArea || [0, 0, 0, 0];
    const safe = [[safeTop, 'top'], [safeLeft, 'left'], [safeBottom, 'bottom'], [safeRight, 'right']]
      .filter(([v]) => v > 0).map(([v, side]) => `${v} ${side}`);
    info.textContent = `${sc.idiom} · ${w} × ${h} pt${safe.length ? ` · safe area ${safe.join(', ')}` : ''} · ${o}`;
    drawDeviceFurniture(sc, w, h);
    for (const b of document.querySelectorAll('[data-orientation]')) b.classList.toggle('current', b.dataset.orientation === o);

    const seen = new Set();
    nodes.clear();
    spheres.clear();
    if (snap.window) renderNode(snap.window, layer, 0, 0, 0, seen, null, '');
    turnSpheres();
    for (const [id, el] of elements) {
      if (!seen.has(id)) {
        el.remove();
        elements.delete(id);
        for (const slotKey of keptImages.keys()) if (slotKey.startsWith(`${id}|`)) keptImages.delete(slotKey);
      }
    }

    const bar = snap.statusBar || { hidden: true };
    statusBar.style.display = bar.hidden ? 'none' : 'flex';
    statusBar.style.height = (bar.height || 0) + 'px';
    statusBar.style.color = bar.white ? '#fff' : '#000';
    if (bar.time) statusTime.textContent = bar.time;
    const m = snap.statusBarMessage;
    if (m) {
      statusMessage.style.display = 'flex';
      const [x, y, w, h] = m.frame || [0, 0, 0, m.height];
      statusMessage.style.left = x + 'px';
      statusMessage.style.top = y + 'px';
      statusMessage.style.width = w ? w + 'px' : '';
      statusMessage.style.height = h + 'px';
      // The text keeps to its part of the line (below a sensor housing, clear of a turned phone's housing
      // and corners) while the ground fills the whole line.
      const [tx, ty, tw, th] = m.textFrame || [x, y, w, h];
      const inset = m.inset ?? 8;
      statusMessage.style.paddingLeft = tx - x + inset + 'px';
      statusMessage.style.paddingRight = (w ? x + w - tx - tw : 0) + inset + 'px';
      statusMessage.style.paddingTop = ty - y + 'px';
      statusMessage.style.paddingBottom = y + h - ty - th + 'px';
      statusMessage.style.background = m.barColor;
      statusMessage.style.color = m.textColor;
      applyFont(statusMessage, m.font);
      statusMessage.replaceChildren(make('span', 'status-text', m.text));
      if (m.activity) statusMessage.prepend(make('span', 'status-activity'));
      if (typeof m.progress === 'number') {
        const track = make('div', 'status-progress');
        track.style.height = (m.progressHeight || 1) + 'px';
        const fill = make('i');
        fill.style.width = m.progress * 100 + '%';
        fill.style.background = m.textColor;
        track.appendChild(fill);
        statusMessage.appendChild(track);
      }
    } else {
      statusMessage.style.display = 'none';
    }
    renderBanners();
    document.body.dataset.version = version;
  }

  // The sensor housing and the home indicator of the devices whose safe area keeps the screens clear of
  // them, and their rounded screen corners. A phone's housing lies on the device's top edge: at the top
  // upright, on the left turned with the home indicator's end on the right (landscapeRight), on the right
  // the other way; the indicator lies along the screen's bottom edge whichever way up. Sizes in points, as
  // the platform draws them.
  function drawDeviceFurniture(sc, w, h) {
    const [top, left, bottom, right] = sc.safeArea || [0, 0, 0, 0];
    const phone = sc.idiom === 'phone';
    const hasHousing = phone && Math.max(top, left, right) >= 44;
    screenEl.classList.toggle('housing', hasHousing && sc.orientation === 1);
    screenEl.style.borderRadius = hasHousing ? '39px' : bottom > 0 ? '18px' : '';
    housing.style.display = hasHousing ? 'block' : 'none';
    if (hasHousing) {
      const [long, deep, radius] = [210, 30, 20];
      const side = { 1: 'top', 2: 'bottom', 3: 'left', 4: 'right' }[sc.orientation] || 'top';
      const across = side === 'top' || side === 'bottom';
      Object.assign(housing.style, {
        width: `${across ? long : deep}px`,
        height: `${across ? deep : long}px`,
        left: `${side === 'left' ? 0 : side === 'right' ? w - deep : (w - long) / 2}px`,
        top: `${side === 'top' ? 0 : side === 'bottom' ? h - deep : (h - long) / 2}px`,
        borderRadius: { top: `0 0 ${radius}px ${radius}px`, bottom: `${radius}px ${radius}px 0 0`,
          left: `0 ${radius}px ${radius}px 0`, right: `${radius}px 0 0 ${radius}px` }[side],
      });
    }
    homeIndicator.style.display = bottom > 0 ? 'block' : 'none';
    if (bottom > 0) {
      const width = phone ? (w > h ? 209 : 134) : 315;
      Object.assign(homeIndicator.style, { width: `${width}px`, left: `${(w - width) / 2}px`, top: `${h - 8 - 5}px` });
    }
    fadeHomeIndicator();
  }

  // The home indicator fades while the screen shown prefers it hidden (the reader), as the platform does:
  // a touch anywhere on the screen brings it back, and it fades again a couple of seconds after the last.
  const kIndicatorAfterTouch = 2000;
  let indicatorTouch = 0; // the timer of the last touch while it keeps the indicator shown
  function fadeHomeIndicator() {
    const autoHidden = Boolean(snap && snap.homeIndicator && snap.homeIndicator.autoHidden);
    homeIndicator.classList.toggle('auto-hidden', autoHidden && !indicatorTouch);
  }
  screenEl.addEventListener('pointerdown', () => {
    clearTimeout(indicatorTouch);
    indicatorTouch = setTimeout(() => {
      indicatorTouch = 0;
      fadeHomeIndicator();
    }, kIndicatorAfterTouch);
    fadeHomeIndicator();
  }, true);

  // Notifications as the phone shows them: a banner each, in the column the process gives them (under
  // the status bar and the sensor housing, inside the safe area's sides), the application's name over the
  // text; the process takes each away after its few seconds. A banner kept from the last snapshot keeps
  // its element, so it does not slide in again.
  function renderBanners() {
    const [x, y, w] = snap.notificationBannerArea;
    Object.assign(bannerLayer.style, { left: `${x}px`, top: `${y}px`, width: `${w}px`, right: 'auto' });
    const shown = new Map();
    for (const el of bannerLayer.children) shown.set(el.dataset.bannerId, el);
    const wanted = [];
    for (const b of snap.notificationBanners || []) {
      const key = String(b.id);
      let el = shown.get(key);
      if (!el) {
        el = make('div', 'notification-banner');
        el.dataset.bannerId = key;
        el.setAttribute('role', 'status');
        el.append(make('div', 'banner-app', document.title), make('div', 'banner-body', b.body));
      }
      wanted.push(el);
    }
    bannerLayer.replaceChildren(...wanted);
  }

  // ---- input --------------------------------------------------------------------------------------

  // A point on the page in the screen's points.
  function toPoint(clientX, clientY) {
    const r = screenEl.getBoundingClientRect();
    return { x: (clientX - r.left) / scale, y: (clientY - r.top) / scale };
  }

  const isEditable = (el) => el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');

  // Whether a double tap could mean something here: then a single tap waits to see if a second follows.
  function wantsDoubleTap(clientX, clientY) {
    let el = document.elementFromPoint(clientX, clientY);
    for (; el && el !== screenEl; el = el.parentElement) {
      const n = el.dataset && el.dataset.id ? nodes.get(Number(el.dataset.id)) : null;
      if (n && (n.gestures || []).some((g) => g.kind === 'tap' && g.taps === 2 && g.enabled)) return true;
    }
    return false;
  }

  const kDoubleTapWait = 300;
  const kLongPress = 500;
  const kMoveSlop = 8;
  const kEdge = 20;
  let pendingTap = null;
  let touch = null;

  function tap(p, clientX, clientY) {
    if (pendingTap && Math.hypot(pendingTap.p.x - p.x, pendingTap.p.y - p.y) < 24) {
      clearTimeout(pendingTap.timer);
      pendingTap = null;
      send({ type: 'tap', x: p.x, y: p.y, taps: 2 });
      owe(-1);
      return;
    }
    if (wantsDoubleTap(clientX, clientY)) {
      owe(1);
      pendingTap = {
        p,
        timer: setTimeout(() => {
          pendingTap = null;
          send({ type: 'tap', x: p.x, y: p.y });
          owe(-1);
        }, kDoubleTapWait),
      };
      return;
    }
    send({ type: 'tap', x: p.x, y: p.y });
  }

  screenEl.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    const p = toPoint(e.clientX, e.clientY);
    if (isEditable(e.target)) {
      // The field takes the keyboard; the tap still reaches the screen so it starts editing there.
      send({ type: 'tap', x: p.x, y: p.y });
      return;
    }
    e.preventDefault();
    if (document.activeElement && isEditable(document.activeElement)) document.activeElement.blur();
    screenEl.setPointerCapture(e.pointerId);
    touch = {
      start: p, last: p, time: performance.now(), moved: false, done: false, id: e.pointerId,
      clientX: e.clientX, clientY: e.clientY,
    };
    const t = touch;
    t.timer = setTimeout(() => {
      if (touch === t && !t.moved) {
        t.done = true;
        send({ type: 'longPress', x: p.x, y: p.y });
      }
    }, kLongPress);
  });

  // While a finger drags, the scroll view the drag will move follows it on the page at once; the
  // process hears the whole drag when the finger lifts, and its next drawing takes over.
  function followerAt(clientX, clientY, vertical) {
    for (let el = document.elementFromPoint(clientX, clientY); el && el !== screenEl; el = el.parentElement) {
      const n = el.dataset && el.dataset.id ? nodes.get(Number(el.dataset.id)) : null;
      if (!n) continue;
      if ((n.gestures || []).some((g) => g.kind === 'pan' && g.enabled)) return null;
      if (!n.contentSize || n.scrollEnabled === false || n.paging) continue;
      const axis = vertical ? 1 : 0;
      const max = n.contentSize[axis] - n.frame[2 + axis];
      if (max > 0) return { el, axis, offset: n.contentOffset[axis], max };
    }
    return null;
  }

  function follow(t, dx, dy) {
    if (t.follower === undefined) {
      t.follower = t.start.x > kEdge ? followerAt(t.clientX, t.clientY, Math.abs(dy) >= Math.abs(dx)) : null;
    }
    const f = t.follower;
    if (!f) return;
    const along = f.axis ? dy : dx;
    const shift = f.offset - Math.max(0, Math.min(f.max, f.offset - along));
    for (const child of f.el.children) {
      if (child.classList.contains('v')) child.style.translate = f.axis ? `0 ${shift}px` : `${shift}px 0`;
    }
  }

  function unfollow(f) {
    if (!f) return;
    for (const child of f.el.children) child.style.translate = '';
  }

  screenEl.addEventListener('pointermove', (e) => {
    if (!touch || e.pointerId !== touch.id) return;
    touch.last = toPoint(e.clientX, e.clientY);
    if (Math.hypot(touch.last.x - touch.start.x, touch.last.y - touch.start.y) > kMoveSlop) {
      touch.moved = true;
      clearTimeout(touch.timer);
    }
    if (touch.moved && !touch.done) follow(touch, touch.last.x - touch.start.x, touch.last.y - touch.start.y);
  });

  function endTouch(e, cancelled) {
    if (!touch || e.pointerId !== touch.id) return;
    const t = touch;
    touch = null;
    clearTimeout(t.timer);
    if (!cancelled) decide(t, e);
    // The content stays where the finger left it until the process has drawn the drag's outcome.
    if (t.follower) queue.then(() => unfollow(t.follower));
  }

  function decide(t, e) {
    const end = toPoint(e.clientX, e.clientY);
    const dx = end.x - t.start.x;
    const dy = end.y - t.start.y;
    // Held, then dragged: the long press goes on to where the finger lifted.
    if (t.done) {
      if (t.moved) send({ type: 'longPressMove', x: t.start.x, y: t.start.y, dx, dy });
      return;
    }
    // A busy browser may hand over a quick flick's moves coalesced into the lift: where the finger
    // lifted decides as well.
    if (!t.moved && Math.hypot(dx, dy) > kMoveSlop) t.moved = true;
    if (!t.moved) return tap(t.start, e.clientX, e.clientY);
    const dt = performance.now() - t.time;
    if (t.start.x <= kEdge && dx > 40 && Math.abs(dx) > 2 * Math.abs(dy)) {
      return send({ type: 'back', y: t.start.y });
    }
    if (dt < 350 && Math.max(Math.abs(dx), Math.abs(dy)) > 30) {
      const direction = Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? 'right' : 'left') : (dy > 0 ? 'down' : 'up');
      return send({ type: 'swipe', x: t.start.x, y: t.start.y, direction, dx, dy });
    }
    return send({ type: 'pan', x: t.start.x, y: t.start.y, dx, dy });
  }
  screenEl.addEventListener('pointerup', (e) => endTouch(e, false));
  screenEl.addEventListener('pointercancel', (e) => endTouch(e, true));

  // Two fingers on a touch screen pinch: the first finger's touch is dropped, and when a finger lifts the
  // process hears how far the fingers spread, as a zoom (below, sendPinch).
  const fingers = new Map();
  let spread = null;
  const apart = () => { const [a, b] = [...fingers.values()]; return Math.hypot(a.x - b.x, a.y - b.y); };
  screenEl.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'touch') return;
    fingers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (fingers.size !== 2) return;
    e.stopImmediatePropagation();
    if (touch) { clearTimeout(touch.timer); unfollow(touch.follower); touch = null; }
    const [a, b] = [...fingers.values()];
    spread = { d0: apart(), p: toPoint((a.x + b.x) / 2, (a.y + b.y) / 2) };
  }, true);
  screenEl.addEventListener('pointermove', (e) => {
    if (fingers.has(e.pointerId)) fingers.set(e.pointerId, { x: e.clientX, y: e.clientY });
  }, true);
  const lift = (e) => {
    if (!fingers.has(e.pointerId)) return;
    if (spread) {
      e.stopImmediatePropagation();
      if (fingers.size === 2 && spread.d0 > 0) sendPinch(spread.p, apart() / spread.d0);
      if (fingers.size === 1) spread = null;
    }
    fingers.delete(e.pointerId);
  };
  screenEl.addEventListener('pointerup', lift, true);
  screenEl.addEventListener('pointercancel', lift, true);

  // The wheel scrolls; its steps are gathered so a fast wheel sends a few commands, not hundreds.
  let wheel = null;
  // Ctrl + wheel (and a trackpad's pinch, which the browser sends as one) zooms instead.
  let pinch = null;
  const sendPinch = (p, factor) => send({ type: 'pinch', x: p.x, y: p.y, scale: factor });
  screenEl.addEventListener('wheel', (e) => {
    e.preventDefault();
    const unit = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? 400 : 1;
    if (e.ctrlKey) {
      if (!pinch) {
        owe(1);
        pinch = { p: toPoint(e.clientX, e.clientY), factor: 1 };
        setTimeout(() => { const q = pinch; pinch = null; sendPinch(q.p, q.factor); owe(-1); }, 60);
      }
      pinch.factor *= Math.exp((-e.deltaY * unit) / 200);
      return;
    }
    if (!wheel) {
      owe(1);
      wheel = { p: toPoint(e.clientX, e.clientY), dx: 0, dy: 0 };
      setTimeout(() => {
        const w = wheel;
        wheel = null;
        send({ type: 'scroll', x: w.p.x, y: w.p.y, dx: w.dx, dy: w.dy });
        owe(-1);
      }, 60);
    }
    wheel.dx += (e.deltaX * unit) / scale;
    wheel.dy += (e.deltaY * unit) / scale;
  }, { passive: false });

  for (const b of document.querySelectorAll('[data-orientation]')) {
    b.addEventListener('click', () => send({ type: 'rotate', orientation: b.dataset.orientation }));
  }
  document.getElementById('back-gesture').addEventListener('click', () => send({ type: 'back' }));
  window.addEventListener('resize', fit);

  // ---- the desktop's appearance ---------------------------------------------------------------------
  // The system's light or dark appearance is the desktop's: the browser reports it as its colour-scheme
  // preference. The process hears it as the page connects and again whenever the desktop changes it; the
  // page shows the scheme it told last as data-scheme (its input counted in data-inputs from then on).
  {
    const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');
    const reportScheme = () => {
      const scheme = darkScheme.matches ? 'dark' : 'light';
      send({ type: 'colorScheme', scheme });
      document.body.dataset.scheme = scheme;
    };
    darkScheme.addEventListener('change', reportScheme);
    reportScheme();
  }

  poll();
})();
