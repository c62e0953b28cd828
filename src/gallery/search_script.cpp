/*
 * Holds the fixed text around two generated scripts: the one that searches and sorts a gallery in
 * the browser, and the one that carries its records. When the first runs, the body's attribute
 * decides its path: data-page leads to index(), which shows cards, data-design to sheet(), which
 * redirects a sheet's links. Both turn the address into a wish of query, sort and page, have
 * withRecords load the records once, and pass the wish to listed(). What is loaded, split and made
 * searchable is kept in `data`, `designs` and `texts` for the next wish. The script takes
 * catalogueRules as already defined when it starts.
 */
#include "gallery/search_script.h"

namespace stichel::gallery {

// The records are a file of their own, which the script adds to the page
// only when a search or a sort needs them: a page with neither loads the
// script alone, whose size is the same for a gallery of any size. They
// come as one string literal, which the browser reads far faster than as
// many, and are split only once they are needed.
//
// An address #q=TEXT searches for TEXT, #sort=NAME sorts (catalogue_rules.js
// names the sorts), and &page=N shows the Nth page of the designs listed.
// A sheet reached from such a list carries its address on: its Previous
// and Next lead to the designs before and after it in the list, and its
// link back to the page of the list that holds it.
const std::string_view search_script_start = R"js((function (recordsName) {
  'use strict';
  var rules = catalogueRules;
  var perPage = 200;
  // The records' file lies beside this script, which a sheet names from
  // its own folder.
  var recordsSource = new URL(recordsName, document.currentScript.src).href;
  var data = null, designs = null, texts = null;
  var loading = false, unloaded = false, whenLoaded = null;

  // Runs `then` once the records are loaded, at once if they are; a later
  // call while they load takes the place of the one before, which the
  // page's latest wish replaces. `then` runs too where they could not be
  // loaded, with `unloaded` set.
  function withRecords(then) {
    if (data !== null || unloaded) {
      then();
      return;
    }
    whenLoaded = then;
    if (loading) return;
    loading = true;
    var script = document.createElement('script');
    script.src = recordsSource;
    script.addEventListener('load', function () {
      if (typeof galleryRecords === 'string') {
        data = galleryRecords;
      } else {
        unloaded = true;
      }
      whenLoaded();
    });
    script.addEventListener('error', function () {
      unloaded = true;
      whenLoaded();
    });
    document.head.appendChild(script);
  }

  // The designs that `wanted` asks for, in its order: those that match
  // its query, or all, sorted as it asks.
  function listed(wanted) {
    if (designs === null) {
      var records = data.split('\x1e');
      records.pop();
      designs = records.map(function (record, i) { return rules.fromRecord(record, i + 1); });
    }
    var found = designs, words = rules.words(wanted.query);
    if (words.length) {
      if (texts === null) texts = designs.map(rules.searchText);
      found = designs.filter(function (design, i) { return rules.matchesWords(texts[i], words); });
    }
    return rules.sorted(found, wanted.sort);
  }

  // Whether `wanted` lists anything but the index's own pages.
  function active(wanted) {
    return rules.words(wanted.query).length > 0 || wanted.sort !== '';
  }

  function address(wanted, page) {
    return rules.address({query: wanted.query, sort: wanted.sort, page: page});
  }

  function quoted(query) {
    return '\u201c' + query + '\u201d';
  }

  function element(name, className, text) {
    var made = document.createElement(name);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  // A listed design's card, as the index pages show it, with the search
  // and sort carried on to its sheet.
  function card(found, wanted) {
    var sheet = 'designs/' + found.number + '.html' + address(wanted, 1);
    var article = element('article', 'design');
    var pictureLink = element('a');
    pictureLink.href = sheet;
    pictureLink.tabIndex = -1;
    if (found.state === 'x') {
      pictureLink.appendChild(element('div', 'missing-picture', 'no picture'));
    } else {
      var picture = element('img', 'picture');
      picture.loading = 'lazy';
      picture.width = picture.height = 200;
      picture.alt = '';
      picture.src = 'designs/' + found.number + '-card.png';
      pictureLink.appendChild(picture);
    }
    article.appendChild(pictureLink);
    var heading = element('h2'), nameLink = element('a', '', found.path);
    nameLink.href = sheet;
    heading.appendChild(nameLink);
    article.appendChild(heading);
    if (found.state === 'w') {
      if (found.bmp !== '') article.appendChild(element('p', 'bmp', found.bmp));
      article.appendChild(element('p', 'counts', found.line));
    } else {
      article.appendChild(element('p', 'failure', found.line));
    }
    return article;
  }

  // Links to the pages of `pages` around `page`: the first, the last, the
  // two on either side, and Previous and Next.
  function pageLinks(nav, page, pages, linkTo) {
    nav.textContent = '';
    nav.hidden = pages < 2;
    if (pages < 2) return;
    function add(text, number, rel) {
      var link = element('a', '', text);
      link.href = linkTo(number);
      if (rel) link.rel = rel;
      nav.appendChild(link);
      nav.appendChild(document.createTextNode(' '));
    }
    if (page > 1) add('Previous', page - 1, 'prev');
    var last = 0;
    for (var n = 1; n <= pages; ++n) {
      if (n !== 1 && n !== pages && Math.abs(n - page) > 2) continue;
      if (n > last + 1) nav.appendChild(document.createTextNode('\u2026 '));
      if (n === page) {
        var current = element('strong', '', String(n));
        current.setAttribute('aria-current', 'page');
        nav.appendChild(current);
        nav.appendChild(document.createTextNode(' '));
      } else {
        add(String(n), n);
      }
      last = n;
    }
    if (page < pages) add('Next', page + 1, 'next');
  }

  function countOf(count, one, many) {
    return count + ' ' + (count === 1 ? one : many);
  }

  // What heads a list of `count` designs, of which `shown` from `first`.
  function said(wanted, count, first, shown) {
    var sort = rules.sortLabel(wanted.sort);
    var text;
    if (rules.words(wanted.query).length === 0) {
      text = countOf(count, 'design', 'designs') + ' by ' + sort;
    } else if (count === 0) {
      return 'No design matches ' + quoted(wanted.query) + '.';
    } else {
      text = countOf(count, 'design matches ', 'designs match ') + quoted(wanted.query) +
          (sort ? ', by ' + sort : '');
    }
    return text + (count > perPage ? ': ' + (first + 1) + ' to ' + (first + shown) + ' shown.' : '.');
  }

  function index() {
    var field = document.getElementById('search');
    var own = document.getElementById('page');
    var results = document.getElementById('results');
    var heading = document.getElementById('matches');
    var list = document.getElementById('match-cards');
    var navs = [document.getElementById('match-pages-top'),
                document.getElementById('match-pages-bottom')];
    var choice = element('select');
    choice.id = 'sort';
    choice.setAttribute('aria-label', 'Sort the designs');
    rules.sortChoices().forEach(function (sort) {
      var option = element('option', '', sort.label);
      option.value = sort.value;
      choice.appendChild(option);
    });
    field.parentNode.insertBefore(choice, field.nextSibling);

    // What was asked for last, which the records, once loaded, show.
    var latest = null;

    function waitFor(text) {
      heading.textContent = text;
      list.textContent = '';
      navs.forEach(function (nav) { pageLinks(nav, 1, 1); });
      own.hidden = true;
      results.hidden = false;
    }

    function show(wanted) {
      latest = wanted;
      if (!active(wanted)) {
        own.hidden = false;
        results.hidden = true;
        list.textContent = '';
        return;
      }
      if (unloaded) {
        waitFor('The designs could not be loaded from ' + recordsName + '.');
        return;
      }
      if (data === null) {
        waitFor('Loading the designs\u2026');
        withRecords(function () { show(latest); });
        return;
      }
      var found = listed(wanted);
      var pages = Math.max(1, Math.ceil(found.length / perPage));
      var page = Math.min(wanted.page, pages);
      var first = (page - 1) * perPage;
      var shown = found.slice(first, first + perPage);
      heading.textContent = said(wanted, found.length, first, shown.length);
      var cards = document.createDocumentFragment();
      shown.forEach(function (design) { cards.appendChild(card(design, wanted)); });
      list.textContent = '';
      list.appendChild(cards);
      navs.forEach(function (nav) {
        pageLinks(nav, page, pages, function (n) { return address(wanted, n) || '#'; });
      });
      own.hidden = true;
      results.hidden = false;
    }

    function chosen() {
      return {query: field.value, sort: choice.value, page: 1};
    }

    // An address that asks for nothing leaves what the page's fields hold,
    // as the browser may have kept them.
    function fromAddress() {
      var wanted = rules.readAddress(location.hash);
      if (wanted.query !== '' || wanted.sort !== '') {
        field.value = wanted.query;
        choice.value = wanted.sort;
      } else {
        wanted = chosen();
      }
      show(wanted);
    }

    function fromFields() {
      var wanted = chosen();
      try {
        history.replaceState(null, '', address(wanted, 1) || location.pathname);
      } catch (e) {}
      show(wanted);
    }

    field.addEventListener('input', fromFields);
    choice.addEventListener('change', fromFields);
    window.addEventListener('hashchange', fromAddress);
    fromAddress();
  }

  // A sheet reached from a list: Previous and Next lead to the designs
  // around it in the list, and the link back to the page of the list that
  // holds it. A sheet not in the list has the place that the list's order
  // gives it.
  function sheet(number) {
    var wanted = rules.readAddress(location.hash);
    if (!active(wanted)) return;
    withRecords(function () {
      if (unloaded) {
        var back = document.getElementById('back');
        back.parentNode.appendChild(element('span', 'place', 'The list could not be loaded from ' +
            recordsName + '.'));
      } else {
        follow(number, wanted);
      }
    });
  }

  function follow(number, wanted) {
    var found = listed(wanted);
    var at = -1;
    for (var i = 0; i < found.length && at < 0; ++i) {
      if (found[i].number === number) at = i;
    }
    var isMatch = at >= 0;
    var around = found;
    if (!isMatch) {
      around = rules.sorted(found.concat([designs[number - 1]]), wanted.sort);
      at = around.indexOf(designs[number - 1]);
      around.splice(at, 1);
    }
    var carried = address(wanted, 1);
    var nav = document.getElementById('back').parentNode;
    // The first and last designs of the gallery have no such link of
    // their own, but may have one in the list.
    function lead(id, to) {
      var link = document.getElementById(id);
      if (!link) {
        if (!to) return;
        link = element('a', '', id === 'next' ? 'Next' : 'Previous');
        link.id = id;
        link.rel = id === 'next' ? 'next' : 'prev';
        nav.insertBefore(link, id === 'next' ? null : document.getElementById('next'));
      }
      if (to) {
        link.href = to.number + '.html' + carried;
      } else {
        link.hidden = true;
      }
    }
    lead('previous', around[at - 1]);
    lead('next', around[isMatch ? at + 1 : at]);
    var back = document.getElementById('back');
    back.href = '../index.html' + address(wanted, Math.floor(at / perPage) + 1);
    var sort = rules.sortLabel(wanted.sort);
    back.textContent = rules.words(wanted.query).length === 0 ? 'All designs by ' + sort
        : 'Designs matching ' + quoted(wanted.query) + (sort ? ', by ' + sort : '');
    if (isMatch) {
      var place = element('span', 'place', (at + 1) + ' of ' + (rules.words(wanted.query).length
          ? countOf(found.length, 'match', 'matches') : countOf(found.length, 'design', 'designs')));
      back.parentNode.appendChild(place);
    }
  }

  var body = document.body;
  if (body.hasAttribute('data-page')) {
    index();
  } else if (body.hasAttribute('data-design')) {
    sheet(Number(body.getAttribute('data-design')));
  }
}(")js";

// The start breaks off inside the quotes of the function's argument, so what is written between
// the two becomes `recordsName`, and this closes the string, the call and the outer parenthesis.
// That name must be escaped for a script string; it is resolved against the script's own address,
// at once, because document.currentScript is set only while the script first runs. The script's
// perPage must stay equal to cards_per_page. With 450 matches there are 3 pages, the last saying
// "401 to 450 shown", and the sheet of the match at index 250 links back to page 250 / 200 + 1 =
// 2.
const std::string_view search_script_end = "\"));\n";

// The script finds the records by this global name and takes them only if it is a string. Each
// record must end with the character 0x1e, the last one too: listed() splits there and drops the
// final piece, so "A", 0x1e, "B", 0x1e gives A, B and an empty piece that goes, while without the
// last separator B would be lost. Records carry their number by position, the first being design
// 1, and follow() looks up designs[number - 1], so a design left out would shift the numbers of
// those after it. Failed designs therefore need their record as well.
const std::string_view search_records_start = "var galleryRecords = \"";
// Ends the one string literal that holds all the records, so a bare quote, backslash or newline
// within a record must have been escaped before. If the literal did not parse, the browser would
// still report the file as loaded, but galleryRecords would be undefined; the script then sets
// `unloaded` and says that the designs could not be loaded. With no records between start and end
// the string is empty, which counts as loaded, since `data` is compared with null: splitting gives
// one empty piece, dropping it leaves no designs, and the index still counts one page.
const std::string_view search_records_end = "\";\n";

}  // namespace stichel::gallery
