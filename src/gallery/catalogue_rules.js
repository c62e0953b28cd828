// How a catalogue of designs is searched and sorted: the rules that the
// gallery's pages and the web page share, so that a search or a sort
// finds and orders the same designs in both. Plain script, in the
// gallery's search.js and in the web page; it defines catalogueRules.
//
// A design is {number, path, bmp, remark, stitches, colors, changes,
// width, height}; `number` is its place in the catalogue, from 1, and
// the counts are null where the file could not be read so far.
var catalogueRules = (function () {
  'use strict';

  // The marks a search leaves out: the accents that decomposition parts
  // from their letters (Noël, ά, й), and the vowel points of Hebrew and
  // Arabic, mostly left unwritten. The vowel signs of the scripts of India
  // and South-East Asia and the voicing marks of kana are marks as well,
  // but they spell other words ("कित" is not "कत", "が" not "か"), and stay.
  var accents = /(?=\p{M})[\u0300-\u036f\u0483-\u0489\u0591-\u05c7\u0610-\u061a\u064b-\u065f\u0670\u06d6-\u06ed\u1ab0-\u1aff\u1dc0-\u1dff\u20d0-\u20ff\ufe20-\ufe2f]/gu;

  // Text as a search compares it: in Unicode's compatibility decomposition,
  // so that a ligature is its letters and a full-width "５x７" is "5x7"; in
  // lower case, with "ß" as "ss" and a final "ς" as "σ", as a person types
  // them; and without accents, so that "noel" finds "Noël" and "ROSE"
  // finds "rosé".
  function fold(text) {
    return text.normalize('NFKD').toLowerCase().replace(/\u00df/g, 'ss').replace(/\u03c2/g, '\u03c3')
      .replace(accents, '');
  }

  // The words of a query, folded; each must be found, in any order.
  function words(query) {
    return fold(query).split(/\s+/).filter(function (word) { return word !== ''; });
  }

  // What a design is searched by: its path (its folder and name), BMP
  // name and remark, folded; a word never spans two of them.
  function searchText(design) {
    return fold(design.path + '\n' + design.bmp + '\n' + design.remark);
  }

  function matchesWords(text, wanted) {
    for (var i = 0; i < wanted.length; ++i) {
      if (text.indexOf(wanted[i]) < 0) return false;
    }
    return true;
  }

  function nameOf(path) { return path.slice(path.lastIndexOf('/') + 1); }
  function folderOf(path) { return path.slice(0, Math.max(0, path.lastIndexOf('/'))); }

  // Names compare as people read them: "Rose 2" before "Rose 10", and
  // neither case nor accents set "rose" apart from "Rosé".
  var collator = new Intl.Collator(undefined, {numeric: true, sensitivity: 'base'});
  function byText(text) {
    return function (a, b) { return collator.compare(text(a), text(b)); };
  }
  function byNumber(number) {
    return function (a, b) { return number(a) - number(b); };
  }
  var byName = byText(function (d) { return nameOf(d.path); });
  var byFolder = byText(function (d) { return folderOf(d.path); });

  // The sorts, by the names that the address and the page's choice use;
  // `-` before a name turns the order round. A design that has no
  // number to sort by comes last either way.
  var sorts = {
    name: {label: 'Name', ascending: 'A to Z', descending: 'Z to A',
           compare: function (a, b) { return byName(a, b) || byFolder(a, b); }},
    folder: {label: 'Folder', ascending: 'A to Z', descending: 'Z to A',
             compare: function (a, b) { return byFolder(a, b) || byName(a, b); }},
    stitches: {label: 'Stitches', ascending: 'fewest first', descending: 'most first',
               value: function (d) { return d.stitches; }},
    colors: {label: 'Colors', ascending: 'fewest first', descending: 'most first',
             value: function (d) { return d.colors; }},
    'color-changes': {label: 'Color changes', ascending: 'fewest first',
                      descending: 'most first', value: function (d) { return d.changes; }},
    size: {label: 'Size', ascending: 'smallest first', descending: 'largest first',
           value: function (d) { return d.width === null ? null : d.width * d.height; }},
  };

  // The sort that `name` asks for ("stitches", "-stitches"), or null for
  // the catalogue's own order.
  function sortOf(name) {
    var descending = name.charAt(0) === '-';
    var key = descending ? name.slice(1) : name;
    if (!Object.prototype.hasOwnProperty.call(sorts, key)) return null;
    return {sort: sorts[key], descending: descending};
  }

  // What a page says of a sort: "stitches, most first".
  function sortLabel(name) {
    var chosen = sortOf(name || '');
    if (!chosen) return '';
    var sort = chosen.sort;
    return sort.label.toLowerCase() + ', ' + (chosen.descending ? sort.descending : sort.ascending);
  }

  // `designs` in the order that `name` asks for, as a new array; designs
  // alike by it stay in the catalogue's order.
  function sorted(designs, name) {
    var chosen = sortOf(name || '');
    var order = designs.slice();
    if (!chosen) {
      return order.sort(function (a, b) { return a.number - b.number; });
    }
    var sort = chosen.sort, turn = chosen.descending ? -1 : 1;
    var compare = sort.compare || byNumber(sort.value);
    return order.sort(function (a, b) {
      if (sort.value) {
        var aMissing = sort.value(a) === null, bMissing = sort.value(b) === null;
        if (aMissing !== bMissing) return aMissing ? 1 : -1;
        if (aMissing) return a.number - b.number;
      }
      return turn * compare(a, b) || a.number - b.number;
    });
  }

  // The choices of a sort, for a page's list: the catalogue's own order
  // first, then each sort both ways round.
  function sortChoices() {
    var choices = [{value: '', label: 'Sort: as listed'}];
    Object.keys(sorts).forEach(function (name) {
      var sort = sorts[name];
      choices.push({value: name, label: sort.label + ', ' + sort.ascending});
      choices.push({value: '-' + name, label: sort.label + ', ' + sort.descending});
    });
    return choices;
  }

  // A design from its record in the search data: its fields, each ended
  // by U+001F, are its path, BMP name, remark, state, the line its card
  // shows, and its stitches, colors, color changes, width and height,
  // which are empty for a file that was not read.
  function fromRecord(record, number) {
    var fields = record.split('\x1f');
    var count = function (text) { return text === undefined || text === '' ? null : Number(text); };
    return {
      number: number, path: fields[0], bmp: fields[1], remark: fields[2], state: fields[3],
      line: fields[4], stitches: count(fields[5]), colors: count(fields[6]),
      changes: count(fields[7]), width: count(fields[8]), height: count(fields[9]),
    };
  }

  // What an address such as #q=rose%205x7&sort=-stitches&page=2 asks for.
  function readAddress(hash) {
    var wanted = {query: '', sort: '', page: 1};
    hash.replace(/^#/, '').split('&').forEach(function (part) {
      var equals = part.indexOf('=');
      if (equals < 0) return;
      var key = part.slice(0, equals), value = part.slice(equals + 1).replace(/\+/g, ' ');
      try { value = decodeURIComponent(value); } catch (e) {}
      if (key === 'q') wanted.query = value;
      if (key === 'sort' && sortOf(value)) wanted.sort = value;
      if (key === 'page' && /^[0-9]+$/.test(value)) wanted.page = Math.max(1, parseInt(value, 10));
    });
    return wanted;
  }

  // The address of a search, a sort and a page of them; empty for none.
  function address(wanted) {
    var parts = [];
    if (wanted.query) parts.push('q=' + encodeURIComponent(wanted.query));
    if (wanted.sort) parts.push('sort=' + encodeURIComponent(wanted.sort));
    if (wanted.page > 1) parts.push('page=' + wanted.page);
    return parts.length ? '#' + parts.join('&') : '';
  }

  return {
    fromRecord: fromRecord, fold: fold, words: words, searchText: searchText, matchesWords: matchesWords,
    sorted: sorted, sortOf: sortOf, sortLabel: sortLabel, sortChoices: sortChoices,
    readAddress: readAddress, address: address,
  };
}());
