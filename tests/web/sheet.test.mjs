// The gallery's sheets' player in a real browser: sheets in the markup
// that stichel-gallery writes, each with its design's bytes in its design
// script, the still picture that stichel-png paints, and the player's
// script (sheet-player.js) as the gallery's player.js.
//
//   STICHEL_SHEET_PLAYER  the player's script (build-web/sheet-player.js)
//   STICHEL_TOOLS         the folder of the tools' binaries (build)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { inkOf, movePlayerTo, openPage, startBrowser } from './browser.mjs';
import { makeDesigns } from './designs.mjs';

const root = resolve(dirname(new URL(import.meta.url).pathname), '../..');
const playerPath = resolve(process.env.STICHEL_SHEET_PLAYER || join(root, 'build-web/sheet-player.js'));
const tools = resolve(process.env.STICHEL_TOOLS || join(root, 'build'));

// A sheet's markup around its picture and player, as the gallery writes
// it, with the style that places the canvas over the picture.
const sheetPage = ({ number, name, look, policy, designScript }) => `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="${policy}">
<title>${name}</title>
<style>
[hidden]{display:none!important}
.sheet figure.picture{background:#f3f1ea;position:relative;margin:0;width:420px;max-width:100%;aspect-ratio:1;border:1px solid #ddd;box-sizing:border-box}
.sheet figure.picture .still{display:block;width:100%;height:100%;object-fit:contain}
.player-canvas{position:absolute;inset:0;width:100%;height:100%}
@media print{.player,.player-note{display:none!important}.sheet figure.picture{width:80mm;height:80mm}}
</style>
</head>
<body data-design="${number}" data-look="${look}">
<h1>${name}</h1>
<div class="sheet">
<div class="shown">
<figure class="picture" id="picture">
<img class="still" id="still" src="${number}-card.png" width="420" height="420" alt="">
<canvas id="player-canvas" class="player-canvas" hidden aria-hidden="true"></canvas>
</figure>
<section class="player" id="player" aria-label="Stitch player" hidden>
<div class="player-controls">
<button type="button" id="play" aria-keyshortcuts="Space">Play</button>
<label for="position" class="visually-hidden">Stitches sewn</label>
<input type="range" id="position" min="0" max="0" value="0" step="1" aria-keyshortcuts="ArrowLeft ArrowRight PageUp PageDown Home End">
</div>
<p id="player-status" class="player-status" aria-live="polite"></p>
<p><label class="look"><input type="checkbox" id="plan-look"> Show the plan: jumps, knots and marks</label></p>
</section>
<p id="player-note" class="player-note" hidden></p>
</div>
<div class="about"></div>
</div>
${designScript ? `<script src="${number}-design.js" defer></script>\n` : ''}<script src="../player.js" defer></script>
</body>
</html>
`;

const sheetPolicy = "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; " +
  "script-src 'self' 'wasm-unsafe-eval'; base-uri 'none'; form-action 'none'";

let browser, folder, designs, gallery, sheets = 0;

before(async () => {
  ({ folder, designs } = makeDesigns(tools));
  gallery = join(folder, 'gallery');
  mkdirSync(join(gallery, 'designs'), { recursive: true });
  copyFileSync(playerPath, join(gallery, 'player.js'));
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// A sheet of the design file at `path` in the gallery, its address. Its
// design script holds `data` where given (else the file's bytes in
// base64), or is left out with `designScript` false.
function writeSheet(path, { look = 'sewn', data, designScript = true, policy = sheetPolicy } = {}) {
  const number = ++sheets;
  const designs = join(gallery, 'designs');
  if (designScript) {
    writeFileSync(join(designs, `${number}-design.js`),
      `var stichelDesign = "${data ?? readFileSync(path).toString('base64')}";\n`);
  }
  try {
    execFileSync(join(tools, 'stichel-png'), ['-s', '400', '--look', look, '-o',
      join(designs, `${number}-card.png`), path], { stdio: 'ignore' });
  } catch {
    // A file that is no design has no picture.
  }
  const sheet = join(designs, `${number}.html`);
  writeFileSync(sheet, sheetPage({ number, name: basename(path), look, policy, designScript }));
  return pathToFileURL(sheet).href;
}

// The sheet open once its player is ready or has said why not; only the
// gallery's own files are asked for.
const inGallery = (url) => url.startsWith(pathToFileURL(gallery).href + '/');
const openSheet = (address) => openPage(browser, address,
  { allowed: inGallery, ready: 'body[data-player]' });

async function assertOwnFilesOnly(page, inFolder = inGallery) {
  assert.deepEqual(page.requests.filter((url) => !inFolder(url)), [], 'requests outside the gallery');
  assert.deepEqual(await page.evaluate(() => window.policyBreaches), [], 'policy breaches');
  assert.deepEqual(page.errors, [], 'script errors');
}

const state = (page) => page.evaluate(() => {
  const byId = (id) => document.getElementById(id);
  return {
    player: document.body.dataset.player, section: !byId('player').hidden,
    still: !byId('still').hidden, canvas: !byId('player-canvas').hidden,
    note: byId('player-note').hidden ? null : byId('player-note').textContent,
    stitches: Number(byId('position').max), position: Number(byId('position').value),
    size: [byId('player-canvas').width, byId('player-canvas').height],
    plan: byId('plan-look').checked,
  };
});

// The canvas's pixels, a sixteenth of them.
const canvasPixels = (page) => page.evaluate(() => {
  const canvas = document.getElementById('player-canvas');
  const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  return Array.from(data.filter((_, i) => i % 16 === 0));
});

// The ink of the figure as it shows, and with the still picture shown in
// place of the canvas.
async function figureInk(page) {
  const figure = await page.$('#picture');
  const shown = await inkOf(browser, await figure.screenshot());
  const swap = () => ['still', 'player-canvas'].forEach((id) => {
    const element = document.getElementById(id);
    element.hidden = !element.hidden;
  });
  await page.evaluate(swap);
  const still = await inkOf(browser, await figure.screenshot());
  await page.evaluate(swap);
  return { shown, still };
}

describe('a sheet\'s stitch player', () => {
  // The largest design's ink is as much as its still picture's; the few
  // thin stitches read of the damaged one are there, if thinner than the
  // raster painter's at its size.
  for (const { design, likeTheStill } of [{ design: 'largest', likeTheStill: true }, { design: 'damaged' }]) {
    test(`${design}: at rest the whole design in place of the still picture, nothing fetched`, async (t) => {
      const address = writeSheet(designs[design]);
      const started = Date.now();
      const page = await openSheet(address);
      t.diagnostic(`${design}: the sheet opened with its player ready in ${Date.now() - started} ms`);
      const shown = await state(page);
      // The listing's stitch lines, as the README counts them.
      const listing = spawnSync(join(tools, 'Stichel'), [designs[design]],
        { encoding: 'utf8', maxBuffer: 64 << 20 }).stdout;
      const stitches = listing.split('\n').filter((line) => /^[0-9.]+ [0-9.]+ [02]$/.test(line)).length;
      assert.deepEqual(
        { player: shown.player, section: shown.section, still: shown.still, canvas: shown.canvas,
          note: shown.note, stitches: shown.stitches, position: shown.position, size: shown.size },
        { player: 'ready', section: true, still: false, canvas: true, note: null, stitches,
          position: stitches, size: [420, 420] });
      // The design whole, as much ink as the still picture that the
      // raster painter drew; none at 0.
      const { shown: whole, still } = await figureInk(page);
      const near = likeTheStill ? 0.15 : 0.5;
      assert.ok(Math.abs(whole / still - 1) < near, `${whole} pixels of ink at rest, ${still} in the still picture`);
      await movePlayerTo(page, 0);
      assert.equal((await figureInk(page)).shown, 0);
      await assertOwnFilesOnly(page);
      await page.close();
    });
  }

  test('the look is the sheet\'s at first, and the plan switches it where the player is', async () => {
    for (const look of ['sewn', 'plan']) {
      const page = await openSheet(writeSheet(designs.jumped, { look }));
      assert.equal((await state(page)).plan, look === 'plan');
      await movePlayerTo(page, 60);
      const before = await canvasPixels(page);
      await page.click('#plan-look');
      const shown = await state(page);
      assert.equal(shown.plan, look !== 'plan');
      assert.equal(shown.position, 60);
      assert.match(await page.$eval('#player-status', (s) => s.textContent), /^Stitch 60 of /);
      const after = await canvasPixels(page);
      assert.ok(after.some((value, i) => value !== before[i]), `${look}: the other look is painted`);
      await assertOwnFilesOnly(page);
      await page.close();
    }
  });

  test('printed, the whole design is painted at 300 dpi for its 80 mm, then the player is as it was', async () => {
    const page = await openSheet(writeSheet(designs.largest));
    await movePlayerTo(page, 1000);
    await page.evaluate(() => {
      const canvas = document.getElementById('player-canvas');
      // Run after the player's own handlers, which were added first.
      window.addEventListener('beforeprint', () => {
        window.printed = { size: [canvas.width, canvas.height], hidden: canvas.hidden };
      });
    });
    const pdf = await page.pdf({ format: 'A4', printBackground: true });
    assert.ok(pdf.length > 0);
    const printed = await page.evaluate(() => window.printed);
    assert.deepEqual(printed, { size: [945, 945], hidden: false });
    const shown = await state(page);
    assert.deepEqual([shown.position, shown.size], [1000, [420, 420]]);
    assert.match(await page.$eval('#player-status', (s) => s.textContent), /^Stitch 1,000 of 65,535/);
    await assertOwnFilesOnly(page);
    await page.close();
  });

  // A gallery's own sheets, as stichel-gallery writes them with its
  // player.js: each plays its design, and its still picture, shown until
  // the player has drawn the design, has the design's shape, as much ink
  // as the player's.
  test('a gallery\'s own sheets play their designs, the still picture of their shape', async (t) => {
    const made = join(folder, 'made');
    execFileSync(join(tools, 'stichel-gallery'), ['-o', made, designs.twenty, designs.jumped],
      { stdio: 'ignore' });
    if (!existsSync(join(made, 'player.js'))) {
      t.skip('the tools are built without the stitch player');
      return;
    }
    const inMade = (url) => url.startsWith(pathToFileURL(made).href + '/');
    for (const number of [1, 2]) {
      const page = await openPage(browser, pathToFileURL(join(made, 'designs', `${number}.html`)).href,
        { allowed: inMade, ready: 'body[data-player]' });
      assert.equal((await state(page)).player, 'ready', `sheet ${number}`);
      const { shown, still } = await figureInk(page);
      assert.ok(Math.abs(shown / still - 1) < 0.15,
        `sheet ${number}: ${shown} pixels of ink at rest, ${still} in the still picture`);
      await assertOwnFilesOnly(page, inMade);
      await page.close();
    }
  });

  // A browser that runs no script shows a gallery's sheet as written: the
  // card's picture, and none of the player's controls, which would do
  // nothing there.
  test('with scripts off, a gallery\'s sheet shows its still picture and no controls', async (t) => {
    const made = join(folder, 'unscripted');
    execFileSync(join(tools, 'stichel-gallery'), ['-o', made, designs.jumped], { stdio: 'ignore' });
    if (!existsSync(join(made, 'player.js'))) {
      t.skip('the tools are built without the stitch player');
      return;
    }
    const page = await browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.setViewport({ width: 1100, height: 900 });
    await page.goto(pathToFileURL(join(made, 'designs', '1.html')).href, { waitUntil: 'load' });
    const shown = await page.$$eval('figure *, button, input, .player, .player-note',
      (elements) => elements.filter((element) => element.checkVisibility()).map((element) => element.id));
    assert.deepEqual(shown, ['still']);
    const ink = await inkOf(browser, await (await page.$('#picture')).screenshot());
    assert.ok(ink > 1000, `${ink} pixels of ink in the still picture`);
    await page.close();
  });

  // Where the player cannot start, the still picture stays and the note
  // says why.
  const failures = [
    { what: 'no design script', path: 'small', options: { designScript: false },
      note: /^The stitch player could not start: the design's data did not load\.$/ },
    { what: 'data that is not base64', path: 'small', options: { data: 'not base64!' },
      note: /^The stitch player could not start: the design's data is damaged \(.+\)\.$/ },
    { what: 'a file that is no design', path: 'foreign', options: {},
      note: /^The stitch player could not start: the file holds no design to draw\.$/ },
    { what: 'a design with no stitch', path: 'unsewn', options: {},
      note: /^The stitch player could not start: the design has no stitches\.$/ },
    { what: 'a policy without WebAssembly', path: 'small',
      options: { policy: sheetPolicy.replace(" 'wasm-unsafe-eval'", '') },
      note: /^The stitch player could not start: its module did not load \(.+\)\.$/, breaches: true },
  ];
  for (const { what, path, options, note, breaches } of failures) {
    test(`${what}: the still picture, and why in the note`, async () => {
      const page = await openSheet(writeSheet(designs[path], options));
      const shown = await state(page);
      assert.equal(shown.player, 'failed');
      assert.match(shown.note ?? '', note);
      assert.deepEqual([shown.still, shown.section, shown.canvas], [true, false, false]);
      if (!breaches) await assertOwnFilesOnly(page);
      await page.close();
    });
  }
});
