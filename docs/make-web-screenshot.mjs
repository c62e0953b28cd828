// The README's picture of the web page made again: the garden opened in
// build-web/stichel.html, its player two thirds sewn, saved as PNG (by
// default over docs/web.png). It drives the browser as the web tests do,
// through their puppeteer-core, which make web-check and make
// web-screenshot install; make web-screenshot makes build-web/web.png:
//
//   make web-screenshot
//   node docs/make-web-screenshot.mjs [PNG]   (from the sources' root, once the
//                                             page and the packages are there)
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

function fail(message) {
  console.error(`make-web-screenshot: ${message}`);
  process.exit(1);
}

const pagePath = resolve('build-web/stichel.html');
if (!existsSync(pagePath)) fail(`${pagePath} is missing: run make web-screenshot (or make web)`);
const { openDesigns, openPage, startBrowser } = await import('../tests/web/browser.mjs')
  .catch((error) => {
    if (error.code !== 'ERR_MODULE_NOT_FOUND') throw error;
    return fail('the web tests\' packages are not installed: run make web-screenshot ' +
      `(or make web-check): ${error.message}`);
  });

const browser = await startBrowser();
try {
  const page = await openPage(browser, pathToFileURL(pagePath).href,
    { width: 1000, height: 1000 });
  await openDesigns(page, [resolve('examples/garden.pcd'), resolve('examples/rose.pcd')]);
  await page.evaluate(() => {
    const slider = document.getElementById('position');
    slider.value = String(Math.round(Number(slider.max) * 0.66));
    slider.dispatchEvent(new Event('input'));
  });
  await page.screenshot({ path: resolve(process.argv[2] || 'docs/web.png') });
} finally {
  await browser.close();
}
