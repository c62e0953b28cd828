// How fast the first page of a gallery opens in headless Chromium:
//
//   node bench/gallery_first_page.js URL [RUNS]
//
// e.g. file:///tmp/g/index.html. Each run opens URL in a fresh tab through
// the browser's DevTools pipe (no package needed) and prints one JSON line:
// the navigation's DOMContentLoaded and load event, "interactive" (the end
// of the last task over 50 ms, or DOMContentLoaded when there is none),
// the longest task, and the time a search typed into the field (QUERY,
// default "rose") takes to show its matches, the first time and again.
// Times in milliseconds from the start of the navigation.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const url = process.argv[2];
const runs = Number(process.argv[3] || 5);
if (!url) {
  console.error('usage: node gallery_first_page.js URL [RUNS]');
  process.exit(1);
}
const query = process.env.QUERY || 'rose';
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gallery-bench-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--user-data-dir=' + profile, '--remote-debugging-pipe', '--window-size=1280,900'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = spawn(process.env.BROWSER || 'chromium-headless-shell', args,
                      {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});

// DevTools messages are JSON, each ended by a NUL byte.
let nextId = 1;
const replies = new Map();
const listeners = [];
let pending = Buffer.alloc(0);
browser.stdio[4].on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  for (let end; (end = pending.indexOf(0)) >= 0;) {
    const message = JSON.parse(pending.subarray(0, end).toString());
    pending = pending.subarray(end + 1);
    if (message.id && replies.has(message.id)) {
      replies.get(message.id)(message);
      replies.delete(message.id);
    } else {
      listeners.forEach((listener) => listener(message));
    }
  }
});
function send(method, params, sessionId) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({id, method, params: params || {}, sessionId}) + '\0');
  return new Promise((resolve, reject) => replies.set(id, (message) =>
    message.error ? reject(new Error(JSON.stringify(message.error))) : resolve(message.result)));
}
function event(method, sessionId) {
  return new Promise((resolve) => {
    const listener = (message) => {
      if (message.method !== method || message.sessionId !== sessionId) return;
      listeners.splice(listeners.indexOf(listener), 1);
      resolve(message.params);
    };
    listeners.push(listener);
  });
}
async function evaluate(expression, sessionId) {
  const {result} = await send('Runtime.evaluate',
                              {expression, returnByValue: true, awaitPromise: true}, sessionId);
  return result.value;
}

(async () => {
  for (let run = 0; run < runs; ++run) {
    const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
    await send('Page.enable', {}, sessionId);
    await send('Runtime.enable', {}, sessionId);
    await send('Page.addScriptToEvaluateOnNewDocument', {source:
      'window.__tasks = []; new PerformanceObserver((list) => { for (const e of list.getEntries())' +
      ' window.__tasks.push([e.startTime, e.duration]); }).observe({type: "longtask"});'},
               sessionId);
    const loaded = event('Page.loadEventFired', sessionId);
    await send('Page.navigate', {url}, sessionId);
    await loaded;
    const times = await evaluate(`(() => {
      const t = performance.getEntriesByType('navigation')[0];
      const ends = window.__tasks.map(([start, length]) => start + length);
      return {domContentLoaded: Math.round(t.domContentLoadedEventEnd),
              load: Math.round(t.loadEventEnd),
              interactive: Math.round(Math.max(t.domContentLoadedEventEnd, ...ends)),
              longestTask: Math.round(Math.max(0, ...window.__tasks.map(([, length]) => length))),
              cards: document.querySelectorAll('article.design').length};
    })()`, sessionId);
    const search = await evaluate(`(async () => {
      const field = document.getElementById('search');
      if (!field) return null;
      const type = (text) => {
        const start = performance.now();
        field.value = text;
        field.dispatchEvent(new Event('input'));
        return Math.round(performance.now() - start);
      };
      const first = type(${JSON.stringify(query)});
      const said = document.getElementById('matches').textContent;
      return {first, again: type(${JSON.stringify(query)} + 'x'), said};
    })()`, sessionId);
    console.log(JSON.stringify({...times, search}));
    await send('Target.closeTarget', {targetId});
  }
  browser.kill();
  fs.rmSync(profile, {recursive: true, force: true});
})().catch((error) => {
  console.error(error);
  browser.kill();
  process.exit(1);
});
