// The README's picture of the web page, docs/web.png made again: the
// garden opened in build-web/stichel.html, its player two thirds sewn.
//
//   make web && node docs/make-web-screenshot.mjs   (from the sources' root)
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { openDesigns, openPage, startBrowser } from '../tests/web/browser.mjs';

const browser = await startBrowser();
try {
  const page = await openPage(browser, pathToFileURL(resolve('build-web/stichel.html')).href,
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
