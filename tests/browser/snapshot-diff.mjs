// Compares the view trees the browser suites kept beside their screenshots (INKSHELF_SNAPSHOTS) in two
// runs, screen by screen: every scroll view's frame, insets, offset and content size, and with --frames
// every view's frame. A view is known by its place in the tree (the controllers above it, its kind and
// identifier, and its place among its siblings of that kind), since view ids differ from run to run.
//   node tests/browser/snapshot-diff.mjs BEFORE_FOLDER AFTER_FOLDER [--frames]
import fs from 'node:fs';
import path from 'node:path';

const [before, after, ...flags] = process.argv.slice(2);
if (!before || !after) {
  console.error('usage: snapshot-diff.mjs BEFORE_FOLDER AFTER_FOLDER [--frames]');
  process.exit(2);
}
const allFrames = flags.includes('--frames');

// Every view of a snapshot by its place: { key: fields compared }.
function views(file) {
  const data = JSON.parse(fs.readFileSync(file, 'utf8'));
  const out = new Map();
  const walk = (node, place) => {
    const scroll = 'contentOffset' in node;
    if (scroll || allFrames) {
      const fields = { frame: node.frame };
      if (scroll) {
        fields.contentInset = node.contentInset || [0, 0, 0, 0];
        fields.barInset = node.barInset || [0, 0, 0, 0];
        fields.contentOffset = node.contentOffset;
        fields.contentSize = node.contentSize;
      }
      out.set(place, fields);
    }
    const seen = new Map();
    for (const child of node.subviews || []) {
      const plain = (t) => String(t).replaceAll('(anonymous namespace)::', '');
      const name = `${child.controller ? `${plain(child.controller)}:` : ''}${plain(child.type)}`
        + `${child.accessibilityIdentifier ? `#${child.accessibilityIdentifier}` : ''}`;
      const n = seen.get(name) || 0;
      seen.set(name, n + 1);
      walk(child, `${place} / ${name}${n ? `[${n}]` : ''}`);
    }
  };
  const snap = data.snapshot || data;
  if (snap.window) walk(snap.window, 'Window');
  return out;
}

// The place without the plain views between the controllers: enough to find the view in the tree.
const shortPlace = (place) => {
  const parts = place.split(' / ');
  const last = parts.length - 1;
  return parts.filter((p, i) => i === last || p.includes(':') || p.includes('#')).join(' / ');
};
const text = (v) => JSON.stringify(v);

let screens = 0;
let changedScreens = 0;
const onlyOne = [];
for (const name of fs.readdirSync(before).filter((f) => f.endsWith('.json')).sort()) {
  const other = path.join(after, name);
  if (!fs.existsSync(other)) {
    onlyOne.push(`${name}: only before`);
    continue;
  }
  screens += 1;
  const a = views(path.join(before, name));
  const b = views(other);
  const lines = [];
  for (const [place, fa] of a) {
    const fb = b.get(place);
    if (!fb) {
      lines.push(`  only before: ${shortPlace(place)}`);
      continue;
    }
    for (const field of Object.keys(fa)) {
      if (text(fa[field]) !== text(fb[field])) {
        lines.push(`  ${shortPlace(place)}: ${field} ${text(fa[field])} -> ${text(fb[field])}`);
      }
    }
  }
  for (const place of b.keys()) if (!a.has(place)) lines.push(`  only after: ${shortPlace(place)}`);
  if (lines.length) {
    changedScreens += 1;
    console.log(`${name}\n${lines.join('\n')}`);
  }
}
for (const name of fs.readdirSync(after).filter((f) => f.endsWith('.json'))) {
  if (!fs.existsSync(path.join(before, name))) onlyOne.push(`${name}: only after`);
}
if (onlyOne.length) console.log(onlyOne.join('\n'));
console.log(`${screens} screens compared, ${changedScreens} with differences`);
