// Debian's Chromium driven by puppeteer-core, started as the project
// starts a browser, and the page opened in it with every request the page
// makes recorded and refused, and every breach of its
// Content-Security-Policy recorded.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

// The browser: STICHEL_BROWSER, else Debian's headless shell or Chromium.
export function browserPath() {
  if (process.env.STICHEL_BROWSER) return process.env.STICHEL_BROWSER;
  for (const name of ['chromium-headless-shell', 'chromium']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no browser: install chromium-headless-shell (Debian) or set STICHEL_BROWSER');
}

// The options of every run of the browser, with its profile in the folder
// `profile`. Its sandbox is off: the tests and the README's pictures open
// only local files that the project wrote, and the sandbox cannot start as
// root, nor for any user where no user namespace can be made (a container,
// a chroot), where the browser would stop at "No usable sandbox!".
export function browserArguments(profile) {
  return [
    '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
}

export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'stichel-web-profile-'));
  const args = browserArguments(profile);
  // The headless shell has only its own headless mode; Chromium itself
  // runs the new one.
  const executablePath = browserPath();
  const headless = /headless-shell/.test(executablePath) ? 'shell' : true;
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath, headless, args, userDataDir: profile });
  } catch (error) {
    // A browser that does not start leaves no profile behind.
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Opens the page at `address` in a new tab: every request but the one for
// the page itself (or, with `allowed`, those whose address it takes) is
// refused, and all are recorded in `page.requests`; breaches of the page's
// policy and script errors are recorded too. The page is open once
// `ready` is in it.
export async function openPage(browser, address, { width = 1100, height = 900,
  allowed = (url) => url === address, ready = 'body[data-ready]' } = {}) {
  const page = await browser.newPage();
  page.requests = [];
  page.errors = [];
  await page.setViewport({ width, height });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    page.requests.push(request.url());
    if (allowed(request.url())) request.continue();
    else request.abort();
  });
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.evaluateOnNewDocument(() => {
    window.policyBreaches = [];
    document.addEventListener('securitypolicyviolation', (event) => {
      window.policyBreaches.push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  await page.goto(address);
  await page.waitForSelector(ready, { timeout: 15000 });
  return page;
}

// Opens design files through the page's file input and waits until the
// first of them is shown.
export async function openDesigns(page, paths) {
  const input = await page.$('#files');
  await input.uploadFile(...paths);
  const name = paths[0].split('/').pop();
  await page.waitForFunction(
    (wanted) => document.getElementById('design-name').textContent === wanted &&
      document.getElementById('page-status').textContent.startsWith('Opened'),
    { timeout: 15000 }, name);
}

// Saves what the link `selector` downloads and returns its suggested name
// and its bytes.
export async function download(page, selector) {
  const folder = mkdtempSync(join(tmpdir(), 'stichel-web-download-'));
  const session = await page.browser().target().createCDPSession();
  try {
    await session.send('Browser.setDownloadBehavior',
      { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true });
    const begun = new Promise((resolve) => session.once('Browser.downloadWillBegin', resolve));
    const done = new Promise((resolve, reject) => {
      session.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve(event);
        if (event.state === 'canceled') reject(new Error(`download of ${selector} canceled`));
      });
    });
    await page.click(selector);
    const { guid, suggestedFilename } = await begun;
    await done;
    const path = join(folder, guid);
    if (!existsSync(path)) throw new Error(`download of ${selector} left no file`);
    return { name: suggestedFilename, bytes: readFileSync(path) };
  } finally {
    await session.detach();
    rmSync(folder, { recursive: true, force: true });
  }
}

// Counts the pixels of a screenshot that are neither fabric nor the
// picture's surround, decoded by the browser in a page of its own.
export async function inkOf(browser, png) {
  const page = await browser.newPage();
  const count = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, image.width, image.height);
    const plain = [[0xfb, 0xfa, 0xf5], [0xf3, 0xf1, 0xea]];
    let inked = 0;
    for (let i = 0; i < data.length; i += 4) {
      const far = plain.every((c) => Math.max(Math.abs(data[i] - c[0]), Math.abs(data[i + 1] - c[1]),
        Math.abs(data[i + 2] - c[2])) > 24);
      if (far) ++inked;
    }
    return inked;
  }, Buffer.from(png).toString('base64'));
  await page.close();
  return count;
}

// Moves the stitch player's slider to `sewn` stitches, as a person does.
export async function movePlayerTo(page, sewn) {
  await page.evaluate((value) => {
    const slider = document.getElementById('position');
    slider.value = String(value);
    slider.dispatchEvent(new Event('input'));
  }, sewn);
}
