// A gallery's sheet: the stitch player over the design's own bytes, which
// the sheet's design script sets in stichelDesign (base64), read by the
// tools' walk in the module and drawn by the shared player. At rest its
// canvas shows the whole design in place of the sheet's still picture,
// and paints it finer for a printed page. Where the player cannot start,
// the still picture stays, and the sheet says why.
(function () {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const section = byId('player'), canvas = byId('player-canvas');
  // A sheet without the design's picture, or without the design, has no
  // player.
  if (!section || !canvas) return;
  const PART = moduleCalls.PART;

  // The still picture again, and why.
  function fail(why) {
    section.hidden = true;
    canvas.hidden = true;
    byId('still').hidden = false;
    const note = byId('player-note');
    note.textContent = 'The stitch player could not start: ' + why + '.';
    note.hidden = false;
    document.body.dataset.player = 'failed';
  }

  // The printed picture is 80 mm wide and high (the sheet's style),
  // painted at about 300 dots an inch.
  const printedPixels = Math.round((80 / 25.4) * 300);

  // The design's drawings in both looks and its stops, from the module.
  function sew(stichel, bytes, name) {
    const noRoom = 'the page\'s memory cannot hold the design';
    if (!moduleCalls.putInput(stichel, bytes, name)) throw new Error(noRoom);
    if (stichel._stichel_sew() > 1) throw new Error(noRoom);
    const sewn = moduleCalls.partFloats(stichel, PART.drawing);
    if (sewn.length === 0) throw new Error('the file holds no design to draw');
    if (moduleCalls.readDrawing(sewn).count === 0) throw new Error('the design has no stitches');
    return {
      sewn, plan: moduleCalls.partFloats(stichel, PART.planDrawing),
      stops: moduleCalls.partWords(stichel, PART.stops),
    };
  }

  function start(design) {
    const plan = byId('plan-look');
    const player = stitchPlayer.create({
      figure: byId('picture'), canvas, slider: byId('position'), button: byId('play'),
      status: byId('player-status'), section,
    }, { paintsWhole: true });
    plan.checked = document.body.dataset.look === 'plan';
    const drawing = () => (plan.checked ? design.plan : design.sewn);
    player.load(drawing(), design.stops);
    byId('still').hidden = true;
    plan.addEventListener('change', () => player.load(drawing(), design.stops, player.position()));
    window.addEventListener('beforeprint', () => player.beforePrint(printedPixels, printedPixels));
    window.addEventListener('afterprint', () => player.afterPrint());
    document.body.dataset.player = 'ready';
  }

  if (typeof stichelDesign !== 'string') {
    fail('the design\'s data did not load');
    return;
  }
  let bytes;
  try {
    // A loop, which takes a twentieth of the time of Uint8Array.from with
    // a function for the 2 MiB of the largest design carried.
    const text = atob(stichelDesign);
    bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  } catch (error) {
    fail('the design\'s data is damaged (' + error.message + ')');
    return;
  }
  const name = document.querySelector('h1')?.textContent ?? '';
  load_stichel().then((stichel) => {
    try {
      start(sew(stichel, bytes, name));
    } catch (error) {
      fail(error.message);
    }
  }, (error) => fail('its module did not load (' + error + ')'));
})();
