// The calls into the module (web_module.cpp) that the page, the folder's
// workers and the gallery's sheets make alike, each into its own module:
// the numbers of its parts, a part taken out, the largest file it opens, a
// file handed to it, and its drawing of a design read. The page's script,
// the workers' and the sheets' all hold this one.
var moduleCalls = (function () {
  'use strict';

  // The module's parts, by the numbers that it gives them by.
  const PART = {
    listing: 0, picture: 1, json: 2, facts: 3, sequence: 4, message: 5,
    drawing: 6, stops: 7, style: 8, sequenceRows: 9, sizingRows: 10, planPicture: 11,
    planDrawing: 12, cardRecord: 13, cardDrawing: 14,
  };

  // The bytes of a part, taken from the module's memory as it is after
  // the calls that may grow it.
  function partBytes(stichel, which) {
    const start = stichel._stichel_part(which);
    const size = stichel._stichel_part_size(which);
    return stichel.HEAPU8.slice(start, start + size);
  }

  // A part of 32-bit numbers, or of floats.
  function partWords(stichel, which) {
    const bytes = partBytes(stichel, which);
    return new Uint32Array(bytes.buffer, 0, bytes.length / 4);
  }
  function partFloats(stichel, which) {
    const bytes = partBytes(stichel, which);
    return new Float32Array(bytes.buffer, 0, bytes.length / 4);
  }

  // The most bytes of a file that the page opens, which its memory holds
  // with all that the page shows of it.
  function largestInput(stichel) { return stichel._stichel_largest_input(); }

  // Whether `file` is larger than the page opens, so that it is not read.
  function tooLarge(stichel, file) { return file.size > largestInput(stichel); }

  // Copies `bytes` into the room that `room(size)` makes in the module,
  // which may grow the module's memory and so take its former view away;
  // false where the memory has no room.
  function put(stichel, room, bytes) {
    const at = room(bytes.length);
    if (at === 0 && bytes.length > 0) return false;
    stichel.HEAPU8.set(bytes, at);
    return true;
  }

  // Hands a file's bytes and its name to the module, for it to open or
  // catalogue next; false where its memory cannot hold them.
  function putInput(stichel, bytes, name) {
    return put(stichel, stichel._stichel_input, bytes) &&
      put(stichel, stichel._stichel_input_name, new TextEncoder().encode(name));
  }

  // The module's drawing of a design (player_drawing.h), read once for the
  // page's player and the folder's thumbnails alike: its box, fabric,
  // count of stitches, shadow, shapes in painting order (each shape's
  // points are at `point` in the drawing) and the stitches' points.
  function readDrawing(d) {
    const shapeCount = d[8], shapeSize = 12, shapesAt = 14;
    const pointsAt = shapesAt + shapeCount * shapeSize;
    const shapes = [];
    let pointsEnd = pointsAt;
    for (let i = 0; i < shapeCount; ++i) {
      const s = shapesAt + i * shapeSize;
      const shape = {
        kind: d[s], color: 'rgb(' + d[s + 1] + ',' + d[s + 2] + ',' + d[s + 3] + ')',
        width: d[s + 4], radius: d[s + 5], dash: d[s + 6], gap: d[s + 7],
        first: d[s + 8], stitches: d[s + 9], point: pointsAt + d[s + 10] * 2,
        edge: d[s + 11] !== 0,
      };
      shapes.push(shape);
      // A sheen has its thread's points.
      const line = shape.kind === 0 || shape.kind === 3;
      pointsEnd = Math.max(pointsEnd, shape.point + (line ? shape.stitches * 2 : 2));
    }
    const count = d[7];
    return {
      box: [d[0], d[1], d[2], d[3]],
      fabric: 'rgb(' + d[4] + ',' + d[5] + ',' + d[6] + ')',
      count,
      // The threads' shadow in the sewn look, in the picture's units.
      shadow: d[13] > 0 ? { blur: d[10], right: d[11], down: d[12], opacity: d[13] } : null,
      shapes,
      stitches: d.subarray(pointsEnd, pointsEnd + count * 2),
    };
  }

  return { PART, partBytes, partWords, partFloats, largestInput, tooLarge, putInput, readDrawing };
})();
