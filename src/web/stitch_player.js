// The stitch player, shared by the web page and the gallery's sheets: the
// design as far as it is sewn, painted on a canvas from the module's
// drawing, and the controls that move it (a slider, a button, the keys)
// with the text that says where it is. It is made for the elements it is
// given, and reads nothing of the page around them.
var stitchPlayer = (function () {
  'use strict';

  // The design as far as it is sewn, painted on a canvas from the module's
  // drawing (player_drawing.h), in its order: the runs one after another,
  // each run's edges under its thread, the rings over everything.
  //
  // Every redraw is bounded: the canvas as painted at every `span`
  // stitches is kept in layers (what lies under the run being sewn, that
  // run's edges and its thread so far, the rings), and a redraw puts the
  // nearest layers below the position together and paints at most `span`
  // stitches more, in the same order.
  class Sewing {
    constructor(drawing, stops) {
      const read = moduleCalls.readDrawing(drawing);
      this.d = drawing;
      this.box = read.box;
      this.fabric = read.fabric;
      this.count = read.count;
      this.shadow = read.shadow;
      this.runStarts = [];
      for (let i = 0; i < stops.length; i += 3) this.runStarts.push(stops[i]);
      if (this.runStarts.length === 0) this.runStarts.push(0);
      this.runs = this.runStarts.map(() => ({ edge: [], thread: [] }));
      this.rings = [];
      this.shapes = [];
      // The jumps that the sewn look trims, by the stitch each ends at.
      this.jumps = new Map();
      for (const shape of read.shapes) {
        shape.path = null;
        shape.lengths = null;
        this.shapes.push(shape);
        if (shape.kind === 2) {
          this.rings.push(shape);
        } else if (shape.kind === 3) {
          for (let k = 1; k < shape.stitches; ++k) this.jumps.set(shape.first + k, shape);
        } else {
          this.runs[this.runOf(shape.first)][shape.edge ? 'edge' : 'thread'].push(shape);
        }
      }
      this.stitches = read.stitches;
      this.span = 8192;
      this.kept = [];
      this.size = [0, 0];
    }

    // The run that stitch `index` (from 0) is sewn in.
    runOf(index) {
      const starts = this.runStarts;
      let low = 0, high = starts.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (starts[middle] <= index) low = middle; else high = middle - 1;
      }
      return low;
    }

    // The SVG's viewBox fitted into a canvas of `w` by `h` pixels and
    // centered, as the picture is shown.
    place(context, [w, h] = this.size) {
      const [x, y, width, height] = this.box;
      const scale = Math.min(w / width, h / height);
      context.setTransform(scale, 0, 0, scale,
        (w - width * scale) / 2 - x * scale, (h - height * scale) / 2 - y * scale);
      context.lineCap = 'round';
      context.lineJoin = 'round';
      return scale;
    }

    layer(size = this.size) {
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = size;
      const context = canvas.getContext('2d');
      this.place(context, size);
      return { canvas, context };
    }

    copy(layer) {
      const copy = this.layer();
      this.put(copy.context, layer);
      return copy;
    }

    put(context, layer) {
      if (!layer) return;
      context.save();
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.drawImage(layer.canvas, 0, 0);
      context.restore();
    }

    // The length along a dashed stroke to its point `index`, where its
    // dashes go on.
    along(shape, index) {
      if (!shape.lengths) {
        const d = this.d, lengths = new Float64Array(shape.stitches);
        for (let i = 1; i < shape.stitches; ++i) {
          const p = shape.point + 2 * i;
          lengths[i] = lengths[i - 1] + Math.hypot(d[p] - d[p - 2], d[p + 1] - d[p - 1]);
        }
        shape.lengths = lengths;
      }
      return shape.lengths[index];
    }

    // Paints what of `shape` is sewn with the stitches from `from` to
    // before `to`: a stroke's segments that end at those stitches, a dot
    // or a ring whose first stitch is one of them.
    paintShape(context, shape, from, to) {
      const d = this.d;
      if (shape.kind !== 0) {
        if (shape.first < from || shape.first >= to) return;
        if (!shape.path) {
          shape.path = new Path2D();
          shape.path.arc(d[shape.point], d[shape.point + 1], shape.radius, 0, 2 * Math.PI);
        }
        if (shape.kind === 1) {
          context.fillStyle = shape.color;
          context.fill(shape.path);
        } else {
          context.strokeStyle = shape.color;
          context.lineWidth = shape.width;
          context.setLineDash([]);
          context.stroke(shape.path);
        }
        return;
      }
      const last = shape.first + shape.stitches - 1;
      const begin = Math.max(shape.first + 1, from), end = Math.min(last, to - 1);
      if (begin > end) return;
      let path;
      if (begin === shape.first + 1 && end === last) {
        if (!shape.path) shape.path = this.line(shape, shape.first, last);
        path = shape.path;
      } else {
        path = this.line(shape, begin - 1, end);
      }
      context.strokeStyle = shape.color;
      context.lineWidth = shape.width;
      if (shape.dash) {
        context.setLineDash([shape.dash, shape.gap]);
        context.lineDashOffset = this.along(shape, begin - 1 - shape.first);
      } else {
        context.setLineDash([]);
      }
      context.stroke(path);
    }

    // The stroke's points from stitch `from` to stitch `to`, both in.
    line(shape, from, to) {
      const d = this.d, path = new Path2D();
      let p = shape.point + 2 * (from - shape.first);
      path.moveTo(d[p], d[p + 1]);
      for (let i = from + 1; i <= to; ++i) {
        p += 2;
        path.lineTo(d[p], d[p + 1]);
      }
      return path;
    }

    paintRun(context, run, part, from, to) {
      for (const shape of this.runs[run][part]) this.paintShape(context, shape, from, to);
    }

    // Runs `from` to before `to` whole.
    paintRuns(context, from, to) {
      for (let run = from; run < to; ++run) {
        this.paintRun(context, run, 'edge', 0, Infinity);
        this.paintRun(context, run, 'thread', 0, Infinity);
      }
    }

    paintRings(context, from, to) {
      for (const ring of this.rings) this.paintShape(context, ring, from, to);
    }

    // The layers at stitch `at`, made from those at the stitch before.
    keep(before, at) {
      const run = this.runOf(at - 1);
      const layers = { at, run, base: before.base, edge: before.edge, thread: before.thread,
                       rings: before.rings };
      const grow = (layer, paint) => {
        const grown = layer ? this.copy(layer) : this.layer();
        paint(grown.context);
        return grown;
      };
      if (run === before.run) {
        if (this.runs[run].edge.length) {
          layers.edge = grow(before.edge, (c) => this.paintRun(c, run, 'edge', before.at, at));
        }
        layers.thread = grow(before.thread, (c) => this.paintRun(c, run, 'thread', before.at, at));
      } else {
        layers.base = grow(before.base, (c) => {
          this.put(c, before.edge);
          this.paintRun(c, before.run, 'edge', before.at, Infinity);
          this.put(c, before.thread);
          this.paintRun(c, before.run, 'thread', before.at, Infinity);
          this.paintRuns(c, before.run + 1, run);
        });
        layers.edge = this.runs[run].edge.length
          ? grow(null, (c) => this.paintRun(c, run, 'edge', 0, at)) : null;
        layers.thread = grow(null, (c) => this.paintRun(c, run, 'thread', 0, at));
      }
      if (this.rings.length) layers.rings = grow(before.rings, (c) => this.paintRings(c, before.at, at));
      return layers;
    }

    layersBelow(sewn, width, height) {
      if (this.size[0] !== width || this.size[1] !== height) {
        this.size = [width, height];
        this.threads = null;
        const base = this.layer();
        // With a shadow the threads lie on nothing, and cast it on the
        // fabric as they are put on the canvas.
        if (!this.shadow) {
          base.context.fillStyle = this.fabric;
          base.context.fillRect(...this.box);
        }
        this.kept = [{ at: 0, run: 0, base, edge: null, thread: null, rings: null }];
      }
      const wanted = Math.floor(sewn / this.span);
      while (this.kept.length <= wanted) {
        const before = this.kept[this.kept.length - 1];
        this.kept.push(this.keep(before, before.at + this.span));
      }
      return this.kept[wanted];
    }

    // Paints the first `sewn` stitches, and the needle over the last.
    paint(canvas, sewn) {
      const layers = this.layersBelow(sewn, canvas.width, canvas.height);
      const shown = canvas.getContext('2d');
      shown.setTransform(1, 0, 0, 1, 0, 0);
      shown.clearRect(0, 0, canvas.width, canvas.height);
      const scale = this.place(shown);
      // The threads into a canvas of their own, to cast their shadow.
      if (this.shadow && !this.threads) this.threads = this.layer();
      const context = this.shadow ? this.threads.context : shown;
      if (this.shadow) {
        context.save();
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.clearRect(0, 0, canvas.width, canvas.height);
        context.restore();
      }
      const run = sewn > 0 ? this.runOf(sewn - 1) : 0;
      this.put(context, layers.base);
      this.put(context, layers.edge);
      if (run === layers.run) {
        this.paintRun(context, run, 'edge', layers.at, sewn);
        this.put(context, layers.thread);
        this.paintRun(context, run, 'thread', layers.at, sewn);
      } else {
        this.paintRun(context, layers.run, 'edge', layers.at, Infinity);
        this.put(context, layers.thread);
        this.paintRun(context, layers.run, 'thread', layers.at, Infinity);
        this.paintRuns(context, layers.run + 1, run);
        this.paintRun(context, run, 'edge', 0, sewn);
        this.paintRun(context, run, 'thread', 0, sewn);
      }
      this.put(context, layers.rings);
      this.paintRings(context, layers.at, sewn);
      if (this.shadow) this.castShadow(shown, this.threads.canvas, scale);
      // A jump is seen only while it is the stitch being sewn, thin.
      const jump = sewn > 1 ? this.jumps.get(sewn - 1) : undefined;
      if (jump) {
        const from = 2 * (sewn - 2);
        shown.beginPath();
        shown.moveTo(this.stitches[from], this.stitches[from + 1]);
        shown.lineTo(this.stitches[from + 2], this.stitches[from + 3]);
        shown.strokeStyle = jump.color;
        shown.lineWidth = jump.width;
        shown.setLineDash([]);
        shown.stroke();
      }
      if (sewn > 0) this.paintNeedle(shown, sewn - 1, scale);
    }

    // The whole design as its picture shows it, with no jump and no
    // needle, at the canvas's size: painted straight, not from the kept
    // layers, which stay those of the player's size.
    paintWhole(canvas) {
      const shown = canvas.getContext('2d');
      shown.setTransform(1, 0, 0, 1, 0, 0);
      shown.clearRect(0, 0, canvas.width, canvas.height);
      const size = [canvas.width, canvas.height];
      const scale = this.place(shown, size);
      const threads = this.shadow ? this.layer(size) : null;
      const context = threads ? threads.context : shown;
      if (!threads) {
        context.fillStyle = this.fabric;
        context.fillRect(...this.box);
      }
      this.paintRuns(context, 0, this.runs.length);
      this.paintRings(context, 0, Infinity);
      if (threads) this.castShadow(shown, threads.canvas, scale);
    }

    // The fabric, and the threads painted on `threads` put over it with
    // the shadow that they cast.
    castShadow(shown, threads, scale) {
      shown.fillStyle = this.fabric;
      shown.fillRect(...this.box);
      const s = this.shadow, px = (units) => units * scale + 'px';
      // drop-shadow's radius is twice the Gaussian's deviation.
      shown.save();
      shown.setTransform(1, 0, 0, 1, 0, 0);
      shown.filter = 'drop-shadow(' + px(s.right) + ' ' + px(s.down) + ' ' + px(2 * s.blur) +
        ' rgba(0,0,0,' + s.opacity + '))';
      shown.drawImage(threads, 0, 0);
      shown.restore();
    }

    // The needle over the last stitch sewn: a ring dark and light, seen on
    // any thread and fabric.
    paintNeedle(context, stitch, scale) {
      const x = this.stitches[2 * stitch], y = this.stitches[2 * stitch + 1];
      const pixel = (window.devicePixelRatio || 1) / scale;
      context.setLineDash([]);
      for (const [color, width] of [['#000', 4], ['#fff', 2]]) {
        context.beginPath();
        context.arc(x, y, 7 * pixel, 0, 2 * Math.PI);
        context.strokeStyle = color;
        context.lineWidth = width * pixel;
        context.stroke();
      }
    }
  }

  // The player over the given elements: `figure` (the picture's box, which
  // the canvas covers), `canvas`, `slider` (a range), `button` (play and
  // pause), `status` (the text of the position) and `section` (shown only
  // with a design to play, and where the keys are taken). At the last
  // stitch the figure's own picture is shown and the canvas hidden, unless
  // `paintsWhole`, for a figure without a picture of its own, where the
  // canvas shows the whole design there.
  class Player {
    constructor({ figure, canvas, slider, button, status, section }, { paintsWhole = false } = {}) {
      Object.assign(this, { figure, canvas, slider, button, status, section, paintsWhole });
      this.sewing = null;
      this.stops = new Uint32Array(0);
      this.count = 0;
      this.playing = false;
      this.printing = false;
      this.lastFrame = 0;
      this.listen();
    }

    listen() {
      this.slider.addEventListener('input', () => {
        this.pause();
        this.show(this.position());
      });
      this.button.addEventListener('click', () => (this.playing ? this.pause() : this.play()));
      this.section.addEventListener('keydown', (event) => this.key(event));
      new ResizeObserver(() => {
        if (this.sewing && !this.printing && (this.paintsWhole || this.position() < this.count)) {
          this.paint(this.position());
        }
      }).observe(this.figure);
    }

    key(event) {
      if (event.altKey || event.ctrlKey || event.metaKey) return;
      const key = event.key;
      if (key === ' ' && event.target === this.slider) {
        this.playing ? this.pause() : this.play();
      } else if (key === 'PageUp' || key === 'PageDown') {
        this.pause();
        this.stepStop(key === 'PageDown' ? 1 : -1);
      } else if (event.target !== this.slider &&
                 ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'].includes(key)) {
        this.pause();
        this.show(this.position() + (key === 'ArrowRight' || key === 'ArrowUp' ? 1 : -1));
      } else {
        return;
      }
      event.preventDefault();
    }

    // `drawing` (player_drawing.h) with its `stops`, at `sewn` stitches,
    // or the whole design.
    load(drawing, stops, sewn) {
      this.pause();
      this.stops = stops;
      this.sewing = drawing.length ? new Sewing(drawing, stops) : null;
      this.count = this.sewing ? this.sewing.count : 0;
      this.slider.max = String(this.count);
      this.slider.value = String(this.count);
      this.slider.disabled = this.count === 0;
      this.button.disabled = this.count === 0;
      this.section.hidden = !this.sewing;
      this.show(sewn === undefined ? this.count : sewn);
      // The layers made once the page is shown, not at the first redraw.
      const sewing = this.sewing;
      if (sewing) setTimeout(() => sewing === this.sewing && this.size() && sewing.layersBelow(
        this.count, this.canvas.width, this.canvas.height), 0);
    }

    // The canvas at the picture's size in device pixels; false while the
    // picture is not laid out.
    size() {
      const box = this.figure.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      const width = Math.round(box.width * ratio), height = Math.round(box.height * ratio);
      if (width === 0 || height === 0) return false;
      if (this.canvas.width !== width || this.canvas.height !== height) {
        this.canvas.width = width;
        this.canvas.height = height;
      }
      return true;
    }

    paint(sewn) {
      if (!this.size()) return;
      if (sewn < this.count) this.sewing.paint(this.canvas, sewn);
      else this.sewing.paintWhole(this.canvas);
    }

    // The stop that stitch number `stitch` (from 1) is in, from 0.
    stopOf(stitch) {
      const stops = this.stops;
      let low = 0, high = stops.length / 3 - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (stops[middle * 3] < stitch) low = middle; else high = middle - 1;
      }
      return low;
    }

    show(sewn) {
      sewn = Math.max(0, Math.min(this.count, sewn));
      this.slider.value = String(sewn);
      const whole = sewn === this.count;
      this.figure.classList.toggle('playing', !whole);
      const painted = this.sewing !== null && (!whole || this.paintsWhole);
      this.canvas.hidden = !painted;
      if (painted && !this.printing) this.paint(sewn);
      this.describe(sewn);
    }

    describe(sewn) {
      if (!this.sewing) {
        this.status.textContent = '';
        return;
      }
      let text = 'Stitch ' + sewn.toLocaleString('en') + ' of ' + this.count.toLocaleString('en');
      const stopCount = this.stops.length / 3;
      if (sewn > 0 && stopCount > 0) {
        const stop = this.stopOf(sewn);
        const color = this.stops[stop * 3 + 2].toString(16).padStart(6, '0');
        text += ', stop ' + (stop + 1) + ' of ' + stopCount + ', color ' + this.stops[stop * 3 + 1] +
          ' (#' + color + ')';
      }
      this.status.textContent = text;
      this.slider.setAttribute('aria-valuetext', text);
    }

    position() { return Number(this.slider.value); }

    // Page Down: the end of this stop, or of the next when at its end;
    // Page Up: the end of the stop before.
    stepStop(direction) {
      const sewn = this.position();
      const ends = [0];
      for (let i = 3; i < this.stops.length; i += 3) ends.push(this.stops[i]);
      ends.push(this.count);
      const target = direction > 0 ? ends.find((end) => end > sewn)
        : ends.slice().reverse().find((end) => end < sewn);
      this.show(target === undefined ? (direction > 0 ? this.count : 0) : target);
    }

    play() {
      if (this.count === 0) return;
      if (this.position() >= this.count) this.show(0);
      this.playing = true;
      // Read out when paused, not at every frame.
      this.status.setAttribute('aria-live', 'off');
      this.button.textContent = 'Pause';
      this.button.setAttribute('aria-pressed', 'true');
      this.lastFrame = performance.now();
      requestAnimationFrame((time) => this.tick(time));
    }

    pause() {
      this.playing = false;
      this.status.setAttribute('aria-live', 'polite');
      this.button.textContent = 'Play';
      this.button.setAttribute('aria-pressed', 'false');
    }

    // About twenty seconds for a whole design, and no fewer than 30
    // stitches a second.
    tick(time) {
      if (!this.playing) return;
      const perSecond = Math.max(30, this.count / 20);
      const step = Math.max(1, Math.round(((time - this.lastFrame) / 1000) * perSecond));
      this.lastFrame = time;
      const next = Math.min(this.count, this.position() + step);
      this.show(next);
      if (next >= this.count) {
        this.pause();
        return;
      }
      requestAnimationFrame((t) => this.tick(t));
    }

    // The whole design painted on the canvas at `width` by `height`
    // pixels, finer than the screen's, for a printed page; afterPrint()
    // goes back to the position shown, at the screen's size.
    beforePrint(width, height) {
      if (!this.sewing) return;
      this.pause();
      this.printing = true;
      this.canvas.width = width;
      this.canvas.height = height;
      this.canvas.hidden = false;
      this.sewing.paintWhole(this.canvas);
    }

    afterPrint() {
      if (!this.printing) return;
      this.printing = false;
      this.show(this.position());
    }
  }

  return { create: (elements, options) => new Player(elements, options) };
})();
