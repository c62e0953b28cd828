// Times the web page on a folder of designs, opened through its "Open
// folder…" input in the headless browser, as bench/README.md reports it.
//
//   node bench/web-folder.mjs PAGE FOLDER [RUNS]
//
// Each run opens PAGE in a new tab of 1280 by 800, chooses FOLDER, and
// reads: the time from the choice until every card of the first screen
// shows its thumbnail, and until every design is read (counted and
// searchable); the time a search typed then takes to list its matches,
// and a sort chosen to sort them; the
// page's JavaScript heap after that, the card elements that exist, and
// the requests made (none may be). Prints each run and the median of
// each time over RUNS runs (3 by default).
import { pathToFileURL } from 'node:url';
import { resolve } from 'node:path';

const [pagePath, folder, runsText = '3'] = process.argv.slice(2);
if (!pagePath || !folder || !(Number(runsText) > 0)) {
  console.error('usage: node bench/web-folder.mjs PAGE FOLDER [RUNS]');
  process.exit(1);
}
const { openPage, startBrowser } = await import(
  new URL('../tests/web/browser.mjs', import.meta.url).href);

const address = pathToFileURL(resolve(pagePath)).href;
const browser = await startBrowser();
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = [];
try {
  for (let run = 0; run < Number(runsText); ++run) {
    const page = await openPage(browser, address, { width: 1280, height: 800 });
    await page.evaluate(() => {
      document.addEventListener('change', () => { window.chosenAt = performance.now(); }, true);
    });
    const input = await page.$('#folder-files');
    await input.uploadFile(resolve(folder));
    // Every card in the window shows its thumbnail, or has none to show.
    await page.waitForFunction(() => {
      const cards = Array.from(document.querySelectorAll('#folder-grid .folder-item'))
        .filter((card) => card.getBoundingClientRect().top < window.innerHeight);
      if (cards.length === 0) return false;
      if (!cards.every((card) => {
        const picture = card.querySelector('img');
        return picture ? picture.complete && picture.naturalWidth > 0
          : card.querySelector('.folder-picture').textContent !== '';
      })) return false;
      window.firstScreenAt = performance.now();
      return true;
    }, { timeout: 120000, polling: 'raf' });
    const total = await page.evaluate(() => Number(
      /^[0-9,]+/.exec(document.getElementById('folder-count').textContent)[0].replace(/,/g, '')));
    await page.waitForFunction((count) => {
      if (document.getElementById('folder').dataset.read !== String(count)) return false;
      window.allReadAt = performance.now();
      return true;
    }, { timeout: 600000, polling: 50 }, total);
    const figures = await page.evaluate(() => ({
      firstScreen: window.firstScreenAt - window.chosenAt,
      allRead: window.allReadAt - window.chosenAt,
      cards: document.querySelectorAll('#folder-grid .folder-item').length,
    }));
    // A search typed, and a sort chosen, over every design: the time the
    // page takes to list them again.
    const searched = await page.evaluate(() => {
      const field = document.getElementById('folder-search');
      const choice = document.getElementById('folder-sort');
      let start = performance.now();
      field.value = 'rose';
      field.dispatchEvent(new Event('input'));
      const search = performance.now() - start;
      const said = document.getElementById('folder-count').textContent;
      start = performance.now();
      choice.value = '-stitches';
      choice.dispatchEvent(new Event('change'));
      const sort = performance.now() - start;
      field.value = '';
      choice.value = '';
      field.dispatchEvent(new Event('input'));
      return { search, sort, said };
    });
    const metrics = await page.metrics();
    const result = {
      designs: total, ...figures, search: searched.search, sort: searched.sort,
      matched: searched.said,
      heapMiB: metrics.JSHeapUsedSize / 1048576,
      requests: page.requests.filter((url) => url !== address).length,
    };
    results.push(result);
    console.log(`run ${run + 1}: ${JSON.stringify(result)}`);
    await page.close();
  }
} finally {
  await browser.close();
}
const summary = (key, digits = 0) => median(results.map((r) => r[key])).toFixed(digits);
console.log(`${results[0].designs} designs: first screen ${summary('firstScreen')} ms, ` +
  `all read ${summary('allRead')} ms, a search ${summary('search', 1)} ms, ` +
  `a sort of its matches ${summary('sort', 1)} ms, ` +
  `heap ${summary('heapMiB', 1)} MiB, ${summary('cards')} cards, ` +
  `${Math.max(...results.map((r) => r.requests))} requests (median of ${results.length})`);
