// The page's view of a folder: its designs as a grid of cards like the
// gallery's, each with its thumbnail, its path within the folder and its
// counts, searched and sorted by the gallery's own rules (catalogueRules).
//
// The designs are read and their thumbnails painted in Web Workers
// (folder_worker.js, with the page's module): first the thumbnails of the
// cards in sight, then every design's record, so that all are counted and
// searchable, then the thumbnails near the cards in sight. Only the cards
// in sight exist as elements, so a folder of any size scrolls as one of
// a few; a thumbnail is kept as a compressed image, the farthest let go
// past a number of them.
const folderView = (function () {
  'use strict';

  const rules = catalogueRules;
  const CARD_WIDTH = 220, CARD_HEIGHT = 300, GAP = 12;  // CSS pixels
  const THUMBNAIL_SIZE = 400;  // twice the card's 200 CSS pixels, for sharp screens
  const KEPT_THUMBNAILS = 3000;
  const JOBS_PER_WORKER = 2;  // few, so that the cards in sight come first

  const byId = (id) => document.getElementById(id);

  // The workers' script: the page's module and the worker's own, as a
  // blob that the page's policy lets a worker run.
  function workerAddress() {
    const text = [byId('module-script').textContent, byId('worker-script').textContent];
    return URL.createObjectURL(new Blob(text, { type: 'text/javascript' }));
  }

  // A design not read yet: found by its path alone, and last in a sort by
  // its numbers.
  function unread(number, path) {
    return {
      number, path, bmp: '', remark: '', state: '', line: '',
      stitches: null, colors: null, changes: null, width: null, height: null,
    };
  }

  // The folder's files, from an input of type file that takes a folder:
  // the design files, each with its path within the folder chosen.
  function fromInput(files) {
    return Array.from(files, (file) => ({
      path: (file.webkitRelativePath || file.name).replace(/^[^/]*\//, ''), file,
    }));
  }

  // The files of what is dropped, folders walked whole: each with its
  // path from what was dropped, without the folder's own name when one
  // folder alone was dropped. `entries` are taken while the drop is
  // handled, as the browser gives them only then.
  async function fromEntries(entries) {
    const found = [];
    const read = (reader) => new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
    async function walk(entry) {
      if (entry.isFile) {
        found.push({ path: entry.fullPath.replace(/^\//, ''), file: await fileOf(entry) });
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        for (let batch = await read(reader); batch.length > 0; batch = await read(reader)) {
          for (const inner of batch) await walk(inner);
        }
      }
    }
    for (const entry of entries) await walk(entry);
    if (entries.length === 1 && entries[0].isDirectory) {
      for (const item of found) item.path = item.path.replace(/^[^/]*\//, '');
    }
    return found;
  }

  function create(open) {
    const section = byId('folder');
    const grid = byId('folder-grid');
    const heading = byId('folder-count');
    const status = byId('folder-status');
    const field = byId('folder-search');
    const choice = byId('folder-sort');
    for (const sort of rules.sortChoices()) {
      const option = document.createElement('option');
      option.value = sort.value;
      option.textContent = sort.label;
      choice.appendChild(option);
    }

    let entries = [];  // {design, text, file, thumbnail, asked}
    let listed = [];  // the entries shown, in order
    let read = 0, failed = 0, nextUnread = 0, leftOut = 0;
    let workers = [];
    let jobNumber = 0;
    const jobs = new Map();  // id: {entry, worker}
    const cards = new Map();  // the index in `listed` of each card shown: its element
    let shownFrom = 0, shownTo = 0, columns = 1;
    const kept = [];  // the entries whose thumbnails are kept, oldest first
    let drawing = false;
    let scrolled = 0;  // the window's scroll when a design was opened from the grid

    function stopWorkers() {
      for (const worker of workers) worker.worker.terminate();
      workers = [];
      jobs.clear();
    }

    let trouble = '';  // why the workers cannot read the folder

    function startWorker(address) {
      const worker = { worker: new Worker(address), ready: false, busy: 0 };
      worker.worker.onmessage = (event) => answered(worker, event.data);
      // A worker that ends with an error fails the designs it was reading,
      // and another takes its place; one that never started says why.
      worker.worker.onerror = (event) => {
        event.preventDefault();
        worker.worker.terminate();
        workers.splice(workers.indexOf(worker), 1);
        for (const [id, job] of jobs) {
          if (job.worker === worker) answered(worker, { id, failure: event.message });
        }
        if (worker.ready) {
          workers.push(startWorker(worker.address));
        } else {
          trouble = 'The page could not start its readers: ' + event.message;
          sayCounts();
        }
      };
      worker.address = address;
      return worker;
    }

    // The workers, one for each processor but one, and at most 8. Their
    // script's address is kept while the folder is shown, for a worker
    // that takes the place of one that failed.
    let scriptAddress = null;
    function startWorkers() {
      if (!scriptAddress) scriptAddress = workerAddress();
      const count = Math.max(1, Math.min(8, (navigator.hardwareConcurrency || 2) - 1));
      try {
        for (let i = 0; i < count; ++i) workers.push(startWorker(scriptAddress));
      } catch (error) {
        trouble = 'The page could not start its readers: ' + error.message;
      }
    }

    function say(text) { status.textContent = text; }

    const count = (n, one, many) => n.toLocaleString('en') + ' ' + (n === 1 ? one : many);

    function sayCounts() {
      const wanted = rules.words(field.value);
      const sort = rules.sortLabel(choice.value);
      let text;
      if (wanted.length === 0) {
        text = count(entries.length, 'design', 'designs');
      } else if (listed.length === 0) {
        text = 'No design matches \u201c' + field.value + '\u201d';
      } else {
        text = count(listed.length, 'design matches', 'designs match') + ' \u201c' + field.value +
          '\u201d';
      }
      // As the gallery says it.
      heading.textContent = text + (sort ? (wanted.length ? ', by ' : ' by ') + sort : '');
      const reading = read < entries.length
        ? 'Reading the designs: ' + read.toLocaleString('en') + ' of ' +
          entries.length.toLocaleString('en') + '.' : '';
      say([
        trouble,
        reading,
        failed > 0 ? count(failed, 'file', 'files') + ' could not be read.' : '',
        leftOut > 0 ? count(leftOut, 'file that is not a design file (*.pcd) is',
                            'files that are not design files (*.pcd) are') + ' left out.' : '',
      ].filter(Boolean).join(' '));
      section.dataset.read = String(read);
      // Read out when all are read, not at every step.
      status.setAttribute('aria-busy', String(read < entries.length));
    }

    // The cards listed again: those that match the search, sorted.
    function relist() {
      const wanted = rules.words(field.value);
      const matching = wanted.length === 0 ? entries
        : entries.filter((entry) => rules.matchesWords(entry.text, wanted));
      const order = rules.sorted(matching.map((entry) => entry.design), choice.value);
      listed = order.map((design) => entries[design.number - 1]);
      for (const card of cards.values()) card.remove();
      cards.clear();
      sayCounts();
      draw();
    }

    let relistSoon = 0;
    // Many records arrive at once: the list is made again at most a few
    // times a second while they do.
    function relistLater() {
      if (relistSoon) return;
      relistSoon = setTimeout(() => {
        relistSoon = 0;
        if (rules.words(field.value).length > 0 || choice.value !== '') {
          relist();
        } else {
          sayCounts();
          redrawCards();
        }
      }, 250);
    }

    function cardOf(index) {
      const entry = listed[index];
      const item = document.createElement('div');
      item.className = 'folder-item';
      item.setAttribute('role', 'listitem');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'folder-card design';
      button.addEventListener('click', () => {
        scrolled = window.scrollY;
        open(entry.design.path, entry.file);
      });
      item.appendChild(button);
      fillCard(item, index);
      return item;
    }

    function fillCard(item, index) {
      const entry = listed[index];
      const design = entry.design;
      item.setAttribute('aria-posinset', String(index + 1));
      item.setAttribute('aria-setsize', String(listed.length));
      const row = Math.floor(index / columns), column = index % columns;
      const width = (grid.clientWidth - GAP * (columns - 1)) / columns;
      item.style.top = row * (CARD_HEIGHT + GAP) + 'px';
      item.style.left = column * (width + GAP) + 'px';
      item.style.width = width + 'px';
      const button = item.firstChild;
      if (button.dataset.number === String(design.number) &&
          button.dataset.state === design.state && button.dataset.shown === String(!!entry.address)) {
        return;
      }
      button.dataset.number = String(design.number);
      button.dataset.state = design.state;
      button.dataset.shown = String(!!entry.address);
      button.replaceChildren();
      let picture;
      if (entry.address) {
        picture = document.createElement('img');
        picture.className = 'picture';
        picture.width = picture.height = 200;
        picture.alt = '';
        picture.src = entry.address;
      } else {
        picture = document.createElement('span');
        picture.className = 'folder-picture';
        picture.textContent = design.state === 'x' ? 'no picture' : '';
      }
      button.appendChild(picture);
      const path = document.createElement('span');
      path.className = 'folder-path';
      path.textContent = design.path;
      button.appendChild(path);
      const line = document.createElement('span');
      if (design.state === '') {
        line.className = 'counts';
        line.textContent = 'Reading\u2026';
      } else if (design.state === 'w') {
        if (design.bmp !== '') {
          const bmp = document.createElement('span');
          bmp.className = 'bmp';
          bmp.textContent = design.bmp;
          button.appendChild(bmp);
        }
        line.className = 'counts';
        line.textContent = design.line;
      } else {
        line.className = 'failure';
        line.textContent = design.line;
      }
      button.appendChild(line);
    }

    function redrawCards() {
      for (const [index, card] of cards) fillCard(card, index);
    }

    // The cards in sight and a row on either side, made or moved.
    function draw() {
      if (section.hidden) return;
      const width = grid.clientWidth;
      columns = Math.max(1, Math.floor((width + GAP) / (CARD_WIDTH + GAP)));
      const rowHeight = CARD_HEIGHT + GAP;
      const rows = Math.ceil(listed.length / columns);
      grid.style.height = Math.max(0, rows * rowHeight - GAP) + 'px';
      const top = grid.getBoundingClientRect().top;
      const firstRow = Math.max(0, Math.floor(-top / rowHeight) - 1);
      const lastRow = Math.min(rows, Math.ceil((window.innerHeight - top) / rowHeight) + 1);
      shownFrom = Math.min(listed.length, firstRow * columns);
      shownTo = Math.min(listed.length, lastRow * columns);
      for (const [index, card] of cards) {
        if (index < shownFrom || index >= shownTo) {
          card.remove();
          cards.delete(index);
        }
      }
      for (let index = shownFrom; index < shownTo; ++index) {
        const card = cards.get(index);
        if (card) {
          fillCard(card, index);
        } else {
          const made = cardOf(index);
          cards.set(index, made);
          grid.appendChild(made);
        }
      }
      pump();
    }

    function drawSoon() {
      if (drawing) return;
      drawing = true;
      requestAnimationFrame(() => {
        drawing = false;
        draw();
      });
    }

    const wantsThumbnail = (entry) => !entry.asked && !entry.painted && entry.design.state !== 'x';

    // What the next free worker does: a thumbnail of a card in sight, a
    // design not read yet, or a thumbnail of a card near those in sight.
    function nextJob() {
      for (let index = shownFrom; index < shownTo; ++index) {
        const entry = listed[index];
        if (wantsThumbnail(entry)) return [entry, THUMBNAIL_SIZE];
      }
      while (nextUnread < entries.length &&
             (entries[nextUnread].design.state !== '' || entries[nextUnread].asked)) ++nextUnread;
      if (nextUnread < entries.length) return [entries[nextUnread], 0];
      const near = (shownTo - shownFrom) * 2;
      for (let index = Math.max(0, shownFrom - near); index < Math.min(listed.length, shownTo + near);
           ++index) {
        const entry = listed[index];
        if (wantsThumbnail(entry)) return [entry, THUMBNAIL_SIZE];
      }
      return null;
    }

    function pump() {
      for (const worker of workers) {
        while (worker.ready && worker.busy < JOBS_PER_WORKER) {
          const job = nextJob();
          if (!job) return;
          const [entry, size] = job;
          const id = ++jobNumber;
          entry.asked = true;
          worker.busy += 1;
          jobs.set(id, { entry, worker, size });
          worker.worker.postMessage({ id, file: entry.file, path: entry.design.path, size });
        }
      }
    }

    function keep(entry, thumbnail) {
      entry.address = URL.createObjectURL(thumbnail);
      kept.push(entry);
      // The oldest thumbnails not near the cards in sight are let go.
      for (let i = 0; kept.length > KEPT_THUMBNAILS && i < kept.length;) {
        const old = kept[i];
        const at = listed.indexOf(old);
        if (at >= shownFrom - 100 && at < shownTo + 100) {
          ++i;
          continue;
        }
        URL.revokeObjectURL(old.address);
        old.address = null;
        old.painted = false;
        kept.splice(i, 1);
      }
    }

    function answered(worker, message) {
      if (message.ready) {
        worker.ready = true;
        pump();
        return;
      }
      if (message.broken) {
        trouble = 'The page could not start its readers: ' + message.broken;
        sayCounts();
        return;
      }
      const job = jobs.get(message.id);
      if (!job) return;
      jobs.delete(message.id);
      worker.busy -= 1;
      const entry = job.entry;
      entry.asked = false;
      const wasRead = entry.design.state !== '';
      // Asked once: a design whose thumbnail could not be painted is not
      // asked for again, until a thumbnail let go is wanted again.
      if (job.size > 0) entry.painted = true;
      if (wasRead) {
        // Read already: only its thumbnail was wanted.
      } else if (message.failure !== undefined) {
        entry.design = Object.assign(unread(entry.design.number, entry.design.path),
                                     { state: 'x', line: message.failure });
      } else {
        entry.design = rules.fromRecord(message.record.replace(/\x1e$/, ''), entry.design.number);
      }
      if (!wasRead) {
        entry.text = rules.searchText(entry.design);
        read += 1;
        if (entry.design.state !== 'w') failed += 1;
      }
      if (message.thumbnail) keep(entry, message.thumbnail);
      for (const [index, card] of cards) if (listed[index] === entry) fillCard(card, index);
      if (!wasRead) relistLater();
      pump();
    }

    // Shows the design files of `found` ({path, file}), in the order of
    // their paths.
    function show(found) {
      stopWorkers();
      for (const entry of entries) if (entry.address) URL.revokeObjectURL(entry.address);
      const designs = found.filter((item) => /\.pcd$/i.test(item.path))
        .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
      entries = designs.map((item, i) => {
        const design = unread(i + 1, item.path);
        return { design, text: rules.searchText(design), file: item.file, address: null,
                 asked: false, painted: false };
      });
      kept.length = 0;
      read = failed = nextUnread = 0;
      trouble = '';
      leftOut = found.length - designs.length;
      section.hidden = false;
      window.scrollTo(0, 0);
      startWorkers();
      relist();
    }

    field.addEventListener('input', relist);
    choice.addEventListener('change', relist);
    window.addEventListener('scroll', drawSoon, { passive: true });
    new ResizeObserver(drawSoon).observe(grid);

    return {
      show,
      hide() { section.hidden = true; },
      // Back from a design opened from the grid, where it was.
      back() {
        section.hidden = false;
        window.scrollTo(0, scrolled);
        draw();
      },
      get open() { return entries.length > 0; },
      get hidden() { return section.hidden; },
    };
  }

  return { create, fromInput, fromEntries };
}());
