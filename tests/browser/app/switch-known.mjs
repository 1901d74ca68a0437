// What the switch suites make of a screen's colours after a switch: the lines that differ from the screen
// opened in that appearance, each either a difference the screen's design gives (known, with its reason) or
// a fault. Without the harness, so that a check can run it on colour lists of its own.

const after = (line) => `drawn after the switch only: ${line}`;
const opened = (line) => `drawn when opened only: ${line}`;

// Differences a screen is meant to show after a switch to `to`, each an exact line: the view's kind, what
// is read, the colour, and the direction (drawn after the switch only, or when opened only). Logged with
// the reason instead of failing the step.
export const kKnown = [
  ...['search', 'results'].map((screen) => ({
    screen,
    to: 'light',
    lines: [after('View ground rgb(255, 238, 240)'), opened('View ground rgb(255, 248, 250)')],
    why: 'back in the light the search screen\'s own ground (around its start view) is the pink its appearance '
      + 'change gives, RGB 255, 238, 240, a shade deeper than the 255, 248, 250 it opens with; both its design\'s',
  })),
  {
    screen: 'detail',
    to: 'light',
    lines: [
      after('View ground rgb(255, 255, 255)'), opened('View ground rgb(255, 248, 250)'),
      after('Toolbar#detailToolBar fill rgb(255, 255, 255)'), opened('Toolbar#detailToolBar fill rgb(255, 248, 250)'),
      after('MarqueeLabel#detailName text rgb(0, 0, 0)'), opened('MarqueeLabel#detailName text rgb(62, 68, 75)'),
      after('Label text rgba(60, 60, 67, 0.6)'), opened('Label text rgb(100, 100, 100)'),
    ],
    why: 'back in the light the detail page keeps the system colours its dark look set, which adapt by '
      + 'themselves (white ground and toolbar, black name, the secondary label colour for the author) instead '
      + 'of the pink ground and grey lines it opens with, as its design says',
  },
  {
    screen: 'detail',
    to: 'light',
    lines: [
      after('ImageView#detailCover ground rgb(64, 64, 64)'), opened('ImageView#detailCover ground rgb(255, 248, 250)'),
    ],
    why: 'a page built in the dark keeps its cover\'s grey ground (white level 0.25) in the light: the page sets '
      + 'it once, as it is built',
  },
  {
    screen: 'detail',
    to: 'dark',
    lines: [
      after('ImageView#detailCover ground rgb(255, 248, 250)'), opened('ImageView#detailCover ground rgb(64, 64, 64)'),
    ],
    why: 'a page built in the light keeps its cover\'s pink ground in the dark: the page sets it once, as it is '
      + 'built',
  },
  {
    screen: 'advanced',
    to: 'light',
    lines: [
      ...['View', 'ScrollView', 'CollectionView', 'TagStateListView', '(anonymous namespace)::TagCell']
        .flatMap((kind) => [after(`${kind} ground rgb(242, 242, 247)`), opened(`${kind} ground rgb(255, 255, 255)`)]),
      after('SegmentedControl#advancedSort ground rgb(242, 242, 247)'),
      after('SegmentedControl#advancedStatus ground rgb(242, 242, 247)'),
      opened('Label text rgb(85, 85, 85)'),
    ],
    why: 'the advanced search keeps the dark look\'s grounds, a colour pair, when the appearance turns light '
      + 'again (its genre names and controls on the light grey of the pair), as its design says',
  },
];

// The lines only one of two colour lists holds: what the screen draws after the switch (`drawn`) and
// what it draws when opened in that appearance (`expected`).
export function differences(drawn, expected) {
  const want = new Set(expected);
  const have = new Set(drawn);
  return [
    ...drawn.filter((l) => !want.has(l)).map(after),
    ...expected.filter((l) => !have.has(l)).map(opened),
  ];
}

// The differences of `screen` after a switch to `to`, parted into those its design gives (`known`, with
// the reasons in `why`) and the faults.
export function judge(screen, to, drawn, expected) {
  const entries = kKnown.filter((k) => k.screen === screen && k.to === to);
  const designed = new Set(entries.flatMap((k) => k.lines));
  const all = differences(drawn, expected);
  const known = all.filter((l) => designed.has(l));
  const why = entries.filter((k) => k.lines.some((l) => known.includes(l))).map((k) => k.why);
  return { known, faults: all.filter((l) => !designed.has(l)), why };
}
