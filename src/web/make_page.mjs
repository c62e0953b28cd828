// Makes the page: puts the style, the module and the page's script into
// the markup, and the digests of both scripts into its
// Content-Security-Policy, so that the browser runs those two scripts and
// nothing else, and fetches nothing. The worker's script is the scripts
// named after the output, and the page's those after "--", each one after
// another; the worker's is put in the page as text, which the browser does
// not run, for the page to start its workers with.
//
//   node make_page.mjs page.html page.css module.js stichel.html WORKER-SCRIPT... -- SCRIPT...
import { createHash } from 'node:crypto';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

const [markupPath, stylePath, modulePath, outputPath, ...scriptLists] = process.argv.slice(2);
const split = scriptLists.indexOf('--');
const workerPaths = scriptLists.slice(0, Math.max(split, 0));
const scriptPaths = split < 0 ? [] : scriptLists.slice(split + 1);
if (workerPaths.length === 0 || scriptPaths.length === 0) {
  console.error(
    'usage: make_page.mjs page.html page.css module.js stichel.html WORKER-SCRIPT... -- SCRIPT...');
  process.exit(1);
}
const read = (path) => readFileSync(path, 'utf8');
const digest = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// A script's text must not end its own element early.
const scriptText = (...paths) => {
  const text = paths.map((path) => `\n${read(path)}\n`).join('');
  if (/<\/script/i.test(text)) {
    console.error(`make_page.mjs: ${paths.join(', ')} hold "</script", which would end its element`);
    process.exit(1);
  }
  return text;
};
const moduleScript = scriptText(modulePath);
const pageScript = scriptText(...scriptPaths);
const workerScript = scriptText(...workerPaths);

const policy = [
  "default-src 'none'",
  `script-src ${digest(moduleScript)} ${digest(pageScript)} 'wasm-unsafe-eval'`,
  // The folder's painters: workers made from the page's own module and
  // worker script, as blobs, which fetch nothing (a worker made from a blob
  // is under this same policy); their thumbnails are shown from blobs.
  "worker-src blob:",
  "img-src blob:",
  // Style attributes: the swatches' colors.
  "style-src 'unsafe-inline'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const parts = {
  '@POLICY@': policy,
  '@STYLE@': read(stylePath),
  '@MODULE@': moduleScript,
  '@SCRIPT@': pageScript,
  '@WORKER@': workerScript,
};
let page = read(markupPath);
for (const [mark, text] of Object.entries(parts)) {
  if (page.split(mark).length !== 2) {
    console.error(`make_page.mjs: ${markupPath} must hold ${mark} once`);
    process.exit(1);
  }
  page = page.replace(mark, () => text);
}
// Whole or not at all.
writeFileSync(`${outputPath}.tmp`, page);
renameSync(`${outputPath}.tmp`, outputPath);
