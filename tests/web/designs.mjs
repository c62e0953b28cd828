// The test designs of the page's tests, written as the JSON Lines of
// stichel-json and made into design files by stichel-pack, the tools' own
// encoder, in a folder of their own.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const line = (object) => JSON.stringify(object);

// A palette of `count` colors spread around the hue circle.
function palette(count) {
  const colors = [];
  for (let i = 0; i < count; ++i) {
    const hue = (i * 360) / count;
    const f = (n) => {
      const k = (n + hue / 30) % 12;
      const value = 0.45 - 0.4 * Math.max(-1, Math.min(k - 3, 9 - k, 1));
      return Math.round(value * 255).toString(16).padStart(2, '0');
    };
    colors.push(`#${f(0)}${f(8)}${f(4)}`);
  }
  return colors;
}

// Rows of short stitches of one length, `rows` of `perRow`, in `stops`
// colors one after another: ink grows evenly with every stitch.
function rowsDesign({ rows, perRow, stops, remark, bmp }) {
  const colors = palette(stops);
  const lines = [line({ type: 'header', version: 1, mode: 1 })];
  colors.forEach((rgb, index) => lines.push(line({ type: 'color', index, rgb })));
  const total = rows * perRow;
  const perStop = Math.ceil(total / stops);
  let stitch = 0;
  for (let row = 0; row < rows; ++row) {
    for (let i = 0; i < perRow; ++i) {
      if (stitch % perStop === 0) lines.push(line({ type: 'color_change', color: stitch / perStop }));
      const x = 10 + (row % 2 === 0 ? i : perRow - 1 - i) * 0.75;
      lines.push(line({ type: 'stitch', x, y: 10 + row * 0.75, kind: 0 }));
      ++stitch;
    }
  }
  if (bmp) lines.push(line({ type: 'bmp_name', name: bmp }));
  if (remark !== undefined) lines.push(line({ type: 'remark', text: remark }));
  lines.push(line({ type: 'end' }));
  return lines.join('\n') + '\n';
}

// A small design with what a listing shows: colors, a jump, a record of
// another kind, a strange record, a color not in the map, a BMP name and a
// remark.
function smallDesign() {
  return [
    { type: 'header', version: 1, mode: 1 },
    { type: 'color', index: 0, rgb: '#c8102e' },
    { type: 'color', index: 1, rgb: '#1e5a2d' },
    { type: 'color', index: 2, rgb: '#ffee8c' },
    { type: 'color_change', color: 0 },
    { type: 'stitch', x: 10, y: 10, kind: 2 },
    { type: 'stitch', x: 20, y: 12.5, kind: 0 },
    { type: 'stitch', x: 30, y: 10.25, kind: 0 },
    { type: 'stitch', x: 40, y: 30, kind: 0 },
    { type: 'other', kind: 171, bytes: '0c070000002c0100ab' },
    { type: 'color_change', color: 1 },
    { type: 'stitch', x: 42, y: 31, kind: 2 },
    { type: 'stitch', x: 50, y: 40, kind: 0, x_top: 1 },
    { type: 'stitch', x: 60, y: 35, kind: 0 },
    { type: 'color_change', color: 9 },
    { type: 'stitch', x: 65, y: 20, kind: 0 },
    { type: 'stitch', x: 70, y: 25, kind: 0 },
    { type: 'bmp_name', name: 'TULIP.BMP' },
    { type: 'remark', text: 'A tulip <b>&amp; "leaf"</b>\nin three colors. Grün, 花.' },
    // Bytes that are not UTF-8, which the listing writes as they are.
    { type: 'remark', bytes: '0aff20c320e282' },
    { type: 'end' },
  ].map(line).join('\n') + '\n';
}

// A long color sequence: `stops` color changes, each followed by one
// stitch, so as many stops. The map has 200 colors and the changes go
// through the color numbers 0 to 255, so some stops name a color that is
// not in the map, and every tenth stop is of the same color number as the
// one before; every 97th stitch is a jump, which begins its stop and so
// counts no jump.
function sequenceDesign(stops) {
  const lines = [line({ type: 'header', version: 1, mode: 1 })];
  palette(200).forEach((rgb, index) => lines.push(line({ type: 'color', index, rgb })));
  for (let stop = 0; stop < stops; ++stop) {
    lines.push(line({ type: 'color_change', color: (stop % 10 === 9 ? stop - 1 : stop) % 256 }));
    lines.push(line({ type: 'stitch', x: 10 + (stop % 255) * 0.5, y: 10 + Math.floor(stop / 255) * 0.5,
      kind: stop % 97 === 0 ? 2 : 0 }));
  }
  lines.push(line({ type: 'end' }));
  return lines.join('\n') + '\n';
}

// A few stitches for the player's steps, in a square: a stroke of three
// segments in blue, a dot of two stitches in green, and a blue stroke
// through a strange record, which is marked by a ring.
function stepsDesign() {
  return [
    { type: 'header', version: 1, mode: 1 },
    { type: 'color', index: 0, rgb: '#1e3a8c' },
    { type: 'color', index: 1, rgb: '#1e7a2d' },
    { type: 'color_change', color: 0 },
    { type: 'stitch', x: 10, y: 10, kind: 0 },
    { type: 'stitch', x: 50, y: 10, kind: 0 },
    { type: 'stitch', x: 90, y: 10, kind: 0 },
    { type: 'stitch', x: 90, y: 50, kind: 0 },
    { type: 'color_change', color: 1 },
    { type: 'stitch', x: 10, y: 90, kind: 0 },
    { type: 'stitch', x: 10, y: 90, kind: 0 },
    { type: 'color_change', color: 0 },
    { type: 'stitch', x: 50, y: 90, kind: 0 },
    { type: 'stitch', x: 70, y: 90, kind: 0, x_top: 1 },
    { type: 'stitch', x: 90, y: 90, kind: 0 },
    { type: 'end' },
  ].map(line).join('\n') + '\n';
}

// Two filled squares of one color, 20 units a side, 40 apart, joined by a
// jump along y = 20 from the first's last stitch at (30, 20) to (70, 20).
function jumpedDesign() {
  const lines = [line({ type: 'header', version: 1, mode: 1 }),
    line({ type: 'color', index: 0, rgb: '#c8102e' }), line({ type: 'color_change', color: 0 })];
  const square = (left) => {
    for (let row = 0; row <= 40; ++row) {
      lines.push(line({ type: 'stitch', x: left + (row % 2 === 0 ? 0 : 20), y: 10 + row * 0.5, kind: 0 }));
    }
  };
  square(10);
  lines.push(line({ type: 'stitch', x: 30, y: 20, kind: 0 }));
  lines.push(line({ type: 'stitch', x: 70, y: 20, kind: 2 }));
  square(70);
  lines.push(line({ type: 'end' }));
  return lines.join('\n') + '\n';
}

// Satin strips and squares that cross one another, in the square 2 to
// 98. Each run `{ color, shape, at, from,
// length, stitches }` is a strip across or down, 12 wide from `at` and
// `length` (96) long from `from` (2); or a square from `at`, 30 wide, sewn
// across and then down over itself in its last 60 stitches, 0.5 apart,
// that show its edges, if painted over the stitches before, as a picture
// has them under all of its run's thread. Pale threads have edges, dark
// ones none; a pale run jumps once in its middle. `last` holds the
// design's last two stitches.
const crossingColors = ['#ffee8c', '#1e3a8c', '#ffd0e0', '#1e7a2d'];
function crossingDesign(runs) {
  const lines = [line({ type: 'header', version: 1, mode: 1 })];
  crossingColors.forEach((rgb, index) => lines.push(line({ type: 'color', index, rgb })));
  const last = [];
  const put = (x, y, kind) => {
    const point = [Math.round(x * 256) / 256, Math.round(y * 256) / 256];
    lines.push(line({ type: 'stitch', x: point[0], y: point[1], kind }));
    last.push(point);
    if (last.length > 2) last.shift();
  };
  // A satin of `stitches` from `from` to `to` along one side, `width` wide.
  const satin = (stitches, across, from, to, side, width, jumpAt) => {
    for (let i = 0; i < stitches; ++i) {
      const along = from + ((to - from) * i) / (stitches - 1);
      const aside = side + (i % 2) * width;
      put(across ? along : aside, across ? aside : along, i === jumpAt ? 2 : 0);
    }
  };
  for (const { color, shape, at, from = 2, length = 96, stitches } of runs) {
    lines.push(line({ type: 'color_change', color }));
    const jumpAt = color % 2 === 0 ? Math.floor(stitches / 2) : -1;
    if (shape === 'square') {
      satin(stitches - 60, true, at, at + 30, at, 30, jumpAt);
      satin(60, false, at, at + 30, at, 30, -1);
    } else {
      satin(stitches, shape === 'across', from, from + length, at, 12, jumpAt);
    }
  }
  lines.push(line({ type: 'end' }));
  return { lines: lines.join('\n') + '\n', last };
}

// Packs the lines into NAME in `folder` and returns its path.
function pack(folder, tools, name, lines) {
  const path = join(folder, name);
  execFileSync(join(tools, 'stichel-pack'), ['-o', path, '-'], { input: lines });
  return path;
}

// Every test design in a new folder: {name: path}. `tools` is the folder of
// the tools' binaries.
export function makeDesigns(tools) {
  const folder = mkdtempSync(join(tmpdir(), 'stichel-web-'));
  const designs = {};
  designs.small = pack(folder, tools, 'tulip.pcd', smallDesign());
  designs.jumped = pack(folder, tools, 'jumped.pcd', jumpedDesign());
  // The largest design: 65535 stitches, in 20 stops.
  designs.largest = pack(folder, tools, 'largest.pcd',
    rowsDesign({ rows: 255, perRow: 257, stops: 20, bmp: 'LARGEST.BMP', remark: 'Rows.' }));
  designs.twenty = pack(folder, tools, 'twenty stops.pcd',
    rowsDesign({ rows: 40, perRow: 60, stops: 20, bmp: 'TWENTY.BMP',
      remark: 'Twenty stops, one after another.\nPrinted on one page.' }));
  // The longest color sequence, of 65535 stops, and one of 1000.
  designs.sequence = pack(folder, tools, 'long sequence.pcd', sequenceDesign(65535));
  designs.thousand = pack(folder, tools, 'thousand stops.pcd', sequenceDesign(1000));
  // A remark of 1 MiB: short lines, then one long line.
  const longLine = 'stitch and thread '.repeat(40000);
  const remark = 'Line of the remark\n'.repeat(16000) + longLine;
  designs.remark = pack(folder, tools, 'long remark.pcd',
    rowsDesign({ rows: 4, perRow: 30, stops: 2, remark: remark.slice(0, 1 << 20) }));
  designs.steps = pack(folder, tools, 'steps.pcd', stepsDesign());
  // Crossing runs sewn past the player's kept layers (every 8192 stitches):
  // runs in a layer and runs after the last, and a last run of a square
  // that holds two.
  const pale = [0, 2], dark = [1, 3];
  designs.crossing = {};
  for (const [name, runs] of [
    ['short runs', [
      { color: pale[0], shape: 'across', at: 8, stitches: 3000 },
      { color: pale[1], shape: 'square', at: 30, stitches: 3000 },
      { color: dark[0], shape: 'down', at: 20, stitches: 3000 },
      { color: dark[1], shape: 'down', at: 75, from: 40, length: 32, stitches: 1000 },
      { color: pale[0], shape: 'square', at: 55, stitches: 2000 },
      { color: dark[0], shape: 'across', at: 50, from: 25, length: 32, stitches: 1000 },
      { color: pale[1], shape: 'across', at: 80, from: 60, length: 32, stitches: 1000 },
    ]],
    // Its square's last 60 stitches from 16354, across the layer at 16384.
    ['long last run', [
      { color: dark[0], shape: 'across', at: 20, stitches: 3000 },
      { color: dark[1], shape: 'down', at: 45, stitches: 3000 },
      { color: pale[1], shape: 'square', at: 30, stitches: 10414 },
    ]],
    // Twice as tall as it is wide.
    ['tall', [
      { color: dark[0], shape: 'down', at: 30, stitches: 3000 },
      { color: pale[1], shape: 'square', at: 35, stitches: 3000 },
      { color: dark[1], shape: 'across', at: 50, from: 30, length: 40, stitches: 1250 },
      { color: pale[0], shape: 'down', at: 55, stitches: 3000 },
    ]],
  ]) {
    const { lines, last } = crossingDesign(runs);
    designs.crossing[name] = { path: pack(folder, tools, `crossing ${name}.pcd`, lines), last };
  }
  // Lines of characters outside the Basic Multilingual Plane, two UTF-16
  // units each, from an even and from an odd place in the line.
  designs.astral = pack(folder, tools, 'clefs.pcd', rowsDesign({ rows: 2, perRow: 10, stops: 1,
    remark: '\u{1d11e}'.repeat(700) + '\na' + '\u{1d11e}'.repeat(700) }));
  // Damaged: cut in the middle of its stitch list.
  const whole = readFileSync(designs.small);
  designs.damaged = join(folder, 'cut.pcd');
  writeFileSync(designs.damaged, whole.subarray(0, 60));
  // The name in capitals, as from an older system.
  designs.capitals = join(folder, 'ROSE.PCD');
  writeFileSync(designs.capitals, whole);
  // A design with no stitch.
  designs.unsewn = pack(folder, tools, 'unsewn.pcd', [
    { type: 'header', version: 1, mode: 1 }, { type: 'color', index: 0, rgb: '#c8102e' },
    { type: 'end' }].map(line).join('\n') + '\n');
  designs.foreign = join(folder, 'notes.pcd');
  writeFileSync(designs.foreign, 'These are notes, not a design.\n');
  return { folder, designs };
}
