// A painter of a folder's cards, in a Web Worker that the page makes from
// its module, the calls into it (module_calls.js) and this script, so that reading and painting many designs
// leaves the page free to scroll and type. Each job is a design file with
// its path within the folder; the answer is its search record, as the
// gallery's search data holds it, and, when a size is asked for, its
// thumbnail: the module's drawing of it (player_drawing.h), the picture in
// the default look, painted whole at that size on its longer side.
'use strict';

const PART = moduleCalls.PART;
const utf8 = new TextDecoder('utf-8');
let stichel = null;
const partBytes = (which) => moduleCalls.partBytes(stichel, which);
let busy = false;
const jobs = [];

// The drawing painted whole, as the page's player paints it at its last
// stitch: the shapes in their order, the rings over everything, the
// jumps that the sewn look trims left out, and the threads' shadow, where
// the look has one, cast on the fabric.
function paint(d, size) {
  const drawing = moduleCalls.readDrawing(d);
  const [x, y, width, height] = drawing.box;
  const scale = size / Math.max(width, height);
  const canvas = new OffscreenCanvas(Math.max(1, Math.round(width * scale)),
                                     Math.max(1, Math.round(height * scale)));
  const shown = canvas.getContext('2d');
  const fabric = drawing.fabric;
  const shadow = drawing.shadow;
  // With a shadow, the threads on a canvas of their own, which casts it.
  const threads = shadow ? new OffscreenCanvas(canvas.width, canvas.height) : canvas;
  const context = threads.getContext('2d');
  if (!shadow) {
    context.fillStyle = fabric;
    context.fillRect(0, 0, canvas.width, canvas.height);
  }
  context.setTransform(scale, 0, 0, scale, -x * scale, -y * scale);
  context.lineCap = 'round';
  context.lineJoin = 'round';
  const rings = [];
  const paintShape = (shape) => {
    const point = shape.point;
    context.beginPath();
    if (shape.kind === 0) {
      context.moveTo(d[point], d[point + 1]);
      for (let i = 1; i < shape.stitches; ++i) {
        context.lineTo(d[point + 2 * i], d[point + 2 * i + 1]);
      }
      context.setLineDash(shape.dash ? [shape.dash, shape.gap] : []);
      context.strokeStyle = shape.color;
      context.lineWidth = shape.width;
      context.stroke();
    } else {
      context.arc(d[point], d[point + 1], shape.radius, 0, 2 * Math.PI);
      if (shape.kind === 1) {
        context.fillStyle = shape.color;
        context.fill();
      } else {
        context.setLineDash([]);
        context.strokeStyle = shape.color;
        context.lineWidth = shape.width;
        context.stroke();
      }
    }
  };
  for (const shape of drawing.shapes) {
    if (shape.kind === 2) rings.push(shape);
    else if (shape.kind !== 3) paintShape(shape);
  }
  rings.forEach(paintShape);
  if (shadow) {
    shown.fillStyle = fabric;
    shown.fillRect(0, 0, canvas.width, canvas.height);
    const px = (units) => units * scale + 'px';
    // drop-shadow's radius is twice the Gaussian's deviation.
    shown.filter = 'drop-shadow(' + px(shadow.right) + ' ' + px(shadow.down) + ' ' +
      px(2 * shadow.blur) + ' rgba(0,0,0,' + shadow.opacity + '))';
    shown.drawImage(threads, 0, 0);
  }
  // WebP where the browser writes it, a tenth of the PNG's size; else PNG.
  return canvas.convertToBlob({ type: 'image/webp', quality: 0.85 });
}

// The record's text as a script reads it in the gallery's search data,
// where its fields are escaped as in a string literal of JSON's form.
function recordText(escaped) {
  const separators = escaped.replace(/[\x1e\x1f]/g, (c) => '\\u00' + c.charCodeAt(0).toString(16));
  return JSON.parse('"' + separators + '"');
}

async function answer(job) {
  if (moduleCalls.tooLarge(stichel, job.file)) {
    const largest = moduleCalls.largestInput(stichel);
    return { id: job.id, failure: 'larger than the ' + largest / 1048576 + ' MiB the page opens' };
  }
  let bytes;
  try {
    bytes = new Uint8Array(await job.file.arrayBuffer());
  } catch (error) {
    return { id: job.id, failure: 'the browser could not read the file (' + error.message + ')' };
  }
  if (!moduleCalls.putInput(stichel, bytes, job.path)) {
    throw new Error('the page\'s memory cannot hold the file');
  }
  if (stichel._stichel_catalogue(job.size > 0 ? 1 : 0) !== 0) {
    return { id: job.id, failure: 'the page\'s memory cannot hold the design' };
  }
  const record = recordText(utf8.decode(partBytes(PART.cardRecord)));
  let thumbnail = null;
  if (job.size > 0) {
    const drawing = moduleCalls.partFloats(stichel, PART.cardDrawing);
    if (drawing.length > 0) thumbnail = await paint(drawing, job.size);
  }
  return { id: job.id, record, thumbnail };
}

// One job at a time, in the order they came.
async function work() {
  if (busy || !stichel) return;
  busy = true;
  while (jobs.length > 0) {
    const job = jobs.shift();
    let result;
    try {
      result = await answer(job);
    } catch (error) {
      result = { id: job.id, failure: String(error.message || error) };
    }
    postMessage(result);
  }
  busy = false;
}

self.onmessage = (event) => {
  jobs.push(event.data);
  work();
};

load_stichel().then((module) => {
  stichel = module;
  postMessage({ ready: true });
  work();
}, (error) => postMessage({ broken: String(error) }));
