// The page: opens design files with the tools' own code (the module) and
// shows what the tools write. The script reads no design itself: every
// text, the picture, the sheet and the player's drawing come from the
// module, and downloads are its bytes as they are.
(function () {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const utf8 = new TextDecoder('utf-8');

  const PART = moduleCalls.PART;

  let stichel = null;
  const designs = [];  // {name, file}
  let shown = -1;
  let opened = null;
  // The picture's look, the sewn one or the plan, kept from design to
  // design while the page is open.
  let plan = false;
  const links = [];  // the downloads' object addresses, given back on the next design

  function say(text) { byId('page-status').textContent = text; }

  const partBytes = (which) => moduleCalls.partBytes(stichel, which);

  const NO_ROOM = 'the page\'s memory cannot hold the file and all that the page shows of it';

  // Opens the bytes of one file in the module and takes every part out.
  function openInModule(bytes, name) {
    if (!moduleCalls.putInput(stichel, bytes, name)) throw new Error(NO_ROOM);
    const status = stichel._stichel_open();
    if (status > 1) throw new Error(NO_ROOM);
    const words = (which) => moduleCalls.partWords(stichel, which);
    const floats = (which) => moduleCalls.partFloats(stichel, which);
    return {
      name,
      status,
      listing: partBytes(PART.listing),
      picture: partBytes(PART.picture),
      planPicture: partBytes(PART.planPicture),
      json: partBytes(PART.json),
      facts: utf8.decode(partBytes(PART.facts)),
      sequence: partBytes(PART.sequence),
      sequenceRows: words(PART.sequenceRows),
      sizingRows: words(PART.sizingRows),
      message: utf8.decode(partBytes(PART.message)),
      drawing: floats(PART.drawing),
      planDrawing: floats(PART.planDrawing),
      stops: words(PART.stops),
    };
  }

  // The downloads' names: the design's name with the tool's extension.
  function savedName(name, extension) {
    return name.replace(/\.pcd$/i, '') + extension;
  }

  function setDownload(id, bytes, type, name) {
    const link = byId(id);
    const address = URL.createObjectURL(new Blob([bytes], { type }));
    links.push(address);
    link.href = address;
    link.download = name;
  }

  function showPicture(bytes) {
    const frame = byId('picture-frame');
    frame.replaceChildren();
    frame.classList.toggle('empty', bytes.length === 0);
    if (bytes.length === 0) {
      frame.textContent = 'No picture';
      return;
    }
    const parsed = new DOMParser().parseFromString(utf8.decode(bytes), 'image/svg+xml');
    const svg = parsed.documentElement;
    if (svg.namespaceURI !== 'http://www.w3.org/2000/svg' || parsed.querySelector('parsererror')) {
      frame.textContent = 'The picture could not be shown';
      return;
    }
    svg.setAttribute('role', 'img');
    const title = svg.querySelector('title');
    svg.setAttribute('aria-label', 'Picture of ' + (title ? title.textContent : 'the design'));
    frame.appendChild(document.importNode(svg, true));
  }

  function show(design) {
    opened = design;
    while (links.length) URL.revokeObjectURL(links.pop());
    byId('design').hidden = false;
    byId('design-name').textContent = design.name;
    byId('actions').hidden = Boolean(design.unopened);
    const message = byId('message');
    message.hidden = design.message === '';
    message.textContent = design.message;
    setDownload('save-listing', design.listing, 'text/plain', savedName(design.name, '.txt'));
    setDownload('save-json', design.json, 'application/jsonl', savedName(design.name, '.jsonl'));
    showLook(design);
    // The sheet's parts are the gallery's HTML, whose text is escaped.
    byId('facts').innerHTML = design.facts;
    byId('print').disabled = design.facts === '';
    listing.show(utf8.decode(design.listing));
    // Last, where the parts above it have their heights.
    sequence.show(design.sequence, design.sequenceRows, design.sizingRows);
    document.title = design.name + ' – Stichel';
  }

  // The picture and the player in the look chosen, and the picture to
  // save: stichel-svg's, or stichel-svg --look plan's.
  function showLook(design, sewn) {
    byId('plan-look').checked = plan;
    setDownload('save-picture', plan ? design.planPicture : design.picture, 'image/svg+xml',
      savedName(design.name, plan ? '-plan.svg' : '.svg'));
    showPicture(plan ? design.planPicture : design.picture);
    player.load(plan ? design.planDrawing : design.drawing, design.stops, sewn);
  }

  byId('plan-look').addEventListener('change', (event) => {
    plan = event.target.checked;
    if (opened && !opened.unopened) showLook(opened, player.position());
  });

  // The list of open files, to switch between them.
  function showList() {
    const list = byId('design-list');
    list.replaceChildren();
    designs.forEach((design, index) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = design.name;
      if (design.failed) button.classList.add('failed');
      button.setAttribute('aria-current', index === shown ? 'true' : 'false');
      button.addEventListener('click', () => showDesign(index));
      item.appendChild(button);
      list.appendChild(item);
    });
    byId('design-list-nav').hidden = designs.length < 2;
  }

  let asked = 0;  // the last design asked for, of several asked for quickly

  // A file that the page could not open, shown with why: nothing of a
  // design shown before it, and nothing to save or print.
  function unopened(name, why) {
    const nothing = new Uint8Array(0), none = new Uint32Array(0);
    return {
      name, status: 1, unopened: true, listing: nothing, picture: nothing, json: nothing,
      facts: '', sequence: nothing, sequenceRows: none, sizingRows: none, message: why,
      drawing: new Float32Array(0), planDrawing: new Float32Array(0), planPicture: nothing,
      stops: none,
    };
  }

  const bytesText = (count) => count.toLocaleString('en') + ' bytes';

  async function showDesign(index) {
    await openDesign(designs[index], () => {
      shown = index;
      showList();
    });
  }

  // Opens `design` ({name, file}) in the viewer; `placed()` once it is
  // shown, unless another was asked for meanwhile.
  async function openDesign(design, placed) {
    const ask = ++asked;
    const largest = moduleCalls.largestInput(stichel);
    let result;
    if (moduleCalls.tooLarge(stichel, design.file)) {
      result = unopened(design.name, 'This file is ' + bytesText(design.file.size) +
        ': the page opens files of up to ' + largest / 1048576 + ' MiB (' + bytesText(largest) +
        '), which its memory holds with all that it shows of them.');
    } else {
      let bytes = null, why = '';
      try {
        bytes = new Uint8Array(await design.file.arrayBuffer());
      } catch (error) {
        why = 'The browser could not read the file (' + error.message + ').';
      }
      if (ask !== asked) return;
      try {
        result = bytes ? openInModule(bytes, design.name) : unopened(design.name, why);
      } catch (error) {
        result = unopened(design.name, 'The page could not open the file: ' + error.message + '.');
      }
    }
    design.failed = result.status !== 0;
    show(result);
    placed();
    say(result.unopened ? 'Could not open ' + design.name + '.'
      : 'Opened ' + design.name + (result.status === 0 ? '.' : ', which could not be read whole.'));
  }

  // A folder's designs, each opened from its card in the viewer, and back.
  // The browser's Back leads from a design opened from its card back to
  // the grid, as the page's own button does.
  const folder = folderView.create((path, file) => openDesign({ name: path, file }, () => {
    if (!folder.hidden) history.pushState({ folderDesign: true }, '');
    folder.hide();
    byId('folder-back').hidden = false;
    byId('design-list-nav').hidden = true;
    window.scrollTo(0, 0);
  }));
  function backToFolder() {
    ++asked;  // a design still being read is not shown
    byId('design').hidden = true;
    folder.back();
  }
  byId('folder-back-button').addEventListener('click', () => {
    if (history.state && history.state.folderDesign) history.back(); else backToFolder();
  });
  window.addEventListener('popstate', () => {
    if (folder.open && folder.hidden) backToFolder();
  });

  function showFolder(found) {
    if (!stichel) return;
    byId('design').hidden = true;
    byId('design-list-nav').hidden = true;
    say('');
    folder.show(found);
  }

  // Files opened while the grid shows lead back to it, by the browser's
  // Back as by the page's button, as a design opened from its card does.
  function addFiles(files) {
    if (!stichel || files.length === 0) return;
    if (folder.open && !folder.hidden) history.pushState({ folderDesign: true }, '');
    folder.hide();
    byId('folder-back').hidden = !folder.open;
    const first = designs.length;
    for (const file of files) designs.push({ name: file.name, file, failed: false });
    showDesign(first);
  }

  // The full listing, of up to 65535 stitch lines and a long remark, in a
  // pane that holds only the rows in sight. Lines longer than the pane is
  // wide are cut into rows, so that nothing scrolls sideways.
  const listing = {
    pane: byId('listing'),
    rows: byId('listing-rows'),
    text: '',
    rowStart: new Uint32Array(0),
    rowEnd: new Uint32Array(0),
    columns: 0,
    rowHeight: 18,
    pool: [],

    show(text) {
      this.text = text;
      this.columns = 0;
      this.pane.scrollTop = 0;
      this.layout();
    },

    measure() {
      const probe = document.createElement('span');
      probe.textContent = '0'.repeat(100);
      probe.style.position = 'absolute';
      probe.style.visibility = 'hidden';
      probe.style.whiteSpace = 'pre';
      this.rows.appendChild(probe);
      const width = probe.getBoundingClientRect().width / 100;
      probe.remove();
      const style = getComputedStyle(this.pane);
      this.rowHeight = parseFloat(style.lineHeight) || 18;
      const room = this.pane.clientWidth - parseFloat(style.fontSize) * 1.2;
      return Math.max(8, Math.floor(room / (width || 8)));
    },

    layout() {
      if (this.pane.clientWidth === 0) return;
      const columns = this.measure();
      if (columns === this.columns) return this.draw();
      this.columns = columns;
      const text = this.text;
      const starts = [], ends = [];
      let start = 0;
      while (start < text.length) {
        let end = text.indexOf('\n', start);
        if (end < 0) end = text.length;
        let row = start;
        do {
          let rowEnd = Math.min(end, row + columns);
          // A pair of surrogates stays in one row.
          if (rowEnd < end && rowEnd > row + 1) {
            const code = text.charCodeAt(rowEnd - 1);
            if (code >= 0xd800 && code < 0xdc00) rowEnd -= 1;
          }
          starts.push(row);
          ends.push(rowEnd);
          row = rowEnd;
        } while (row < end);
        start = end + 1;
      }
      this.rowStart = Uint32Array.from(starts);
      this.rowEnd = Uint32Array.from(ends);
      this.rows.style.height = this.rowStart.length * this.rowHeight + 'px';
      this.draw();
    },

    draw() {
      const count = this.rowStart.length;
      const first = Math.max(0, Math.floor(this.pane.scrollTop / this.rowHeight) - 4);
      const last = Math.min(count, first + Math.ceil(this.pane.clientHeight / this.rowHeight) + 8);
      while (this.pool.length < last - first) {
        const row = document.createElement('div');
        this.rows.appendChild(row);
        this.pool.push(row);
      }
      this.pool.forEach((row, i) => {
        const index = first + i;
        if (index >= last) {
          row.hidden = true;
          return;
        }
        row.hidden = false;
        row.style.top = index * this.rowHeight + 'px';
        row.textContent = this.text.slice(this.rowStart[index], this.rowEnd[index]);
      });
    },
  };
  // Scrolling is handled once a frame, before the frame is drawn.
  listing.pane.addEventListener('scroll', () => listing.draw());
  new ResizeObserver(() => listing.layout()).observe(listing.pane);

  // The color sequence: the gallery's table, of up to 65535 stops. A long
  // one holds only the rows in sight and a few more, between two empty
  // rows as tall as the rows left out, so that it is as long as the whole
  // table and scrolls with the page as the whole table does. Its columns
  // are as wide as the whole table's: the rows that the module names for
  // it (the first with each shape of text in each column) stay in the
  // table, collapsed, which lays the columns out as wide but shows
  // nothing. Screen readers are told the table's size and each row's place
  // in it; Print prints the whole table. The module tells where each row
  // is in the table's HTML, which the page takes as it is.
  const sequence = {
    box: byId('sequence'),
    bytes: new Uint8Array(0),  // the table's HTML as UTF-8
    rowStart: new Uint32Array(0),  // of each row in `bytes`, and the end of the last
    table: null,
    body: null,
    above: null,  // the empty rows around the rows drawn
    below: null,
    rowHeight: 0,
    width: 0,
    first: 0,
    last: 0,
    printed: null,  // the rows on the screen while the whole table is printed
    // A table of up to this many stops (at least two) is shown whole: it
    // is laid out in well under a tenth of a second.
    wholeUpTo: 400,

    // `sizing`: the rows that lay the columns out, from 0.
    show(bytes, rowStart, sizing) {
      this.bytes = bytes;
      this.rowStart = rowStart;
      this.table = null;
      this.printed = null;
      if (this.count() <= this.wholeUpTo) {
        this.box.innerHTML = utf8.decode(bytes);
        return;
      }
      this.box.innerHTML =
        this.text(0, rowStart[0]) + this.text(rowStart[this.count()], bytes.length);
      this.table = this.box.querySelector('table');
      this.table.setAttribute('aria-rowcount', String(this.count() + 1));
      this.table.tHead.rows[0].setAttribute('aria-rowindex', '1');
      this.body = this.table.tBodies[0];
      this.body.classList.add('sequence-drawn');
      const space = '<tr class="sequence-space" aria-hidden="true"><td colspan="6"></td></tr>';
      const sizingRows = Array.from(sizing, (index) => this.rowsHtml(index, index + 1));
      this.body.innerHTML = sizingRows.join('') + space + space;
      for (let i = 0; i < sizing.length; ++i) {
        const row = this.body.rows[i];
        row.setAttribute('class', 'sequence-sizing');
        row.setAttribute('aria-hidden', 'true');
      }
      this.above = this.body.rows[this.body.rows.length - 2];
      this.below = this.body.rows[this.body.rows.length - 1];
      this.first = this.last = 0;
      this.rowHeight = 0;
      this.draw();
    },

    count() { return Math.max(0, this.rowStart.length - 1); },

    text(from, to) { return utf8.decode(this.bytes.subarray(from, to)); },

    // Rows `from` to before `to`, as the module wrote them.
    rowsHtml(from, to) { return this.text(this.rowStart[from], this.rowStart[to]); },

    // Rows `from` to before `to` before the empty row below, each with its
    // place in the table.
    insert(from, to) {
      this.below.insertAdjacentHTML('beforebegin', this.rowsHtml(from, to));
      for (let row = this.below, index = to - 1; index >= from; --index) {
        row = row.previousElementSibling;
        row.setAttribute('aria-rowindex', String(index + 2));
      }
    },

    // Rows `first` to before `last` in place of those drawn.
    put(first, last) {
      while (this.above.nextSibling !== this.below) this.above.nextSibling.remove();
      this.insert(first, last);
      this.first = first;
      this.last = last;
    },

    setSpaces() {
      const height = (rows) => (rows * this.rowHeight).toFixed(2) + 'px';
      this.above.cells[0].style.height = height(this.first);
      this.below.cells[0].style.height = height(this.count() - this.last);
    },

    // The height of a row, measured on the rows drawn from the second: the
    // first shares no border with a row before it, as each of the others
    // does.
    measure() {
      if (this.last - this.first < 2) this.put(0, Math.min(this.count(), 41));
      const second = this.above.nextElementSibling.nextElementSibling;
      this.rowHeight = (this.below.getBoundingClientRect().top - second.getBoundingClientRect().top) /
        (this.last - this.first - 1) || 20;
    },

    // The rows in the window and a few on either side.
    draw() {
      if (!this.table || this.printed || this.box.offsetParent === null) return;
      const count = this.count();
      if (this.rowHeight === 0) this.measure();
      this.setSpaces();
      const start = this.above.getBoundingClientRect().top;  // of the first row, in the window
      const first = Math.max(0, Math.min(count, Math.floor(-start / this.rowHeight) - 8));
      const last = Math.max(first, Math.min(count,
        Math.ceil((window.innerHeight - start) / this.rowHeight) + 8));
      if (first !== this.first || last !== this.last) {
        this.put(first, last);
        this.setSpaces();
      }
      // Rows taller than measured (a cell that wraps in a narrow window)
      // are followed by more until the window is filled.
      while (this.last < count && this.below.getBoundingClientRect().top < window.innerHeight) {
        const more = Math.min(count, this.last + 16);
        this.insert(this.last, more);
        this.last = more;
        this.setSpaces();
      }
    },

    // A new width can make rows of another height.
    resized() {
      const width = this.box.clientWidth;
      if (width === this.width) return;
      this.width = width;
      this.rowHeight = 0;
      this.draw();
    },

    beforePrint() {
      if (!this.table || this.printed) return;
      this.printed = Array.from(this.body.rows);
      this.body.innerHTML = this.rowsHtml(0, this.count());
    },

    afterPrint() {
      if (!this.printed) return;
      this.body.replaceChildren(...this.printed);
      this.printed = null;
      this.draw();
    },
  };
  window.addEventListener('scroll', () => sequence.draw(), { passive: true });
  window.addEventListener('beforeprint', () => sequence.beforePrint());
  window.addEventListener('afterprint', () => sequence.afterPrint());
  new ResizeObserver(() => sequence.resized()).observe(sequence.box);

  // The stitch player over the picture (stitch_player.js).
  const player = stitchPlayer.create({
    figure: byId('picture'), canvas: byId('player-canvas'), slider: byId('position'),
    button: byId('play'), status: byId('player-status'), section: byId('player'),
  });

  byId('print').addEventListener('click', () => window.print());

  const input = byId('files');
  input.addEventListener('change', () => {
    addFiles(Array.from(input.files));
    input.value = '';
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dropping');
  });
  const folderInput = byId('folder-files');
  folderInput.addEventListener('change', () => {
    showFolder(folderView.fromInput(folderInput.files));
    folderInput.value = '';
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    // What is dropped is known only while the drop is handled.
    const entries = Array.from(event.dataTransfer.items || [], (item) =>
      item.kind === 'file' && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null)
      .filter(Boolean);
    if (entries.some((entry) => entry.isDirectory)) {
      folderView.fromEntries(entries).then(showFolder,
        (error) => say('The page could not read what was dropped: ' + error.message));
    } else {
      addFiles(Array.from(event.dataTransfer.files));
    }
  });

  say('Loading…');
  load_stichel().then((module) => {
    stichel = module;
    // The sheet's style, before the page's own, which follows it.
    const style = document.createElement('style');
    style.textContent = utf8.decode(partBytes(PART.style));
    document.head.insertBefore(style, document.head.querySelector('style'));
    say('');
    document.body.dataset.ready = 'true';
  }, (error) => say('The page could not start: ' + error));
})();
