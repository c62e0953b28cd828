// Times how long the headless browser takes to load a page of a gallery.
//
//   NODE_PATH=DIR/node_modules node bench/gallery-load.js BROWSER PAGE RUNS
//
// Each run opens PAGE in a new browser context (an empty cache) in a window
// of 1280 by 800 with its images on, and reads the page's own navigation
// timing: when the document became interactive, when its DOMContentLoaded
// handlers had run, and when its load event ended; then, after the load,
// how long until every picture in the first screen had been drawn, and
// how long a first search then takes to list its matches; then the first
// card's sheet, opened in the same context: its load, and when
// its stitch player has drawn the design (or said why it cannot). Prints
// the median of each in milliseconds over RUNS runs (after one warm-up),
// with the page's size, its number of elements and of pictures.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const puppeteer = require('puppeteer-core');

async function main() {
  const [browserPath, page, runsText] = process.argv.slice(2);
  const runs = Number(runsText);
  if (!browserPath || !page || !(runs > 0)) {
    console.error('usage: node bench/gallery-load.js BROWSER PAGE RUNS');
    process.exit(1);
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'stichel-browser-'));
  // The browser's options are the tests' own.
  const { browserArguments } =
    await import(pathToFileURL(path.join(__dirname, '../tests/web/browser.mjs')).href);
  const args = ['--headless', ...browserArguments(profile)];
  const browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: path.basename(browserPath).includes('headless-shell') ? 'shell' : true,
    args,
    ignoreDefaultArgs: ['--enable-automation'],
  });
  const url = 'file://' + path.resolve(page);
  const timings = [];
  try {
    for (let run = 0; run <= runs; ++run) {
      const context = await browser.createBrowserContext();
      const tab = await context.newPage();
      await tab.setViewport({width: 1280, height: 800});
      await tab.goto(url, {waitUntil: 'load', timeout: 120000});
      // The pictures in the first screen, lazy or not, once drawn.
      const shown = await tab.evaluate(async () => {
        const inView = [...document.images].filter((image) => {
          const box = image.getBoundingClientRect();
          return box.bottom > 0 && box.top < innerHeight && box.width > 0;
        });
        await Promise.all(inView.map((image) => image.decode().catch(() => {})));
        return performance.now();
      });
      const measured = await tab.evaluate(() => {
        const [entry] = performance.getEntriesByType('navigation');
        return {interactive: entry.domInteractive,
                contentLoaded: entry.domContentLoadedEventEnd,
                loaded: entry.loadEventEnd,
                elements: document.getElementsByTagName('*').length,
                pictures: document.images.length};
      });
      measured.pictures_shown = shown;
      // A first search, typed once the page is shown: the name of the
      // first card, until its matches are listed, which loads the search's
      // records first.
      measured.searched = await tab.evaluate(async () => {
        const field = document.getElementById('search');
        const said = document.getElementById('matches');
        const start = performance.now();
        field.value = document.querySelector('main article h2 a').textContent;
        field.dispatchEvent(new Event('input'));
        while (said.textContent === '' || said.textContent.startsWith('Loading')) {
          await new Promise((resolve) => setTimeout(resolve, 1));
        }
        return performance.now() - start;
      });
      // The first card's sheet, opened from the index in the same context
      // (the index's files cached): its load, and when its stitch player
      // has drawn the design or said why not, where it has one.
      const sheetUrl = await tab.evaluate(() => document.querySelector('a[href^="designs/"]').href);
      const sheet = await context.newPage();
      await sheet.setViewport({width: 1280, height: 800});
      await sheet.goto(sheetUrl, {waitUntil: 'load', timeout: 120000});
      const sheetTimes = await sheet.evaluate(async () => {
        const loaded = performance.getEntriesByType('navigation')[0].loadEventEnd;
        if (!document.getElementById('player-canvas')) return {loaded, player: null};
        while (!document.body.dataset.player) {
          await new Promise((resolve) => requestAnimationFrame(resolve));
        }
        return {loaded, player: performance.now(), state: document.body.dataset.player};
      });
      measured.sheet_loaded = sheetTimes.loaded;
      measured.sheet_player = sheetTimes.player;
      measured.sheet_state = sheetTimes.state;
      if (run > 0) timings.push(measured);
      await context.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  const median = (key) => {
    const values = timings.map((t) => t[key]).sort((a, b) => a - b);
    return values[Math.floor(values.length / 2)];
  };
  const bytes = fs.statSync(page).size;
  console.log(`${path.basename(page)}: ${bytes} bytes, ${timings[0].elements} elements, ` +
              `${timings[0].pictures} pictures; median of ${runs} loads: interactive ` +
              `${median('interactive').toFixed(0)} ms, DOMContentLoaded ` +
              `${median('contentLoaded').toFixed(0)} ms, load ${median('loaded').toFixed(0)} ms, ` +
              `first screen's pictures drawn ${median('pictures_shown').toFixed(0)} ms, ` +
              `a first search listed ${median('searched').toFixed(0)} ms after it was typed; ` +
              `its first sheet: load ${median('sheet_loaded').toFixed(0)} ms` +
              (timings[0].sheet_player === null ? ', no player'
                : `, its player ${timings[0].sheet_state} ${median('sheet_player').toFixed(0)} ms`));
}

main().catch((error) => {
  console.error(`gallery-load: ${error.message}`);
  process.exit(1);
});
