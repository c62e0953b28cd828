// Makes the page: puts the style, the module and the page's script into
// the markup, and the digests of both scripts into its
// Content-Security-Policy, so that the browser runs those two scripts and
// nothing else, and fetches nothing.
//
//   node make_page.mjs page.html page.css page.js module.js stichel.html
import { createHash } from 'node:crypto';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

const [markupPath, stylePath, scriptPath, modulePath, outputPath] = process.argv.slice(2);
if (!outputPath) {
  console.error('usage: make_page.mjs page.html page.css page.js module.js stichel.html');
  process.exit(1);
}
const read = (path) => readFileSync(path, 'utf8');
const digest = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// A script's text must not end its own element early.
const scriptText = (path) => {
  const text = `\n${read(path)}\n`;
  if (/<\/script/i.test(text)) {
    console.error(`make_page.mjs: ${path} holds "</script", which would end its element`);
    process.exit(1);
  }
  return text;
};
const moduleScript = scriptText(modulePath);
const pageScript = scriptText(scriptPath);

const policy = [
  "default-src 'none'",
  `script-src ${digest(moduleScript)} ${digest(pageScript)} 'wasm-unsafe-eval'`,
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
