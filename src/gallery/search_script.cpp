/*
 * Holds the browser script as two constants, with the records going between them as the argument
 * of a function that runs at once, so the page's body and the elements it looks up must already
 * exist. An attribute of the body chooses index() or sheet(), and both take the query from the
 * address and hand it to matches(). The first call of matches() fills the shared records and
 * texts, so design() works only after it. Typing calls show() directly because replaceState raises
 * no hashchange, while page links arrive through that event. perPage repeats cards_per_page by
 * hand, and the two must stay equal.
 */
#include "gallery/search_script.h"

namespace stichel::gallery {

// The records come as one string literal, which the browser reads far
// faster than as many; they are split only when a search needs them, so a
// page with no search pays nothing for a gallery of any size.
//
// An address #q=TEXT searches for TEXT; #q=TEXT&page=N shows the Nth page
// of its matches. A sheet reached from a match carries #q=TEXT on: its
// Previous and Next lead to the matches before and after it, and its link
// back to the page of the matches that holds it.
const std::string_view search_script_start = R"js((function (data) {
  'use strict';
  var perPage = 200;
  var records = null, texts = null;

  function design(number) {
    var fields = records[number - 1].split('\x1f');
    return {number: number, path: fields[0], bmp: fields[1], state: fields[3], line: fields[4]};
  }

  // The numbers of the designs whose path, BMP name or remark holds
  // `query`, in any case.
  function matches(query) {
    if (texts === null) {
      records = data.split('\x1e');
      records.pop();
      texts = records.map(function (record) {
        var fields = record.split('\x1f', 3);
        return fields.join('\n').toLowerCase();
      });
    }
    var wanted = query.toLowerCase(), found = [];
    for (var i = 0; i < texts.length; ++i) {
      if (texts[i].indexOf(wanted) >= 0) found.push(i + 1);
    }
    return found;
  }

  function readAddress() {
    var found = /^#q=(.*?)(?:&page=([0-9]+))?$/.exec(location.hash);
    if (!found) return null;
    var query = found[1].replace(/\+/g, ' ');
    try { query = decodeURIComponent(query); } catch (e) {}
    return {query: query, page: found[2] ? Math.max(1, parseInt(found[2], 10)) : 1};
  }

  function address(query, page) {
    return '#q=' + encodeURIComponent(query) + (page > 1 ? '&page=' + page : '');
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

  // A match's card, as the index pages show it, with the search carried
  // on to its sheet.
  function card(found, query) {
    var sheet = 'designs/' + found.number + '.html' + address(query, 1);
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
      picture.src = 'designs/' + found.number + '.svg';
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

  function index() {
    var field = document.getElementById('search');
    var own = document.getElementById('page');
    var results = document.getElementById('results');
    var said = document.getElementById('matches');
    var list = document.getElementById('match-cards');
    var navs = [document.getElementById('match-pages-top'),
                document.getElementById('match-pages-bottom')];

    function show(query, page) {
      if (query === '') {
        own.hidden = false;
        results.hidden = true;
        list.textContent = '';
        return;
      }
      var found = matches(query);
      var pages = Math.max(1, Math.ceil(found.length / perPage));
      page = Math.min(page, pages);
      if (found.length === 0) {
        said.textContent = 'No design matches ' + quoted(query) + '.';
      } else {
        var first = (page - 1) * perPage;
        var shown = found.slice(first, first + perPage);
        said.textContent = countOf(found.length, 'design matches ', 'designs match ') +
            quoted(query) + (pages > 1 ? ': ' + (first + 1) + ' to ' + (first + shown.length) +
            ' shown.' : '.');
      }
      var cards = document.createDocumentFragment();
      if (found.length !== 0) {
        found.slice((page - 1) * perPage, page * perPage).forEach(function (number) {
          cards.appendChild(card(design(number), query));
        });
      }
      list.textContent = '';
      list.appendChild(cards);
      navs.forEach(function (nav) {
        pageLinks(nav, page, pages, function (n) { return address(query, n); });
      });
      own.hidden = true;
      results.hidden = false;
    }

    function fromAddress() {
      var wanted = readAddress();
      if (wanted) field.value = wanted.query;
      show(field.value, wanted ? wanted.page : 1);
    }

    field.addEventListener('input', function () {
      try { history.replaceState(null, '', address(field.value, 1)); } catch (e) {}
      show(field.value, 1);
    });
    window.addEventListener('hashchange', fromAddress);
    fromAddress();
  }

  // A sheet reached from a search: Previous and Next lead to the matches
  // around it, and the link back to the page of matches that holds it.
  function sheet(number) {
    var wanted = readAddress();
    if (!wanted || wanted.query === '') return;
    var found = matches(wanted.query);
    var before = 0;
    while (before < found.length && found[before] < number) ++before;
    var isMatch = found[before] === number;
    var carried = address(wanted.query, 1);
    function lead(id, to) {
      var link = document.getElementById(id);
      if (!link) return;
      if (to) {
        link.href = to + '.html' + carried;
      } else {
        link.hidden = true;
      }
    }
    lead('previous', before > 0 ? found[before - 1] : 0);
    lead('next', found[isMatch ? before + 1 : before] || 0);
    var back = document.getElementById('back');
    back.href = '../index.html' + address(wanted.query, Math.floor(before / perPage) + 1);
    back.textContent = 'Designs matching ' + quoted(wanted.query);
    if (isMatch) {
      var place = element('span', 'place', (before + 1) + ' of ' +
                          countOf(found.length, 'match', 'matches'));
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

// Closes what the last line of the start left open, in order: the string literal, the call's
// argument list and the parenthesis around the function. The records between must therefore be
// escaped to stay inside one double-quoted literal, since a bare quote or line break would end it
// early and stop the whole script from parsing. Each record has to bring its own record_end, the
// last one too: two records split into three pieces, the third empty, and pop() drops that one,
// leaving design 2 at records[1]. With no records the literal is empty, splits into one empty
// piece, and pop() leaves nothing to match.
const std::string_view search_script_end = "\"));\n";

}  // namespace stichel::gallery
