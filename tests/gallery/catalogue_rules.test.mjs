// The search's folding of text, as the gallery's pages and the web page
// share it (src/gallery/catalogue_rules.js): what a person types finds the
// names as they are written, in any script, and nothing more.
//
//   node --test tests/gallery/catalogue_rules.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { runInNewContext } from 'node:vm';

const rules = runInNewContext(`${readFileSync(
  new URL('../../src/gallery/catalogue_rules.js', import.meta.url), 'utf8')}; catalogueRules`);
const finds = (query, path) => rules.matchesWords(
  rules.searchText({ path, bmp: '', remark: '' }), rules.words(query));

test('a search finds a name however its letters are written, and only those', () => {
  const cases = [
    // query, name, found
    ['noel', 'No\u00ebl star', true],
    ['NO\u00cbL', 'Noe\u0308l star', true],
    ['caf\u00e9', 'cafe\u0301', true],
    ['cafe\u0301', 'Caf\u00e9', true],
    ['5x7 rose', 'roses/Rose Border 5x7', true],
    ['strasse', 'Stra\u00dfe', true],
    ['STRASSE', 'STRA\u1e9eE', true],
    ['stra\u00dfe', 'Strasse', true],
    ['fish', '\ufb01sh', true],
    ['\uff15x\uff17', 'Rose 5x7', true],
    ['\u03bf\u03b4\u03bf\u03c3', '\u039f\u0394\u039f\u03a3', true],
    ['\u03c1\u03bf\u03b4\u03bf', '\u03a1\u03cc\u03b4\u03bf', true],
    ['\u0451\u043b\u043a\u0430', '\u0415\u043b\u043a\u0430', true],
    ['\u05e9\u05dc\u05d5\u05dd', '\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd', true],
    ['\u82b1', '\u82b1\u306e\u523a\u7e4d', true],
    ['istanbul', '\u0130stanbul', true],
    ['\u304b\u304d', '\u304c\u304d', false],
    ['\u0915\u0924', '\u0915\u093f\u0924', false],
    ['rose star', 'Rose Border', false],
  ];
  for (const [query, name, found] of cases) {
    assert.equal(finds(query, name), found, `${query} in ${name}`);
  }
});
