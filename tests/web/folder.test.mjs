// A folder opened in the web page, in a real browser: its designs as a
// grid of cards, read and painted in the page's workers, searched and
// sorted by the gallery's rules, each opened in the viewer and back; and
// a folder of 2,000 designs shown in the times that bench/README.md gives.
//
//   STICHEL_WEB_PAGE, STICHEL_TOOLS, STICHEL_BROWSER  as for page.test.mjs
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { openPage, startBrowser } from './browser.mjs';

const root = resolve(dirname(new URL(import.meta.url).pathname), '../..');
const pagePath = resolve(process.env.STICHEL_WEB_PAGE || join(root, 'build-web/stichel.html'));
const tools = resolve(process.env.STICHEL_TOOLS || join(root, 'build'));
const pageAddress = pathToFileURL(pagePath).href;

const line = (object) => JSON.stringify(object);

// A design of `stops` stops of one color each, each a satin column of
// `stitches` stitches a quarter of a unit apart across `height` units, the
// stops side by side, two units apart: as many colors as `colors`, which
// stop k takes in turn.
function satin({ colors, stops, stitches, height, bmp, remark }) {
  const lines = [line({ type: 'header', version: 1, mode: 1 })];
  colors.forEach((rgb, index) => lines.push(line({ type: 'color', index, rgb })));
  for (let stop = 0; stop < stops; ++stop) {
    lines.push(line({ type: 'color_change', color: stop % colors.length }));
    const left = 10 + stop * (stitches / 4 + 2);
    for (let i = 0; i < stitches; ++i) {
      lines.push(line({ type: 'stitch', x: left + i / 4, y: 10 + (i % 2) * height, kind: 0 }));
    }
  }
  if (bmp) lines.push(line({ type: 'bmp_name', name: bmp }));
  if (remark) lines.push(line({ type: 'remark', text: remark }));
  lines.push(line({ type: 'end' }));
  return lines.join('\n') + '\n';
}

function pack(path, lines) {
  mkdirSync(dirname(path), { recursive: true });
  execFileSync(join(tools, 'stichel-pack'), ['-o', path, '-'], { input: lines });
  return path;
}

// The page fetched nothing but itself, broke none of its policy (its
// workers included) and met no error in its script.
async function assertSelfContained(page) {
  assert.deepEqual(page.requests.filter((url) => url !== pageAddress), [], 'requests made');
  assert.deepEqual(await page.evaluate(() => window.policyBreaches), [], 'policy breaches');
  assert.deepEqual(page.errors, [], 'script errors');
}

// Chooses `folder` through "Open folder…" and waits until all of its
// `count` designs are read.
async function openFolder(page, folder, count) {
  await (await page.$('#folder-files')).uploadFile(folder);
  await page.waitForFunction((count) => document.getElementById('folder').dataset.read ===
    String(count), { timeout: 60000 }, count);
}

// The cards that exist, in the order they are listed: path, the lines
// under it, and whether a thumbnail is shown.
const cards = (page) => page.$$eval('#folder-grid .folder-item', (items) => items
  .sort((a, b) => Number(a.getAttribute('aria-posinset')) - Number(b.getAttribute('aria-posinset')))
  .map((item) => ({
    path: item.querySelector('.folder-path').textContent,
    lines: Array.from(item.querySelectorAll('.bmp, .counts, .failure'), (span) => span.textContent),
    picture: item.querySelector('.folder-picture')?.textContent ?? 'thumbnail',
  })));

let browser, work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'stichel-web-folder-'));
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe('a folder opened in the page', () => {
  let folder;
  const red = '#e60000', green = '#00a000', blue = '#0000e6';
  before(() => {
    folder = join(work, 'Designs');
    // 32 stitches, 1 color, 1 color change, 7.75 x 3 units; a BMP name
    // that the search data escapes.
    pack(join(folder, 'No\u00ebl star.pcd'),
      satin({ colors: [red], stops: 1, stitches: 32, height: 3, bmp: 'STAR"1".BMP' }));
    // 72 stitches, 2 colors, 2 color changes, 19.75 x 2.
    pack(join(folder, 'roses/Rose Border 5x7.pcd'),
      satin({ colors: [red, green], stops: 2, stitches: 36, height: 2, remark: 'for a pillow' }));
    // 200 stitches, 3 colors, 4 color changes, 55.75 x 4; "Noël" decomposed.
    pack(join(folder, 'roses/rose 2.pcd'),
      satin({ colors: [blue, green, red], stops: 4, stitches: 50, height: 4, remark: 'Noe\u0308l' }));
    // The same name in two folders, told apart by their paths: 40
    // stitches, 9.75 x 3, and 50, 12.25 x 3.
    pack(join(folder, 'a/Cactus 4x6 small.pcd'),
      satin({ colors: [green], stops: 1, stitches: 40, height: 3 }));
    pack(join(folder, 'b/Cactus 4x6 small.pcd'),
      satin({ colors: [green], stops: 1, stitches: 50, height: 3 }));
    writeFileSync(join(folder, 'b/notes.txt'), 'Not a design.\n');
    writeFileSync(join(folder, 'broken.PCD'), 'Not a design either.\n');
  });

  test('every design is a card with its path in the folder, its thumbnail and the gallery\'s lines', async () => {
    const page = await openPage(browser, pageAddress);
    await openFolder(page, folder, 6);
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#folder-grid img'))
      .filter((img) => img.complete && img.naturalWidth > 0).length === 5, { timeout: 20000 });
    assert.equal(await page.$eval('#folder-count', (h) => h.textContent), '6 designs');
    assert.equal(await page.$eval('#folder-status', (p) => p.textContent),
      '1 file could not be read. 1 file that is not a design file (*.pcd) is left out.');
    // The lines are the gallery's, from the same records.
    const counts = (stitches, changes) => `${stitches} stitches, ${changes} color change` +
      (changes === 1 ? '' : 's') + ', 0 strange records';
    assert.deepEqual(await cards(page), [
      { path: 'No\u00ebl star.pcd', lines: ['STAR"1".BMP', counts(32, 1)], picture: 'thumbnail' },
      { path: 'a/Cactus 4x6 small.pcd', lines: [counts(40, 1)], picture: 'thumbnail' },
      { path: 'b/Cactus 4x6 small.pcd', lines: [counts(50, 1)], picture: 'thumbnail' },
      { path: 'broken.PCD', lines: ['does not appear to be a design file.'], picture: 'no picture' },
      { path: 'roses/Rose Border 5x7.pcd', lines: [counts(72, 2)], picture: 'thumbnail' },
      { path: 'roses/rose 2.pcd', lines: [counts(200, 4)], picture: 'thumbnail' },
    ].sort((a, b) => (a.path < b.path ? -1 : 1)));

    // Each thumbnail is the design painted at twice the card's size, in
    // its own threads' colors on the fabric.
    const thumbnails = await page.$$eval('#folder-grid .folder-item', (items) => items.map((item) => {
      const img = item.querySelector('img');
      if (!img) return null;
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(img, 0, 0);
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      const seen = { red: 0, green: 0, blue: 0 };
      for (let i = 0; i < pixels.length; i += 4) {
        const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
        if (r > 150 && g < 90 && b < 90) seen.red += 1;
        if (g > 100 && r < 80 && b < 80) seen.green += 1;
        if (b > 150 && r < 80 && g < 80) seen.blue += 1;
      }
      return { path: item.querySelector('.folder-path').textContent,
               side: Math.max(img.naturalWidth, img.naturalHeight), ...seen };
    }));
    for (const thumbnail of thumbnails.filter(Boolean)) {
      assert.equal(thumbnail.side, 400, thumbnail.path);
      const has = (color) => thumbnail[color] > 200;
      const wanted = {
        'No\u00ebl star.pcd': ['red'], 'a/Cactus 4x6 small.pcd': ['green'],
        'b/Cactus 4x6 small.pcd': ['green'], 'roses/Rose Border 5x7.pcd': ['red', 'green'],
        'roses/rose 2.pcd': ['red', 'green', 'blue'],
      }[thumbnail.path];
      assert.deepEqual(['red', 'green', 'blue'].filter(has), wanted,
        `${thumbnail.path}: ${JSON.stringify(thumbnail)}`);
    }
    await assertSelfContained(page);
    await page.close();
  });

  test('searched and sorted as the gallery is, and a card opens its design and leads back', async () => {
    // A window of two rows of cards, all of which exist, that the grid
    // of those rows is taller than.
    const page = await openPage(browser, pageAddress, { width: 1300, height: 500 });
    await openFolder(page, folder, 6);
    const listed = async (query, sort) => {
      await page.$eval('#folder-search', (field, query) => {
        field.value = query;
        field.dispatchEvent(new Event('input'));
      }, query);
      await page.select('#folder-sort', sort);
      return {
        said: await page.$eval('#folder-count', (h) => h.textContent),
        paths: (await cards(page)).map((card) => card.path),
      };
    };
    const cases = [
      ['noel', '', '2 designs match \u201cnoel\u201d', ['No\u00ebl star.pcd', 'roses/rose 2.pcd']],
      ['NO\u00cbL', '', '2 designs match \u201cNO\u00cbL\u201d', ['No\u00ebl star.pcd', 'roses/rose 2.pcd']],
      ['5x7 rose', '', '1 design matches \u201c5x7 rose\u201d', ['roses/Rose Border 5x7.pcd']],
      ['pillow ROSES', '', '1 design matches \u201cpillow ROSES\u201d', ['roses/Rose Border 5x7.pcd']],
      ['cactus star', '', 'No design matches \u201ccactus star\u201d', []],
      ['rose', 'name', '2 designs match \u201crose\u201d, by name, A to Z',
        ['roses/rose 2.pcd', 'roses/Rose Border 5x7.pcd']],
      ['', '-stitches', '6 designs by stitches, most first', ['roses/rose 2.pcd',
        'roses/Rose Border 5x7.pcd', 'b/Cactus 4x6 small.pcd', 'a/Cactus 4x6 small.pcd',
        'No\u00ebl star.pcd', 'broken.PCD']],
      ['', 'folder', '6 designs by folder, A to Z', ['broken.PCD', 'No\u00ebl star.pcd',
        'a/Cactus 4x6 small.pcd', 'b/Cactus 4x6 small.pcd', 'roses/rose 2.pcd',
        'roses/Rose Border 5x7.pcd']],
      ['', 'size', '6 designs by size, smallest first', ['No\u00ebl star.pcd',
        'a/Cactus 4x6 small.pcd', 'b/Cactus 4x6 small.pcd', 'roses/Rose Border 5x7.pcd',
        'roses/rose 2.pcd', 'broken.PCD']],
      ['', '-colors', '6 designs by colors, most first', ['roses/rose 2.pcd',
        'roses/Rose Border 5x7.pcd', 'No\u00ebl star.pcd', 'a/Cactus 4x6 small.pcd',
        'b/Cactus 4x6 small.pcd', 'broken.PCD']],
      ['', '-color-changes', '6 designs by color changes, most first', ['roses/rose 2.pcd',
        'roses/Rose Border 5x7.pcd', 'No\u00ebl star.pcd', 'a/Cactus 4x6 small.pcd',
        'b/Cactus 4x6 small.pcd', 'broken.PCD']],
    ];
    for (const [query, sort, said, paths] of cases) {
      assert.deepEqual(await listed(query, sort), { said, paths }, `${query} ${sort}`);
    }

    // A card opens its design in the viewer, named by its path; Back
    // shows the grid as it was left.
    await listed('cactus', '-stitches');
    // Clicked where it is, without the scroll that a click of the
    // harness makes first.
    await page.$eval('#folder-grid .folder-item[aria-posinset="2"] button', (card) => card.click());
    await page.waitForFunction(() => document.getElementById('design-name').textContent ===
      'a/Cactus 4x6 small.pcd' && !document.getElementById('design').hidden);
    assert.equal(await page.$eval('#folder', (s) => s.hidden), true);
    const stitches = await page.$$eval('#facts tr', (rows) => rows
      .find((row) => row.cells[0]?.textContent === 'Stitches')?.cells[1].textContent);
    assert.equal(stitches, '40');
    const where = () => page.evaluate(() => [document.getElementById('folder').hidden,
      document.getElementById('design').hidden, window.scrollY]);
    await page.click('#folder-back-button');
    assert.deepEqual(await where(), [false, true, 0]);
    // The browser's Back leads back too, to where the grid was scrolled.
    await page.evaluate(() => window.scrollTo(0, 20));
    assert.equal(await page.evaluate(() => window.scrollY), 20);
    await page.$eval('#folder-grid .folder-item[aria-posinset="1"] button', (card) => card.click());
    await page.waitForFunction(() => document.getElementById('design-name').textContent ===
      'b/Cactus 4x6 small.pcd' && !document.getElementById('design').hidden);
    await page.goBack();
    await page.waitForFunction(() => !document.getElementById('folder').hidden);
    assert.deepEqual(await where(), [false, true, 20]);
    assert.deepEqual((await listed('cactus', '-stitches')).paths,
      ['b/Cactus 4x6 small.pcd', 'a/Cactus 4x6 small.pcd']);
    // A file opened beside the grid leads back to it as well, and does not
    // leave the page.
    await (await page.$('#files')).uploadFile(join(folder, 'roses/rose 2.pcd'));
    await page.waitForFunction(() => document.getElementById('design-name').textContent ===
      'rose 2.pcd' && !document.getElementById('design').hidden);
    await page.goBack();
    await page.waitForFunction(() => !document.getElementById('folder').hidden);
    assert.deepEqual(await where(), [false, true, 20]);
    await assertSelfContained(page);
    await page.close();
  });
  // A drop is handled from the entries that the browser gives for it,
  // which a drop made by the test harness cannot carry for real files:
  // entries of the browser's shape stand for them, a folder read in
  // batches, as the browser reads a large one.
  test('a folder dropped on the page is shown as when it is chosen, with what is dropped beside it', async () => {
    const page = await openPage(browser, pageAddress);
    const files = {
      'Designs/No\u00ebl star.pcd': readFileSync(join(folder, 'No\u00ebl star.pcd')).toString('base64'),
      'Designs/roses/rose 2.pcd': readFileSync(join(folder, 'roses/rose 2.pcd')).toString('base64'),
      'loose.pcd': readFileSync(join(folder, 'a/Cactus 4x6 small.pcd')).toString('base64'),
    };
    const drop = (dropped) => page.evaluate((files, dropped) => {
      const file = (path) => new File([Uint8Array.from(atob(files[path]), (c) => c.charCodeAt(0))],
        path.split('/').pop());
      const entry = (path) => {
        const inner = Object.keys(files).filter((name) => name.startsWith(path + '/'));
        if (inner.length === 0) {
          return { isFile: true, isDirectory: false, fullPath: '/' + path,
                   file: (done) => setTimeout(() => done(file(path))) };
        }
        const children = [...new Set(inner.map((name) =>
          path + '/' + name.slice(path.length + 1).split('/')[0]))];
        return { isFile: false, isDirectory: true, fullPath: '/' + path, createReader() {
          let left = children.slice();
          return { readEntries: (done) => setTimeout(() => done(left.splice(0, 1).map(entry))) };
        } };
      };
      const event = new DragEvent('drop', { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: {
        items: dropped.map((path) => ({ kind: 'file', webkitGetAsEntry: () => entry(path) })),
        files: [],
      } });
      document.body.dispatchEvent(event);
    }, files, dropped);
    const paths = async (count) => {
      await page.waitForFunction((count) => document.getElementById('folder').dataset.read ===
        String(count), { timeout: 20000 }, count);
      return (await cards(page)).map((card) => card.path);
    };
    await drop(['Designs']);
    assert.deepEqual(await paths(2), ['No\u00ebl star.pcd', 'roses/rose 2.pcd']);
    await drop(['Designs', 'loose.pcd']);
    assert.deepEqual(await paths(3),
      ['Designs/No\u00ebl star.pcd', 'Designs/roses/rose 2.pcd', 'loose.pcd']);
    await assertSelfContained(page);
    await page.close();
  });

  test('the gallery of the same folder finds and sorts the same designs from its own fields', async () => {
    const gallery = join(work, 'gallery');
    assert.equal(spawnSync(join(tools, 'stichel-gallery'), ['-o', gallery, folder]).status, 1);
    const index = await browser.newPage();
    await index.goto(pathToFileURL(join(gallery, 'index.html')).href);
    await index.waitForSelector('#sort');
    const page = await openPage(browser, pageAddress);
    await openFolder(page, folder, 6);
    for (const [query, sort] of [['rose', '-stitches'], ['', 'size'], ['NOEL', '-name'],
                                 ['cactus', 'folder'], ['', '-color-changes']]) {
      const listed = {};
      for (const [tab, field, choice, shown] of [
        [index, '#search', '#sort', '#match-cards article h2 a'],
        [page, '#folder-search', '#folder-sort', '#folder-grid .folder-path']]) {
        await tab.$eval(field, (input) => { input.value = ''; });
        if (query) await tab.type(field, query);
        await tab.select(choice, sort);
        // The gallery lists its matches once its records have loaded,
        // which the first search or sort asks for.
        if (tab === index) {
          await index.waitForFunction(() => typeof galleryRecords === 'string' &&
            !document.getElementById('matches').textContent.startsWith('Loading'));
        }
        listed[tab === index ? 'gallery' : 'page'] = await tab.$$eval(shown, (names) => names
          .map((name) => [Number(name.closest('[aria-posinset]')?.getAttribute('aria-posinset') ?? 0),
                          name.textContent])
          .sort((a, b) => a[0] - b[0]).map((pair) => pair[1]));
      }
      assert.deepEqual(listed.gallery, listed.page.map((path) => join(folder, path)), `${query} ${sort}`);
      assert.ok(listed.page.length > 0);
      // The gallery's address holds the search and the sort, and its
      // cards carry them on to their sheets.
      const wanted = (query ? 'q=' + query + '&' : '') + 'sort=' + sort;
      assert.equal(new URL(index.url()).hash, '#' + wanted);
      assert.ok((await index.$eval('#match-cards article h2 a', (a) => a.getAttribute('href')))
        .endsWith('.html#' + wanted));
    }
    await index.close();
    await page.close();
  });
});

test('2,000 designs: the first screen within 1 s, all searchable within 5 s, only the cards in sight', async (t) => {
  // Twenty designs of 800 to 14,200 stitches, each copied a hundred
  // times into ten folders.
  const folder = join(work, 'many');
  const originals = [];
  for (let i = 0; i < 20; ++i) {
    originals.push(pack(join(work, 'originals', `${i}.pcd`), satin({
      colors: ['#c8102e', '#1e5a2d', '#ffee8c', '#0033a0', '#6b3fa0'].slice(0, 1 + (i % 5)),
      stops: 2 + (i % 9), stitches: 400 + 60 * i, height: 20 })));
  }
  for (let n = 0; n < 2000; ++n) {
    const path = join(folder, `folder ${n % 10}`, `design ${String(n).padStart(4, '0')}.pcd`);
    mkdirSync(dirname(path), { recursive: true });
    copyFileSync(originals[n % 20], path);
  }
  const page = await openPage(browser, pageAddress, { width: 1280, height: 800 });
  await page.evaluate(() => {
    document.addEventListener('change', () => { window.chosenAt = performance.now(); }, true);
  });
  await (await page.$('#folder-files')).uploadFile(folder);
  const firstScreen = await page.waitForFunction(() => {
    const inSight = Array.from(document.querySelectorAll('#folder-grid .folder-item'))
      .filter((item) => item.getBoundingClientRect().top < window.innerHeight);
    return inSight.length > 0 && inSight.every((item) => {
      const img = item.querySelector('img');
      return img && img.complete && img.naturalWidth > 0;
    }) && performance.now() - window.chosenAt;
  }, { timeout: 30000, polling: 'raf' }).then((handle) => handle.jsonValue());
  const allRead = await page.waitForFunction(() => document.getElementById('folder').dataset.read ===
    '2000' && performance.now() - window.chosenAt, { timeout: 60000, polling: 20 })
    .then((handle) => handle.jsonValue());
  const heap = (await page.metrics()).JSHeapUsedSize;
  t.diagnostic(`2,000 designs: first screen ${firstScreen.toFixed(0)} ms, all read ` +
    `${allRead.toFixed(0)} ms, heap ${(heap / 1048576).toFixed(1)} MiB`);
  assert.ok(firstScreen < 1000, `first screen in ${firstScreen} ms`);
  assert.ok(allRead < 5000, `all read in ${allRead} ms`);
  assert.ok(heap < 300 * 1048576, `heap ${heap} bytes`);

  // Searchable by the whole path; only the cards in sight exist, at the
  // end of the list as at its start.
  await page.type('#folder-search', '1234 FOLDER');
  assert.equal(await page.$eval('#folder-count', (h) => h.textContent),
    '1 design matches \u201c1234 FOLDER\u201d');
  assert.deepEqual((await cards(page)).map((card) => card.path), ['folder 4/design 1234.pcd']);
  await page.$eval('#folder-search', (field) => {
    field.value = '';
    field.dispatchEvent(new Event('input'));
  });
  const inSight = async () => page.evaluate(() => {
    const items = Array.from(document.querySelectorAll('#folder-grid .folder-item'));
    return { count: items.length,
             last: items.map((item) => item.querySelector('.folder-path').textContent).sort().pop() };
  });
  const atStart = await inSight();
  assert.ok(atStart.count > 0 && atStart.count <= 30, `${atStart.count} cards`);
  await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  await page.waitForFunction(() => Array.from(document.querySelectorAll('.folder-path'))
    .some((path) => path.textContent === 'folder 9/design 1999.pcd'), { polling: 'raf' });
  assert.ok((await inSight()).count <= 30);
  await assertSelfContained(page);
  await page.close();
});
