// The level workshop: the source in an editor beside the running game. The game
// module (tazzle.js, the same as the game page's) compiles, plays and checks the
// source through its exported functions (web_level_load, web_level_restart,
// web_level_check, web_level_code, web_level_decode) and tells this page of
// errors, cuts, wins and check reports through Module.workshop.tell.
'use strict';

var Module = (function () {
  const STORE = 'tazzle-workshop-source';  // localStorage key of the source
  const PAUSE_MS = 400;                      // an edit is compiled once typing pauses this long
  const LEVEL_LINK = '#level=';
  // A first level for an empty workshop: one ball, one rope, one pot.
  const STARTER = [
    '# My level: one cut drops the ball into its pot',
    'theme forest',
    'idea Cut the rope',
    '',
    'rig pot pot_red fixed 120 262.5',
    'node hook anchor 120 40',
    'node ball red 120 150',
    'rope hold hemp hook ball',
    '',
  ].join('\n');

  const $ = (id) => document.getElementById(id);
  const text = $('text');
  const lines = $('lines');
  const status = $('status');
  const report = $('report');
  const cutsShown = $('cuts');
  const link = $('link');
  const insert = $('insert');

  let ready = false;      // the game module runs and takes sources
  let pause = null;       // the timer of the pending compile
  let errorLine = 0;      // the line of the current compile error, or 0
  let attempt = [];       // the cut lines of the attempt in play
  let lastStep = -1;
  let winning = null;     // the cut lines of the last win
  const events = [];      // everything the game told, for the browser tests

  // An exported function of one string, called directly (the game may be waiting for its next frame);
  // its string answer, if any.
  function call(name, value) {
    const size = Module.lengthBytesUTF8(value) + 1;
    const at = Module._malloc(size);
    Module.stringToUTF8(value, at, size);
    const answer = Module['_' + name](at);
    Module._free(at);
    return answer ? Module.UTF8ToString(answer) : '';
  }

  // ---- the editor: a textarea with line numbers ----
  function number() {
    const count = text.value.split('\n').length;
    let html = '';
    for (let i = 1; i <= count; ++i) html += (i === errorLine ? '<span class="bad">' + i + '</span>' : i) + '\n';
    lines.innerHTML = html;
    lines.scrollTop = text.scrollTop;
  }
  text.addEventListener('scroll', () => { lines.scrollTop = text.scrollTop; });

  function say(element, message, kind) {
    element.textContent = message;
    element.className = kind || '';
  }

  // Kept after every edit, compiled after a pause.
  function edited() {
    try {
      localStorage.setItem(STORE, text.value);
    } catch (e) {
      say(status, 'This browser keeps no copy of the source: ' + e.message, 'fail');
    }
    number();
    clearTimeout(pause);
    pause = setTimeout(load, PAUSE_MS);
  }
  function load() {
    pause = null;
    if (ready) call('web_level_load', text.value);
  }
  text.addEventListener('input', edited);
  // Keys typed here are the editor's, not the game's.
  ['keydown', 'keyup', 'keypress'].forEach((type) =>
    $('source').addEventListener(type, (event) => event.stopPropagation()));

  // ---- what the game tells ----
  function tell(what, message) {
    events.push({ what, text: message });
    if (what === 'ok') {
      errorLine = 0;
      say(status, 'Playing the source as it is now.', 'ok');
    } else if (what === 'error') {
      const m = /^[^:]*:(\d+): (.*)$/.exec(message);
      errorLine = m ? Number(m[1]) : 0;
      say(status, (m ? 'Line ' + m[1] + ': ' + m[2] : message) + '\n(the game plays the last source that compiled)',
        'fail');
    } else if (what === 'cut') {
      const step = Number(message.split(' ').pop());
      if (step < lastStep) attempt = [];
      lastStep = step;
      attempt.push(message);
      say(cutsShown, 'Cuts of this attempt:\n' + attempt.join('\n'));
    } else if (what === 'won') {
      winning = message.trim().split('\n').filter((l) => l);
      attempt = [];
      lastStep = -1;
      insert.disabled = winning.length === 0;
      say(cutsShown, 'Won with:\n' + winning.join('\n') + '\nInsert cuts puts these lines into the source.', 'ok');
    } else if (what === 'check') {
      say(report, message.replace(/^level: /, 'Check: '), /FAIL/.test(message) ? 'fail' : 'ok');
    }
    number();
  }

  // ---- the buttons ----
  $('restart').addEventListener('click', () => {
    if (ready) Module._web_level_restart();
  });
  $('check').addEventListener('click', () => {
    if (!ready) return;
    if (pause) load();  // the checks see the source as it is on screen
    say(report, 'Checking… (the level starts again after)');
    Module._web_level_check();
  });
  insert.addEventListener('click', () => {
    if (!winning) return;
    const kept = text.value.split('\n').filter((l) => !/^\s*cut\s/.test(l));
    while (kept.length && kept[kept.length - 1].trim() === '') kept.pop();
    text.value = kept.concat(winning).join('\n') + '\n';
    edited();
  });
  $('share').addEventListener('click', async () => {
    if (!ready) return;
    const code = call('web_level_code', text.value);
    if (!code) {
      say(report, 'The source is too long for a link.', 'fail');
      return;
    }
    link.value = new URL('index.html' + LEVEL_LINK + code, location.href).href;
    link.placeholder = ' ';
    link.select();
    let copied = false;
    try {
      await navigator.clipboard.writeText(link.value);
      copied = true;
    } catch (e) {
      copied = document.execCommand && document.execCommand('copy');
    }
    say(report, (copied ? 'Link copied' : 'Copy the link above') + ' (' + code.length + ' characters of level code).',
      'ok');
  });

  // ---- the phone's switch ----
  document.querySelectorAll('#switch button').forEach((button) => {
    button.addEventListener('click', () => {
      document.body.classList.toggle('only-source', button.dataset.show === 'source');
      document.body.classList.toggle('only-game', button.dataset.show === 'game');
      document.querySelectorAll('#switch button').forEach((b) => b.setAttribute('aria-pressed', String(b === button)));
      if (Module.web) Module.web.fit();
    });
  });

  // ---- start: a linked level, else the kept source, else the starter ----
  let kept = null;
  try {
    kept = localStorage.getItem(STORE);
  } catch (e) {
    kept = null;
  }
  text.value = kept !== null ? kept : STARTER;
  number();

  window.workshop = {
    events: () => events.slice(),
    ready: () => ready,
  };

  return {
    workshop: { tell },
    onRuntimeInitialized() {
      if (location.hash.startsWith(LEVEL_LINK)) {
        const answer = call('web_level_decode', decodeURIComponent(location.hash.slice(LEVEL_LINK.length)));
        const end = answer.indexOf('\n');
        if (answer.slice(0, end) === 'ok') {
          text.value = answer.slice(end + 1);
          edited();
          clearTimeout(pause);
          pause = null;
        } else {
          say(report, 'The link holds no level: ' + answer.slice(end + 1), 'fail');
        }
        history.replaceState(null, '', location.pathname + location.search);
      }
      ready = true;
      number();
      call('web_level_load', text.value);
    },
  };
})();
