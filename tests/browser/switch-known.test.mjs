// The switch suites' known differences, without a browser: each names one view, its colour and the direction,
// so the difference a screen's design gives passes and a page that did not follow the switch fails. The
// colour lists are the detail page's and the search screen's on a phone, as opened in each appearance.
//   node switch-known.test.mjs
import assert from 'node:assert/strict';
import { judge, kKnown } from './app/switch-known.mjs';

// Each check a step of the browser tests' output ("ok - ...", "not ok - ..." with the reason, the tally).
const checks = [];
const test = (name, fn) => checks.push([name, fn]);

// Each screen's lines drawn in both appearances, and those drawn in one only.
const kDrawn = {
  detail: {
    both: [
      'Button#back text rgb(255, 255, 255)',
      'Button#chapter ground rgb(41, 163, 107)',
      'Button#chapter text rgb(255, 255, 255)',
      'Button#detailListOrGrid text rgb(128, 128, 128)',
      'Button#detailSelectMode text rgb(255, 255, 255)',
      'Button#detailSort text rgb(255, 255, 255)',
      'FlatButton#detailContinue ground rgb(91, 192, 222)',
      'FlatButton#detailContinue text rgb(255, 255, 255)',
      'FlatButton#detailFavorite ground rgb(255, 238, 240)',
      'FlatButton#detailFavorite text rgb(20, 111, 154)',
      'Label text rgb(142, 142, 147)',
      'Label text rgb(255, 255, 255)',
      'MarqueeLabel text rgb(142, 142, 147)',
      'SearchBar#chapterSearch text rgb(0, 122, 255)',
      'TextView#detailSynopsis text rgb(120, 120, 120)',
      'status-bar text rgb(255, 255, 255)',
    ],
    light: [
      'Button#chapter ground rgb(255, 248, 246)',
      'Button#chapter text rgb(60, 60, 60)',
      'ImageView#detailCover ground rgb(255, 248, 250)',
      'Label text rgb(100, 100, 100)',
      'MarqueeLabel#detailName text rgb(62, 68, 75)',
      'NavigationBar fill rgb(228, 45, 88)',
      'Toolbar#detailToolBar fill rgb(255, 248, 250)',
      'View ground rgb(255, 248, 250)',
    ],
    dark: [
      'Button#chapter ground rgb(28, 28, 30)',
      'ImageView#detailCover ground rgb(64, 64, 64)',
      'Label text rgba(235, 235, 245, 0.6)',
      'MarqueeLabel#detailName text rgb(255, 255, 255)',
      'NavigationBar fill rgb(0, 0, 0)',
      'Toolbar#detailToolBar fill rgb(0, 0, 0)',
      'View ground rgb(0, 0, 0)',
    ],
  },
  search: {
    both: [
      'Button text rgb(255, 255, 255)',
      'Button#clearHistory text rgb(49, 153, 211)',
      'Label#websiteLabel text rgb(49, 153, 211)',
      'status-bar text rgb(255, 255, 255)',
    ],
    light: [
      'KeywordSphereView#keywordSphere ground rgb(255, 248, 250)',
      'Label text rgb(0, 0, 0)',
      'NavigationBar fill rgb(228, 45, 88)',
      'TableView#searchResults ground rgb(255, 248, 250)',
      'View ground rgb(255, 248, 250)',
    ],
    dark: [
      'KeywordSphereView#keywordSphere ground rgb(0, 0, 0)',
      'Label text rgb(255, 255, 255)',
      'NavigationBar fill rgb(0, 0, 0)',
      'TableView#searchResults ground rgb(0, 0, 0)',
      'View ground rgb(0, 0, 0)',
    ],
  },
};
const kOpened = Object.fromEntries(Object.entries(kDrawn).map(([screen, { both, light, dark }]) =>
  [screen, { light: [...both, ...light], dark: [...both, ...dark] }]));

const stripped = (line) => line.replace(/^drawn (after the switch|when opened) only: /, '');
// `lines` with each of `from` that it holds turned into the matching one of `to`.
const swap = (lines, from, to) => lines.map((l) => (from.includes(l) ? to[from.indexOf(l)] : l));

// The detail page built in the dark and switched to the light, as its design draws it: the refresh's system
// colours, which adapt by themselves, and the cover's grey ground, which the page set once.
const kHeaderLight = [
  'View ground rgb(255, 255, 255)', 'Toolbar#detailToolBar fill rgb(255, 255, 255)',
  'MarqueeLabel#detailName text rgb(0, 0, 0)', 'Label text rgba(60, 60, 67, 0.6)',
];
const kHeaderOpenedLight = [
  'View ground rgb(255, 248, 250)', 'Toolbar#detailToolBar fill rgb(255, 248, 250)',
  'MarqueeLabel#detailName text rgb(62, 68, 75)', 'Label text rgb(100, 100, 100)',
];
const kHeaderDark = [
  'View ground rgb(0, 0, 0)', 'Toolbar#detailToolBar fill rgb(0, 0, 0)',
  'MarqueeLabel#detailName text rgb(255, 255, 255)', 'Label text rgba(235, 235, 245, 0.6)',
];
const kDetailSwitchedLight = swap(kOpened.detail.light,
  [...kHeaderOpenedLight, 'ImageView#detailCover ground rgb(255, 248, 250)'],
  [...kHeaderLight, 'ImageView#detailCover ground rgb(64, 64, 64)']);

test('each known difference, drawn as its design gives it, passes and is logged', () => {
  for (const k of kKnown) {
    const common = ['NavigationBar fill rgb(228, 45, 88)'];
    const drawn = [...common, ...k.lines.filter((l) => l.startsWith('drawn after')).map(stripped)];
    const expected = [...common, ...k.lines.filter((l) => l.startsWith('drawn when')).map(stripped)];
    const judged = judge(k.screen, k.to, drawn, expected);
    assert.deepEqual(judged.faults, [], `${k.screen} to ${k.to}`);
    assert.deepEqual([...judged.known].sort(), [...k.lines].sort(), `${k.screen} to ${k.to}`);
    assert.ok(judged.why.includes(k.why));
  }
});

test('the detail page built dark and switched light passes as its design draws it', () => {
  const judged = judge('detail', 'light', kDetailSwitchedLight, kOpened.detail.light);
  assert.deepEqual(judged.faults, []);
  assert.equal(judged.known.length, 10);
});

test('a detail page that did not follow the switch to light fails, naming what it drew', () => {
  const cases = [
    { what: 'left wholly dark', drawn: kOpened.detail.dark,
      faults: kHeaderDark.map((l) => `drawn after the switch only: ${l}`) },
    ...kHeaderDark.map((dark, i) => ({ what: `${kHeaderLight[i]} left dark`, drawn: swap(kDetailSwitchedLight,
      [kHeaderLight[i]], [dark]), faults: [`drawn after the switch only: ${dark}`] })),
    { what: 'the name in the author\'s colour and the author in the name\'s', drawn: swap(kDetailSwitchedLight,
      ['MarqueeLabel#detailName text rgb(0, 0, 0)', 'Label text rgba(60, 60, 67, 0.6)'],
      ['MarqueeLabel#detailName text rgba(60, 60, 67, 0.6)', 'Label text rgb(0, 0, 0)']),
    faults: ['drawn after the switch only: Label text rgb(0, 0, 0)',
      'drawn after the switch only: MarqueeLabel#detailName text rgba(60, 60, 67, 0.6)'] },
    { what: 'the ground of the light look opened, the toolbar pink', drawn: swap(kDetailSwitchedLight,
      ['Toolbar#detailToolBar fill rgb(255, 255, 255)'], ['Toolbar#detailToolBar fill rgb(228, 45, 88)']),
    faults: ['drawn after the switch only: Toolbar#detailToolBar fill rgb(228, 45, 88)'] },
  ];
  for (const c of cases) {
    const { faults } = judge('detail', 'light', c.drawn, kOpened.detail.light);
    for (const f of c.faults) assert.ok(faults.includes(f), `${c.what}: ${f} among\n  ${faults.join('\n  ')}`);
  }
});

test('a difference known for one direction is a fault in the other', () => {
  // Switched dark, the page draws the light look's system colours: what its design gives only in the light.
  const drawn = swap(kOpened.detail.dark, kHeaderDark, kHeaderLight);
  const { faults, known } = judge('detail', 'dark', drawn, kOpened.detail.dark);
  assert.deepEqual(known, []);
  for (const l of kHeaderLight) assert.ok(faults.includes(`drawn after the switch only: ${l}`), l);
  // Each screen's differences are its own: the search screen's deeper pink is a fault on the detail page.
  const searchLook = swap(kOpened.search.light, ['View ground rgb(255, 248, 250)'], ['View ground rgb(255, 238, 240)']);
  assert.deepEqual(judge('detail', 'light', searchLook, kOpened.search.light).faults,
    ['drawn after the switch only: View ground rgb(255, 238, 240)']);
});

test('a search screen left dark after the switch to light fails', () => {
  const { faults } = judge('search', 'light', kOpened.search.dark, kOpened.search.light);
  assert.ok(faults.includes('drawn after the switch only: View ground rgb(0, 0, 0)'), faults.join('\n'));
});

let failed = 0;
for (const [name, fn] of checks) {
  try {
    fn();
    console.log(`ok - ${name}`);
  } catch (e) {
    failed += 1;
    console.log(`not ok - ${name}\n  ${String(e.message).split('\n').join('\n  ')}`);
  }
}
console.log(`${checks.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
