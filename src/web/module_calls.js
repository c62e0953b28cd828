// The calls into the module (web_module.cpp) that the page and the
// folder's workers make alike, each into its own module: the numbers of
// its parts, a part taken out, the largest file it opens, and a file
// handed to it. The page's script and the workers' both hold this one.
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

  return { PART, partBytes, largestInput, tooLarge, putInput };
})();
