// The web page in a real browser: each test design opened through the
// page's file input, what the page shows and saves compared with what the
// tools write for the same file.
//
//   STICHEL_WEB_PAGE  the page (build-web/stichel.html)
//   STICHEL_TOOLS     the folder of the tools' binaries (build)
//   STICHEL_BROWSER   the browser (Debian's chromium-headless-shell, else
//                     chromium; either passes)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { download, inkOf, movePlayerTo, openDesigns, openPage, startBrowser } from './browser.mjs';
import { makeDesigns } from './designs.mjs';

const root = resolve(dirname(new URL(import.meta.url).pathname), '../..');
const pagePath = resolve(process.env.STICHEL_WEB_PAGE || join(root, 'build-web/stichel.html'));
const tools = resolve(process.env.STICHEL_TOOLS || join(root, 'build'));
const pageAddress = pathToFileURL(pagePath).href;

// A tool run on the design by its bare name in its own folder, as the page
// names it.
function runTool(tool, path, args = []) {
  const run = spawnSync(join(tools, tool), [...args, basename(path)],
    { cwd: dirname(path), maxBuffer: 256 << 20 });
  return { out: run.stdout, err: run.stderr.toString('utf8'), status: run.status };
}

let browser, folder, designs;

before(async () => {
  ({ folder, designs } = makeDesigns(tools));
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// The page fetched nothing but itself, broke none of its policy and met
// no error in its script.
async function assertSelfContained(page, address = pageAddress) {
  assert.deepEqual(page.requests.filter((url) => url !== address), [], 'requests made');
  assert.deepEqual(await page.evaluate(() => window.policyBreaches), [], 'policy breaches');
  assert.deepEqual(page.errors, [], 'script errors');
}

test('the page is one file of at most 1.5 MiB', () => {
  assert.ok(statSync(pagePath).size <= 1.5 * 1024 * 1024, `${statSync(pagePath).size} bytes`);
});

describe('each design opened through the file input', () => {
  const cases = [
    { design: 'small', whole: true },
    { design: 'capitals', whole: true },
    { design: 'damaged', whole: false, picture: true },
    { design: 'foreign', whole: false, picture: false },
    { design: 'largest', whole: true },
    { design: 'remark', whole: true },
  ];
  const downloads = [
    { link: '#save-picture', tool: 'stichel-svg', extension: '.svg' },
    { link: '#save-listing', tool: 'Stichel', extension: '.txt' },
    { link: '#save-json', tool: 'stichel-json', extension: '.jsonl' },
  ];

  for (const { design, whole, picture } of cases) {
    test(`${design}: the downloads are byte for byte the tools' output, the message theirs`, async () => {
      const path = designs[design];
      const page = await openPage(browser, pageAddress);
      await openDesigns(page, [path]);
      for (const { link, tool, extension } of downloads) {
        const saved = await download(page, link);
        const expected = runTool(tool, path);
        // ROSE.PCD saved as ROSE.svg.
        assert.equal(saved.name, basename(path).slice(0, -'.pcd'.length) + extension);
        assert.ok(saved.bytes.equals(expected.out),
          `${link}: ${saved.bytes.length} bytes, ${tool} wrote ${expected.out.length}`);
        assert.equal(expected.status, whole ? 0 : 1);
      }
      const shown = await page.evaluate(() => ({
        message: document.getElementById('message').hidden ? ''
          : document.getElementById('message').textContent,
        svg: document.querySelectorAll('#picture-frame svg polyline, #picture-frame svg circle').length,
        frame: document.querySelector('#picture-frame svg') !== null,
      }));
      // The companion tools' message, without its line end.
      const svgRun = runTool('stichel-svg', path), jsonRun = runTool('stichel-json', path);
      assert.equal(shown.message, svgRun.err.replace(/\n$/, ''));
      assert.equal(shown.message, jsonRun.err.replace(/\n$/, ''));
      assert.equal(shown.message === '', whole);
      // The picture of what was read, inline, unless the file is no design.
      assert.equal(shown.frame, whole || picture);
      if (whole || picture) assert.ok(shown.svg > 0, 'the picture shows stitches');
      await assertSelfContained(page);
      await page.close();
    });
  }
});

describe('a large file opened first', () => {
  // The largest file that the page opens, as the README says.
  const largest = 64 << 20;
  // A stitch list of records of no known kind, the costliest file: its
  // listing and JSON Lines are 12 times its size.
  const costliest = (size) => {
    const header = Buffer.from([0x32, 1, 1, 0, 0, 0, 255, 0, 1, 0]);
    const stitch = Buffer.from([0, 10, 0, 0, 0, 10, 0, 0, 0]);
    const bmpName = Buffer.alloc(13);
    const room = size - header.length - stitch.length - bmpName.length;
    const records = Buffer.alloc(room - (room % 9));
    const record = Buffer.from('0c070000002c0100ab', 'hex');
    for (let at = 0; at < records.length; at += 9) record.copy(records, at);
    // A remark of what is left over.
    return Buffer.concat([header, records, stitch, bmpName, Buffer.alloc(room % 9, 'r')]);
  };
  const cases = [
    // The remark is the rest of the file.
    { name: 'remark of 8 MiB.pcd', whole: true, compared: true,
      bytes: () => Buffer.concat([readFileSync(designs.small), Buffer.alloc(8 << 20, 'r')]) },
    { name: 'ten megabytes.pcd', whole: false, compared: true,
      bytes: () => Buffer.alloc(10e6, 'no design ') },
    { name: 'costliest.pcd', whole: true, bytes: () => costliest(largest) },
    // Sparse: never read.
    { name: 'one byte too many.pcd', size: largest + 1 },
    { name: 'a gibibyte.pcd', size: 1 << 30 },
  ];
  for (const { name, whole, compared, bytes, size } of cases) {
    test(`${name}: opened, or the page says why not`, async () => {
      const path = join(folder, name);
      if (bytes) writeFileSync(path, bytes());
      else execFileSync('truncate', ['-s', String(size), path]);
      try {
        const page = await openPage(browser, pageAddress);
        const input = await page.$('#files');
        await input.uploadFile(path);
        await page.waitForFunction(() => /^(Opened|Could not open) /.test(
          document.getElementById('page-status').textContent), { timeout: 30000 });
        const shown = await page.evaluate(() => ({
          status: document.getElementById('page-status').textContent,
          name: document.getElementById('design-name').textContent,
          message: document.getElementById('message').hidden ? ''
            : document.getElementById('message').textContent,
          actions: !document.getElementById('actions').hidden,
          failed: document.querySelector('#design-list button').classList.contains('failed'),
        }));
        assert.equal(shown.name, name);
        if (bytes) {
          assert.equal(shown.actions, true);
          assert.equal(shown.failed, !whole);
          const tool = runTool('stichel-svg', path);
          assert.equal(shown.message, tool.err.replace(/\n$/, ''));
          if (!shown.message) assert.equal(shown.status, `Opened ${name}.`);
          if (compared) {
            assert.ok((await download(page, '#save-listing')).bytes.equals(runTool('Stichel', path).out));
          }
        } else {
          assert.equal(shown.status, `Could not open ${name}.`);
          assert.equal(shown.message, `This file is ${size.toLocaleString('en')} bytes: the page opens ` +
            'files of up to 64 MiB (67,108,864 bytes), which its memory holds with all that it shows of them.');
          assert.equal(shown.actions, false);
          assert.equal(shown.failed, true);
        }
        await assertSelfContained(page);
        await page.close();
      } finally {
        rmSync(path, { force: true });
      }
    });
  }
});

test('the facts and the color sequence are those of the gallery\'s sheet', async () => {
  const gallery = mkdtempSync(join(tmpdir(), 'stichel-web-gallery-'));
  try {
    for (const design of ['small', 'twenty', 'damaged']) {
      const out = join(gallery, design);
      // The gallery fails for a damaged design, and writes its sheet.
      spawnSync(join(tools, 'stichel-gallery'), ['-o', out, basename(designs[design])],
        { cwd: folder });
      const sheet = readFileSync(join(out, 'designs/1.html'), 'utf8');
      const page = await openPage(browser, pageAddress);
      await openDesigns(page, [designs[design]]);
      const compared = await page.evaluate((html) => {
        const other = new DOMParser().parseFromString(html, 'text/html');
        const text = (doc, selector) => Array.from(doc.querySelectorAll(selector), (cell) =>
          cell.textContent + '|' + (cell.querySelector('.swatch')?.style.background || ''));
        return ['.about h2, table.facts th, table.facts td', 'table.stops th, table.stops td',
          'pre.remark']
          .map((selector) => [text(document, selector), text(other, selector)]);
      }, sheet);
      assert.ok(compared[0][1].length > 0 && compared[1][1].length > 0);
      for (const [shown, expected] of compared) assert.deepEqual(shown, expected);
      const stitches = await page.$eval('table.facts', (table) =>
        Array.from(table.rows).find((row) => row.cells[0].textContent === 'Stitches').cells[1].textContent);
      const info = JSON.parse(runTool('stichel-info', designs[design], ['--json']).out);
      assert.equal(Number(stitches), design === 'damaged' ? 3 : info.stitches);
      await page.close();
    }
  } finally {
    rmSync(gallery, { recursive: true, force: true });
  }
});

test('several files: a list to switch between them, by the input or by dropping them', async () => {
  const page = await openPage(browser, pageAddress);
  await openDesigns(page, [designs.small, designs.twenty]);
  // Each name, * for the one shown and ! for one that could not be read whole.
  const names = () => page.$$eval('#design-list button', (buttons) =>
    buttons.map((button) => button.textContent + (button.getAttribute('aria-current') === 'true' ? '*' : '') +
      (button.classList.contains('failed') ? '!' : '')));
  assert.deepEqual(await names(), ['tulip.pcd*', 'twenty stops.pcd']);
  await page.click('#design-list li:nth-child(2) button');
  await page.waitForFunction(() => document.getElementById('design-name').textContent === 'twenty stops.pcd');
  assert.deepEqual(await names(), ['tulip.pcd', 'twenty stops.pcd*']);
  assert.ok((await download(page, '#save-listing')).bytes.equals(runTool('Stichel', designs.twenty).out));

  // Dropped onto the page, as from a file manager; a name with a control
  // character in it is shown in the message as the tools show it.
  const name = 'cut\tdesign.pcd';
  const copy = join(folder, name);
  writeFileSync(copy, readFileSync(designs.damaged));
  await page.evaluate((bytes, name) => {
    const data = new DataTransfer();
    data.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, readFileSync(copy).toString('base64'), name);
  await page.waitForFunction((name) => document.getElementById('design-name').textContent === name, {}, name);
  assert.deepEqual(await names(), ['tulip.pcd', 'twenty stops.pcd', `${name}*!`]);
  assert.equal(await page.$eval('#message', (m) => m.textContent),
    runTool('stichel-svg', copy).err.replace(/\n$/, ''));
  await assertSelfContained(page);
  await page.close();
});

test('a file opened after a design shows nothing of that design', async () => {
  const tooLarge = join(folder, 'too large.pcd');
  execFileSync('truncate', ['-s', String(65 << 20), tooLarge]);
  try {
    for (const path of [designs.damaged, designs.foreign, tooLarge]) {
      const page = await openPage(browser, pageAddress);
      await openDesigns(page, [designs.largest]);
      await page.$('#files').then((input) => input.uploadFile(path));
      await page.waitForFunction((name) => document.getElementById('design-name').textContent === name &&
        /^(Opened|Could not open) /.test(document.getElementById('page-status').textContent),
      { timeout: 15000 }, basename(path));
      const shown = await page.evaluate(() => ({
        player: document.getElementById('player').hidden ? null : Number(document.getElementById('position').max),
        title: document.querySelector('#picture-frame svg title')?.textContent ?? null,
        facts: document.getElementById('facts').textContent,
        rows: Array.from(document.querySelectorAll('#listing-rows div'), (row) => row.hidden ? '' : row.textContent)
          .join(''),
      }));
      // The listing's stitch lines, as the README counts them.
      const listing = path === tooLarge ? '' : runTool('Stichel', path).out.toString('utf8');
      const stitches = listing.split('\n').filter((line) => /^[0-9.]+ [0-9.]+ [02]$/.test(line)).length;
      const picture = path === designs.damaged;
      assert.deepEqual(shown.player, picture ? stitches : null, basename(path));
      assert.equal(shown.title, picture ? basename(path) : null, basename(path));
      assert.doesNotMatch(shown.facts, /65,?535|LARGEST/, basename(path));
      assert.equal(shown.rows, listing.replace(/\n/g, '').slice(0, shown.rows.length), basename(path));
      if (!picture) assert.equal(shown.rows, '', basename(path));
      await page.close();
    }
  } finally {
    rmSync(tooLarge, { force: true });
  }
});

test('a file that takes longer to read never replaces one opened after it', async () => {
  const page = await openPage(browser, pageAddress);
  const shown = await page.evaluate(async (slow, fast) => {
    const file = (base64, name) => new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name);
    const drop = (files) => {
      const event = new Event('drop', { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: { files } });
      document.body.dispatchEvent(event);
    };
    const first = file(slow, 'slow.pcd');
    const read = first.arrayBuffer.bind(first);
    first.arrayBuffer = () => new Promise((done) => setTimeout(() => done(read()), 300));
    drop([first]);
    drop([file(fast, 'fast.pcd')]);
    await new Promise((done) => setTimeout(done, 600));
    return [document.getElementById('design-name').textContent,
      document.querySelector('#design-list [aria-current=true]').textContent,
      document.getElementById('page-status').textContent];
  }, readFileSync(designs.twenty).toString('base64'), readFileSync(designs.small).toString('base64'));
  assert.deepEqual(shown, ['fast.pcd', 'fast.pcd', 'Opened fast.pcd.']);
  await assertSelfContained(page);
  await page.close();
});

describe('the stitch player', () => {
  const ink = (png) => inkOf(browser, png);


  test('at its middle it shows about half of the stitches\' ink, at 0 none', async () => {
    const page = await openPage(browser, pageAddress);
    await openDesigns(page, [designs.largest]);
    const slider = await page.$eval('#position', (s) => ({ min: s.min, max: s.max, type: s.type }));
    assert.deepEqual(slider, { min: '0', max: '65535', type: 'range' });
    const figure = await page.$('#picture');
    const whole = await ink(await figure.screenshot());
    await movePlayerTo(page, 32768);
    const half = await ink(await figure.screenshot());
    await movePlayerTo(page, 0);
    const none = await ink(await figure.screenshot());
    assert.ok(whole > 10000, `${whole} pixels of ink`);
    assert.ok(half / whole > 0.42 && half / whole < 0.58, `${half} of ${whole} pixels of ink`);
    assert.equal(none, 0);
    assert.match(await page.$eval('#player-status', (s) => s.textContent), /^Stitch 0 of 65,535$/);
    await assertSelfContained(page);
    await page.close();
  });

  // What the player's canvas shows with `sewn` stitches sewn: the colors
  // near each of `points` (in the design's units) and how many pixels are
  // of each color.
  async function sewnAt(page, sewn, points) {
    await movePlayerTo(page, sewn);
    return page.evaluate((points) => {
      const canvas = document.getElementById('player-canvas');
      const g = document.querySelector('#picture-frame svg g');
      const { data, width } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      const box = canvas.getBoundingClientRect(), ratio = canvas.width / box.width;
      // A pixel is of a color where it is that color over the fabric, in
      // part at least, as a thread thinner than a pixel is drawn.
      const named = { blue: [0x1e, 0x3a, 0x8c], green: [0x1e, 0x7a, 0x2d], red: [0xd0, 0x1c, 0x1c] };
      const fabric = [0xfb, 0xfa, 0xf5];
      const colorAt = (i) => Object.keys(named).find((name) => {
        const d = fabric.map((f, k) => f - named[name][k]), v = fabric.map((f, k) => f - data[i + k]);
        const t = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return t > 0.3 && Math.hypot(...v.map((value, k) => value - t * d[k])) < 25;
      }) || 'other';
      const counts = { blue: 0, green: 0, red: 0, other: 0 };
      for (let i = 0; i < data.length; i += 4) ++counts[colorAt(i)];
      const near = points.map(([x, y]) => {
        const at = new DOMPoint(x, y).matrixTransform(g.getScreenCTM());
        const px = Math.round((at.x - box.left) * ratio), py = Math.round((at.y - box.top) * ratio);
        const seen = new Set();
        for (let dy = -2; dy <= 2; ++dy) {
          for (let dx = -2; dx <= 2; ++dx) seen.add(colorAt(((py + dy) * width + px + dx) * 4));
        }
        return ['blue', 'green', 'red'].find((name) => seen.has(name)) || 'fabric';
      });
      return { near, counts };
    }, points);
  }

  test('each stitch shows what it sews, from its own point, when it is sewn', async () => {
    const page = await openPage(browser, pageAddress);
    await openDesigns(page, [designs.steps]);
    // In the plan, which shows the dot and the ring in the threads' colors.
    await page.click('#plan-look');
    // Stitches 1 to 4 a blue stroke (10,10) (50,10) (90,10) (90,50); 5 and 6
    // a green dot at (10,90); 7 to 9 a blue stroke (50,90) (70,90) (90,90)
    // whose stitch 8 is strange, marked by a red ring. The points looked
    // at: the middles of the segments, and the dot.
    const points = [[30, 10], [70, 10], [90, 30], [10, 90], [60, 90], [80, 90]];
    const steps = [
      { sewn: 1, near: ['fabric', 'fabric', 'fabric', 'fabric', 'fabric', 'fabric'] },
      { sewn: 2, near: ['blue', 'fabric', 'fabric', 'fabric', 'fabric', 'fabric'] },
      // A stroke sewn in part starts where its first stitch is.
      { sewn: 3, near: ['blue', 'blue', 'fabric', 'fabric', 'fabric', 'fabric'] },
      { sewn: 4, near: ['blue', 'blue', 'blue', 'fabric', 'fabric', 'fabric'], green: false },
      // The dot with its first stitch, not before.
      { sewn: 5, near: ['blue', 'blue', 'blue', 'green', 'fabric', 'fabric'], green: true },
      { sewn: 6, near: ['blue', 'blue', 'blue', 'green', 'fabric', 'fabric'] },
      // A run's first stroke grows with its run; the ring with its stitch.
      { sewn: 7, near: ['blue', 'blue', 'blue', 'green', 'fabric', 'fabric'], red: false },
      { sewn: 8, near: ['blue', 'blue', 'blue', 'green', 'blue', 'fabric'], red: true },
    ];
    for (const { sewn, near, green, red } of steps) {
      const seen = await sewnAt(page, sewn, points);
      assert.deepEqual(seen.near, near, `${sewn} sewn`);
      if (green !== undefined) assert.equal(seen.counts.green > 0, green, `green at ${sewn} sewn`);
      if (red !== undefined) assert.equal(seen.counts.red > 0, red, `red at ${sewn} sewn`);
    }
    await assertSelfContained(page);
    await page.close();
  });

  test('sewn, a jump is a thin line only while it is the stitch being sewn', async () => {
    const page = await openPage(browser, pageAddress);
    await openDesigns(page, [designs.jumped]);
    // Between the two squares, where only the jump passes.
    const figure = await page.$('#picture');
    const box = await figure.boundingBox();
    const between = async () => ink(await page.screenshot({
      clip: { x: box.x + box.width * 0.42, y: box.y + box.height * 0.45,
        width: box.width * 0.16, height: box.height * 0.1 },
    }));
    // The jump ends at stitch 42 (from 0), the 43rd sewn.
    const seen = [];
    for (const sewn of [42, 43, 44, 83]) {
      await movePlayerTo(page, sewn);
      seen.push(await between());
    }
    assert.equal(seen[0], 0, 'before the jump');
    assert.ok(seen[1] > 10, `${seen[1]} pixels of the jump while it is sewn`);
    assert.deepEqual(seen.slice(2), [0, 0], 'after it');
    await assertSelfContained(page);
    await page.close();
  });

  // The player with all but its last stitch sewn, past the layers it
  // keeps, against the plan's picture drawn in the same place: alike in
  // every block of 8 by 8 pixels but those near the last two stitches, the
  // needle's and the one not sewn; within the picture's frame, which a
  // tall design's fills across only in part. Its runs one over another in
  // their order, each run's edges under all its thread, whether painted in
  // a kept layer, between one and the position, or at the position.
  for (const name of ['short runs', 'long last run', 'tall']) {
    test(`crossing runs, ${name}: sewn but for the last stitch, each run is painted as the picture has it`, async (t) => {
      const { path, last } = designs.crossing[name];
      const page = await openPage(browser, pageAddress);
      await openDesigns(page, [path]);
      await page.click('#plan-look');
      const count = await page.$eval('#position', (s) => Number(s.max));
      await movePlayerTo(page, count - 1);
      const figure = await page.$('#picture');
      const box = await figure.boundingBox();
      const sewn = Buffer.from(await figure.screenshot()).toString('base64');
      await page.close();

      const plan = runTool('stichel-svg', path, ['--look', 'plan']).out.toString('utf8');
      const other = await browser.newPage();
      await other.setViewport({ width: 1100, height: 900 });
      const seen = await other.evaluate(async (svg, sewn, width, height, last) => {
        document.body.style.margin = '0';
        document.body.innerHTML = `<div style="width:${width}px;height:${height}px">${svg.replace(/^<\?xml[^>]*>/, '')}</div>`;
        const picture = document.querySelector('svg');
        picture.style.cssText = 'display:block;width:100%;height:100%';
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        const ctm = picture.querySelector('g').getScreenCTM();
        const { left, top, right, bottom } = picture.querySelector('rect').getBoundingClientRect();
        return { at: last.map((point) => new DOMPoint(...point).matrixTransform(ctm)).map(({ x, y }) => [x, y]),
                 box: [left, top, right, bottom] };
      }, plan, sewn, box.width, box.height, last);
      const drawn = Buffer.from(await other.screenshot({ clip: { x: 0, y: 0, width: box.width, height: box.height } }))
        .toString('base64');
      const compared = await other.evaluate(async (a, b, at, [left, top, right, bottom]) => {
        const pixels = async (base64) => {
          const image = await createImageBitmap(new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))],
            { type: 'image/png' }));
          const canvas = new OffscreenCanvas(image.width, image.height);
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          return context.getImageData(0, 0, image.width, image.height);
        };
        const [one, two] = [await pixels(a), await pixels(b)];
        const { width, height } = one;
        // A block's difference is its median pixel's, so that an edge
        // drawn a pixel aside counts for nothing and a shape missing or
        // under another for its whole area, however pale.
        let worst = { difference: 0, x: 0, y: 0 }, blocks = 0;
        const block = new Uint8Array(64);
        for (let y = 0; y + 8 <= height; y += 8) {
          for (let x = 0; x + 8 <= width; x += 8) {
            if (at.some(([ax, ay]) => Math.hypot(x + 4 - ax, y + 4 - ay) < 24)) continue;
            if (x < left || y < top || x + 8 > right || y + 8 > bottom) continue;
            for (let dy = 0; dy < 8; ++dy) {
              for (let dx = 0; dx < 8; ++dx) {
                const i = ((y + dy) * width + x + dx) * 4;
                block[dy * 8 + dx] = Math.max(...[0, 1, 2].map((k) => Math.abs(one.data[i + k] - two.data[i + k])));
              }
            }
            ++blocks;
            const median = block.sort()[32];
            if (median > worst.difference) worst = { difference: median, x, y };
          }
        }
        return { worst, blocks, size: [width, height, two.width, two.height] };
      }, sewn, drawn, seen.at, seen.box);
      await other.close();
      t.diagnostic(`${name}: largest difference ${compared.worst.difference} in the block at ${compared.worst.x}, ${compared.worst.y} of ${compared.blocks}, the needle at ${seen.at}`);
      assert.equal(compared.size[0], compared.size[2]);
      assert.ok(compared.blocks > 1000, `${compared.blocks} blocks compared`);
      assert.ok(compared.worst.difference < 12, JSON.stringify(compared.worst));
    });
  }

  test('a redraw at any position of the largest design takes under 16 ms', async (t) => {
    const page = await openPage(browser, pageAddress);
    await openDesigns(page, [designs.largest]);
    // Each redraw timed to its pixels: reading one back waits for them.
    const times = await page.evaluate(() => {
      const slider = document.getElementById('position');
      const canvas = document.getElementById('player-canvas');
      const context = canvas.getContext('2d');
      const count = Number(slider.max);
      let seed = 22;
      const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
      const positions = [1, count - 1, 8191, 8192, 8193];
      for (let i = 0; i <= 100; ++i) positions.push(Math.round((count * i) / 100));
      for (let i = 0; i < 100; ++i) positions.push(Math.floor(random() * count));
      return positions.map((position) => {
        const started = performance.now();
        slider.value = String(position);
        slider.dispatchEvent(new Event('input'));
        context.getImageData(0, 0, 1, 1);
        return performance.now() - started;
      });
    });
    const sorted = times.slice().sort((a, b) => a - b);
    const median = sorted[sorted.length >> 1], slowest = sorted[sorted.length - 1];
    t.diagnostic(`redraw of 65535 stitches at ${times.length} positions: median ${median.toFixed(1)} ms, slowest ${slowest.toFixed(1)} ms`);
    assert.ok(slowest < 16, `slowest redraw ${slowest.toFixed(1)} ms`);
    await assertSelfContained(page);
    await page.close();
  });

  test('keys: space plays and pauses, arrows step a stitch, Page Up and Page Down a stop', async () => {
    const page = await openPage(browser, pageAddress);
    await openDesigns(page, [designs.twenty]);
    const position = () => page.$eval('#position', (s) => Number(s.value));
    const stop = async () => Number((await page.$eval('#player-status', (s) => s.textContent))
      .match(/, stop (\d+) of 20,/)?.[1]);
    // 2400 stitches in 20 stops of 120: the focus, the key, the position
    // after it and the stop that its last stitch is in (the last stitch of
    // a stop is that stop's). Up and Right step forward, on the slider as
    // on the other controls.
    const steps = [
      ['#position', 'Home', 0], ['#position', 'ArrowRight', 1, 1], ['#position', 'ArrowUp', 2, 1],
      ['#position', 'PageDown', 120, 1], ['#position', 'ArrowUp', 121, 2],
      ['#position', 'ArrowDown', 120, 1], ['#position', 'PageDown', 240, 2],
      ['#position', 'PageUp', 120, 1], ['#position', 'ArrowLeft', 119, 1], ['#position', 'PageUp', 0],
      ['#position', 'End', 2400, 20], ['#position', 'PageUp', 2280, 19],
      ['#play', 'ArrowUp', 2281, 20], ['#play', 'ArrowDown', 2280, 19], ['#play', 'ArrowRight', 2281, 20],
      ['#play', 'ArrowLeft', 2280, 19], ['#play', 'PageDown', 2400, 20], ['#play', 'PageUp', 2280, 19],
    ];
    for (const [focus, key, expected, expectedStop] of steps) {
      await page.focus(focus);
      await page.keyboard.press(key);
      assert.equal(await position(), expected, `after ${key} on ${focus}`);
      if (expectedStop) assert.equal(await stop(), expectedStop, `stop after ${key} on ${focus}`);
    }
    await page.focus('#position');
    await page.keyboard.press('ArrowLeft');
    assert.match(await page.$eval('#player-status', (s) => s.textContent),
      /^Stitch 2,279 of 2,400, stop 19 of 20, color 18 \(#[0-9a-f]{6}\)$/);
    await page.keyboard.press(' ');
    assert.equal(await page.$eval('#play', (b) => b.getAttribute('aria-pressed')), 'true');
    await page.waitForFunction(() => Number(document.getElementById('position').value) > 2285);
    await page.keyboard.press(' ');
    assert.equal(await page.$eval('#play', (b) => b.textContent), 'Play');
    const paused = await position();
    await new Promise((done) => setTimeout(done, 200));
    assert.equal(await position(), paused);
    await assertSelfContained(page);
    await page.close();
  });
});

test('the plan: a toggle kept from design to design, its picture stichel-svg --look plan\'s', async () => {
  const page = await openPage(browser, pageAddress);
  await openDesigns(page, [designs.jumped, designs.small]);
  const shown = () => page.evaluate(() => ({
    plan: document.getElementById('plan-look').checked,
    jumps: document.querySelectorAll('#picture-frame svg .kind-2').length,
    sheens: document.querySelectorAll('#picture-frame svg .sheen').length,
  }));
  // The design opened first, in the sewn look.
  assert.deepEqual(await shown(), { plan: false, jumps: 0, sheens: 2 });
  let saved = await download(page, '#save-picture');
  assert.equal(saved.name, 'jumped.svg');
  assert.ok(saved.bytes.equals(runTool('stichel-svg', designs.jumped).out));
  await page.click('#plan-look');
  assert.deepEqual(await shown(), { plan: true, jumps: 1, sheens: 0 });
  saved = await download(page, '#save-picture');
  assert.equal(saved.name, 'jumped-plan.svg');
  assert.ok(saved.bytes.equals(runTool('stichel-svg', designs.jumped, ['--look', 'plan']).out));
  // Another design in the plan too, and the player with it: the tulip's
  // strange record ringed at its last stitch.
  await page.click('#design-list li:nth-child(2) button');
  await page.waitForFunction(() => document.getElementById('design-name').textContent === 'tulip.pcd');
  assert.equal((await shown()).plan, true);
  assert.equal(await page.$$eval('#picture-frame svg .strange', (rings) => rings.length), 1);
  saved = await download(page, '#save-picture');
  assert.ok(saved.bytes.equals(runTool('stichel-svg', designs.small, ['--look=plan']).out));
  await page.click('#plan-look');
  assert.equal(await page.$$eval('#picture-frame svg .strange', (rings) => rings.length), 0);
  await assertSelfContained(page);
  await page.close();
});

test('the listing pane holds the whole listing and draws only the rows in sight', async (t) => {
  for (const design of ['largest', 'remark', 'astral']) {
    const page = await openPage(browser, pageAddress);
    await openDesigns(page, [designs[design]]);
    const listing = runTool('Stichel', designs[design]).out.toString('utf8');
    const lines = listing.split('\n').slice(0, -1);
    const seen = await page.evaluate(async () => {
      const pane = document.getElementById('listing');
      const rows = () => Array.from(pane.querySelectorAll('.listing-rows div'))
        .filter((row) => !row.hidden).sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top));
      const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
      const first = rows().map((row) => row.textContent);
      const started = performance.now();
      pane.scrollTop = pane.scrollHeight;
      await frame();
      const time = performance.now() - started;
      const last = rows().map((row) => row.textContent);
      return { first, last, time, drawn: pane.querySelectorAll('.listing-rows div').length,
               sideways: pane.scrollWidth - pane.clientWidth, columns: Math.max(...last.map((r) => r.length)) };
    });
    t.diagnostic(`${design}: ${lines.length} lines, scrolled to the end in ${seen.time.toFixed(1)} ms`);
    assert.deepEqual(seen.first.slice(0, 3), lines.slice(0, 3));
    // The end of the listing, its lines cut into rows no wider than the
    // pane where they are longer.
    assert.ok(listing.replace(/\n/g, '').endsWith(seen.last.join('')));
    assert.ok(lines[lines.length - 1].endsWith(seen.last[seen.last.length - 1]));
    assert.ok(seen.drawn < 200, `${seen.drawn} rows in the page`);
    // No character cut in two by a row's end.
    const cut = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
    for (const row of [...seen.first, ...seen.last]) assert.doesNotMatch(row, cut);
    assert.ok(seen.sideways <= 0, 'the pane scrolls sideways');
    await page.close();
  }
});

describe('a color sequence of 65535 stops', () => {
  // The gallery's sheet of the design, parsed in the browser: each row of
  // its color sequence as the page's rows are read (sequenceRows).
  let sheetRows;
  const readRows = (rows) => rows.map((row) => Array.from(row.cells, (cell) =>
    cell.textContent + '|' + (cell.querySelector('.swatch')?.style.background || '')).join(' '));

  before(async () => {
    const gallery = mkdtempSync(join(tmpdir(), 'stichel-web-gallery-'));
    try {
      execFileSync(join(tools, 'stichel-gallery'), ['-o', gallery, basename(designs.sequence)],
        { cwd: folder });
      const sheet = readFileSync(join(gallery, 'designs/1.html'), 'utf8');
      const page = await browser.newPage();
      sheetRows = await page.evaluate((html, read) => {
        const rows = new DOMParser().parseFromString(html, 'text/html').querySelectorAll('table.stops tr');
        return (0, eval)(read)(Array.from(rows));
      }, sheet, readRows.toString());
      await page.close();
    } finally {
      rmSync(gallery, { recursive: true, force: true });
    }
  });

  // What the window shows of the table: the rows drawn in the table that
  // lie in the window, and the row at each of 20 heights across it.
  async function inSight(page) {
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
    return page.evaluate((read) => {
      const table = document.querySelector('#sequence table.stops');
      const box = table.getBoundingClientRect();
      const shown = Array.from(table.rows).filter((row) => {
        const { top, bottom, height } = row.getBoundingClientRect();
        return height > 0 && bottom > 0 && top < innerHeight && !row.classList.contains('sequence-space');
      });
      const pointed = [];
      for (let i = 0; i < 20; ++i) {
        const y = (innerHeight * (i + 0.5)) / 20;
        if (y < box.top || y > box.bottom) continue;
        const row = document.elementFromPoint(box.left + 5, y)?.closest('tr');
        pointed.push(row ? row.cells[0].textContent : 'nothing');
      }
      return {
        rows: (0, eval)(read)(shown), places: shown.map((row) => row.getAttribute('aria-rowindex')),
        pointed, inTable: table.querySelectorAll('tr').length,
        columns: Array.from(table.tHead.rows[0].cells, (cell) => cell.getBoundingClientRect().width),
        rowCount: table.getAttribute('aria-rowcount'), height: box.height,
      };
    }, readRows.toString());
  }

  test('holds only the rows in sight, and shows at every place the gallery\'s rows there', async (t) => {
    const page = await openPage(browser, pageAddress);
    const started = Date.now();
    await openDesigns(page, [designs.sequence]);
    t.diagnostic(`65535 stops opened in ${Date.now() - started} ms`);
    assert.equal(sheetRows.length, 65536);
    const stopAt = (row) => Number(row.split('|')[0]);
    let columns;
    for (const place of [0, 0.25, 0.5, 0.999, 1]) {
      await page.evaluate((place) => {
        const table = document.querySelector('#sequence table.stops');
        const top = table.getBoundingClientRect().top + scrollY;
        scrollTo(0, top + (table.offsetHeight - innerHeight) * place);
      }, place);
      const seen = await inSight(page);
      assert.ok(seen.inTable < 400, `${seen.inTable} rows in the table`);
      assert.equal(seen.rowCount, '65536');
      assert.ok(seen.rows.length > 20, `${seen.rows.length} rows in sight at ${place}`);
      // The rows one after another, each the sheet's row of its stop and
      // numbered for screen readers by its place in the table.
      const first = sheetRows.indexOf(seen.rows[0]);
      assert.ok(first >= 0, `at ${place}: ${seen.rows[0]}`);
      assert.deepEqual(seen.rows, sheetRows.slice(first, first + seen.rows.length), `at ${place}`);
      assert.deepEqual(seen.places.slice(first === 0 ? 1 : 0),
        seen.rows.slice(first === 0 ? 1 : 0).map((row) => String(stopAt(row) + 1)));
      // No gap in sight, and the rows where the whole table has them.
      assert.ok(!seen.pointed.includes('nothing'), `at ${place}: ${seen.pointed}`);
      const expected = Math.round(place * 65535);
      const middle = stopAt(seen.rows[seen.rows.length >> 1]);
      assert.ok(Math.abs(middle - expected) < 40, `at ${place}: stop ${middle} in sight`);
      // The columns as wide wherever the rows are, those of a stop of the
      // same thread as the one before among them.
      assert.ok(seen.rows.some((row) => row.includes('same thread as stop')), `at ${place}`);
      columns ??= seen.columns;
      assert.deepEqual(seen.columns, columns, `at ${place}`);
    }
    // The keyboard scrolls the page to the last stop as it does any page.
    await page.evaluate(() => scrollTo(0, 0));
    await page.focus('body');
    await page.keyboard.press('End');
    await page.waitForFunction(() => scrollY + innerHeight >= document.documentElement.scrollHeight - 1);
    const end = await inSight(page);
    assert.ok(end.rows.length > 0 && end.rows.at(-1) === sheetRows.at(-1), `the end: ${end.rows.at(-1)}`);
    await assertSelfContained(page);
    await page.close();
  });

  test('one of 1000 stops is printed whole, and drawn again as it was', async () => {
    const page = await openPage(browser, pageAddress);
    await openDesigns(page, [designs.thousand]);
    await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight / 2));
    const shown = await inSight(page);
    assert.ok(shown.inTable < 400, `${shown.inTable} rows in the table`);
    const pdf = join(folder, 'thousand.pdf');
    writeFileSync(pdf, await page.pdf({ format: 'A4', printBackground: true }));
    const text = execFileSync(process.env.STICHEL_PDFTOTEXT || 'pdftotext', ['-layout', pdf, '-'],
      { encoding: 'utf8' });
    const printed = Array.from(text.matchAll(/^ *(\d+) +(?:#[0-9a-f]{6}|not in the map)[ ,]/gm),
      (match) => Number(match[1]));
    assert.deepEqual(printed, Array.from({ length: 1000 }, (_, i) => i + 1));
    assert.deepEqual(await inSight(page), shown);
    await page.close();
  });
});

describe('Print', () => {
  for (const format of ['A4', 'Letter']) {
    test(`makes one ${format} page for a design of 20 stops`, async () => {
      const page = await openPage(browser, pageAddress);
      for (const design of ['twenty', 'largest']) {
        await openDesigns(page, [designs[design]]);
        const pdf = join(folder, `${design}-${format}.pdf`);
        writeFileSync(pdf, await page.pdf({ format, printBackground: true }));
        const info = execFileSync(process.env.STICHEL_PDFINFO || 'pdfinfo', [pdf], { encoding: 'utf8' });
        assert.match(info, /^Pages:\s+1$/m, `${design} on ${format}`);
        const rows = await page.$$eval('table.stops tbody tr', (r) => r.length);
        assert.equal(rows, 20);
        // The sheet as printed: the picture beside the facts, no control.
        await page.emulateMediaType('print');
        const printed = await page.evaluate(() => {
          const box = (selector) => {
            const { width, height, left, right } = document.querySelector(selector).getBoundingClientRect();
            return { width, height, left, right };
          };
          const shown = (selector) => getComputedStyle(document.querySelector(selector)).display !== 'none';
          return { picture: box('#picture-frame svg'), facts: box('table.facts'),
                   controls: ['#player', '.opening', '.actions', '.listing-section'].filter(shown) };
        });
        await page.emulateMediaType(null);
        assert.ok(printed.picture.width > 250 && printed.picture.height > 250, `the picture is printed: ${JSON.stringify(printed)}`);
        assert.ok(printed.facts.left >= printed.picture.right, 'the facts beside the picture');
        assert.deepEqual(printed.controls, []);
      }
      await assertSelfContained(page);
      await page.close();
    });
  }
});

describe('accessible and usable', () => {
  test('every control has a name, and the keyboard alone reaches each', async () => {
    const page = await openPage(browser, pageAddress);
    await openDesigns(page, [designs.small, designs.twenty]);
    const tree = await page.accessibility.snapshot();
    const unnamed = [];
    const roles = new Set(['button', 'link', 'slider', 'textbox', 'checkbox', 'combobox']);
    (function walk(node) {
      if (roles.has(node.role) && !(node.name || '').trim()) unnamed.push(node.role);
      (node.children || []).forEach(walk);
    })(tree);
    assert.deepEqual(unnamed, []);
    const reached = new Set();
    for (let i = 0; i < 30; ++i) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(() => document.activeElement.id ||
        document.activeElement.textContent.trim()));
    }
    for (const id of ['files', 'folder-files', 'tulip.pcd', 'twenty stops.pcd', 'save-picture',
      'save-listing', 'save-json', 'print', 'play', 'position', 'listing']) {
      assert.ok(reached.has(id), `${id} is not reached by Tab`);
    }
    // The opening button reached by Tab is the one outlined, and only it.
    const outlined = () => page.$$eval('.opening .button', (buttons) => buttons
      .filter((button) => getComputedStyle(button).outlineStyle !== 'none')
      .map((button) => button.htmlFor));
    await page.focus('body');
    for (const id of ['files', 'folder-files']) {
      while (await page.evaluate(() => document.activeElement.id) !== id) await page.keyboard.press('Tab');
      assert.deepEqual(await outlined(), [id]);
    }
    // The file picker and its one line about privacy.
    assert.equal(await page.$eval('#files', (input) => input.type), 'file');
    assert.match(await page.$eval('.private', (p) => p.textContent), /never leave this computer/);
    await page.close();
  });

  test('390 px wide: nothing scrolls sideways', async () => {
    for (const design of ['small', 'largest', 'remark', 'foreign', 'sequence']) {
      const page = await openPage(browser, pageAddress, { width: 390, height: 844 });
      await openDesigns(page, [designs[design]]);
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(width <= 390, `${design}: ${width} px wide`);
      await page.close();
    }
  });

  for (const scheme of ['light', 'dark']) {
    test(`the ${scheme} scheme: text readable on its ground`, async () => {
      const page = await openPage(browser, pageAddress);
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await openDesigns(page, [designs.damaged]);
      const pairs = await page.evaluate(() => {
        const rgb = (text) => text.match(/[\d.]+/g).slice(0, 3).map(Number);
        const ground = (element) => {
          for (let e = element; e; e = e.parentElement) {
            const color = getComputedStyle(e).backgroundColor;
            if (!/rgba\(.*, 0\)$/.test(color) && color !== 'transparent') return rgb(color);
          }
          return [255, 255, 255];
        };
        return ['body', '.private', '#message', '#save-listing', '#play', '#listing-rows div', '#player-status']
          .map((selector) => {
            const element = document.querySelector(selector);
            return [selector, rgb(getComputedStyle(element).color), ground(element)];
          });
      });
      const luminance = ([r, g, b]) => [r, g, b].map((v) => {
        const c = v / 255;
        return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      }).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
      const dark = luminance(pairs[0][2]) < 0.2;
      assert.equal(dark, scheme === 'dark');
      for (const [selector, text, back] of pairs) {
        const [a, b] = [luminance(text) + 0.05, luminance(back) + 0.05];
        const ratio = Math.max(a, b) / Math.min(a, b);
        assert.ok(ratio >= 4.5, `${selector}: contrast ${ratio.toFixed(2)}`);
      }
      await page.close();
    });
  }
});

test('from a static web server as from the disk', async () => {
  const server = createServer((request, response) => {
    if (request.url === '/stichel.html') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(readFileSync(pagePath));
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  try {
    const address = `http://127.0.0.1:${server.address().port}/stichel.html`;
    const page = await openPage(browser, address);
    await openDesigns(page, [designs.small]);
    assert.ok((await download(page, '#save-picture')).bytes.equals(runTool('stichel-svg', designs.small).out));
    await assertSelfContained(page, address);
    await page.close();
  } finally {
    server.close();
  }
});
