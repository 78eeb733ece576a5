// The waiting-room screen: follows the server over a WebSocket, shows the numbers being called
// and the next ones per queue, the last five calls, a clock, and the closed waiting room.
// It sends nothing to the server; it only listens.
'use strict';

(function () {
  const RecentCount = 5;
  const SilenceMs = 12000;   // no message for this long: the link is taken as lost
  const RetryMinMs = 1000;
  const RetryMaxMs = 5000;
  const ChimeGapS = 1.3;

  const filter = new URLSearchParams(location.search).get('queues') || '';
  let instance = '';
  let seq = 0;               // the last call seen
  let state = null;          // the last whole picture
  let recent = [];           // the last calls, oldest first
  let blinkMs = 15000;
  const blinkUntil = new Map();
  let offset = 0;            // server clock minus own clock
  let socket = null;
  let retry = RetryMinMs;
  let lastMessage = 0;

  const $ = (id) => document.getElementById(id);

  function socketUrl() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const query = new URLSearchParams({ queues: filter, instance: instance, after: String(seq) });
    return scheme + '//' + location.host + '/socket?' + query.toString();
  }

  function setStale(stale) {
    document.body.classList.toggle('stale', stale);
  }

  function connect() {
    socket = new WebSocket(socketUrl());
    socket.onopen = () => { retry = RetryMinMs; };
    socket.onmessage = (event) => {
      lastMessage = Date.now();
      setStale(false);
      let message;
      try {
        message = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      handle(message);
    };
    socket.onclose = lost;
  }

  // The link is gone (closed, or silent too long): the last picture stays, marked as stale,
  // and a new attempt follows.
  function lost() {
    if (!socket)
      return;
    const old = socket;
    socket = null;
    old.onclose = old.onmessage = null;
    old.close();
    setStale(true);
    setTimeout(connect, retry);
    retry = Math.min(retry * 2, RetryMaxMs);
  }

  function handle(m) {
    if (m.t === 'state') {
      if (m.instance !== instance) {
        instance = m.instance;
        recent = [];
      }
      mergeRecent(m.recent || []);
      seq = Math.max(seq, m.seq);
      offset = m.now - Date.now();
      blinkMs = m.blink;
      state = m;
      render();
    } else if (m.t === 'call') {
      if (m.seq <= seq)
        return;
      seq = m.seq;
      mergeRecent([m]);
      blinkUntil.set(m.queue, Date.now() + blinkMs);
      chime(m.replayed);
      renderRecent();
    } else if (m.t === 'clock') {
      offset = m.now - Date.now();
    }
  }

  function mergeRecent(calls) {
    for (const c of calls)
      if (!recent.some((r) => r.seq === c.seq))
        recent.push({ seq: c.seq, number: c.number, queue: c.queue, name: c.name });
    recent.sort((a, b) => a.seq - b.seq);
    recent = recent.slice(-RecentCount);
  }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className)
      e.className = className;
    if (text !== undefined)
      e.textContent = text;
    return e;
  }

  function layout(count) {
    const cols = count <= 3 ? Math.max(count, 1) : count === 4 ? 2 : Math.ceil(count / 2);
    const rows = Math.max(1, Math.ceil(count / cols));
    const root = $('queues').style;
    root.setProperty('--cols', cols);
    root.setProperty('--rows', rows);
    root.setProperty('--number-size', 'min(' + (36 / rows) + 'vh, ' + (26 / cols) + 'vw)');
  }

  function render() {
    if (!state)
      return;
    $('closed').hidden = state.open;
    const main = $('queues');
    main.replaceChildren();
    layout(state.queues.length);
    for (const q of state.queues) {
      const card = element('section', 'queue');
      card.dataset.queue = q.id;
      card.append(element('div', 'name', q.name));
      card.append(element('div', 'label', 'Vstoupí'));
      const called = q.called === null ? '---' : String(q.called);
      const number = element('div', 'called' + (q.called === null ? ' none' : ''), called);
      number.id = 'called-' + q.id;
      card.append(number);
      const next = element('div', 'next');
      next.id = 'next-' + q.id;
      if (q.next.length > 0) {
        next.append(element('span', 'label', 'Připraví se'));
        for (const n of q.next)
          next.append(element('span', 'n', String(n)));
      }
      card.append(next);
      if (!q.open)
        card.append(element('div', 'shut', 'Fronta je uzavřena'));
      main.append(card);
    }
    renderRecent();
    renderBlink();
  }

  function renderRecent() {
    const list = $('recent-list');
    list.replaceChildren();
    for (const c of recent.slice().reverse()) {
      const item = element('li');
      item.dataset.seq = c.seq;
      item.append(element('span', 'number', String(c.number)));
      item.append(element('span', 'queue-name', c.name));
      list.append(item);
    }
  }

  function renderBlink() {
    const now = Date.now();
    for (const card of document.querySelectorAll('.queue'))
      card.classList.toggle('fresh', (blinkUntil.get(card.dataset.queue) || 0) > now);
  }

  function two(n) {
    return String(n).padStart(2, '0');
  }

  function renderClock() {
    const now = new Date(Date.now() + offset);
    $('time').textContent = two(now.getHours()) + ':' + two(now.getMinutes());
    $('date').textContent = now.toLocaleDateString('cs-CZ',
      { weekday: 'long', day: 'numeric', month: 'long' });
  }

  // A short two-tone chime made on the spot; calls close together chime one after another,
  // and a batch of calls missed while away chimes once.
  let audio = null;
  let chimeFree = 0;
  let lastBatch = 0;
  function chime(replayed) {
    if (replayed) {
      if (Date.now() - lastBatch < 2000)
        return;
      lastBatch = Date.now();
    }
    try {
      audio = audio || new AudioContext();
      if (audio.state === 'suspended')
        audio.resume();
      const start = Math.max(audio.currentTime + 0.02, chimeFree);
      chimeFree = start + ChimeGapS;
      tone(880, start);
      tone(660, start + 0.45);
    } catch (e) {
      // No sound on this screen: the highlight still shows the call.
    }
  }

  function tone(frequency, at) {
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'sine';
    oscillator.frequency.value = frequency;
    gain.gain.setValueAtTime(0.0001, at);
    gain.gain.exponentialRampToValueAtTime(0.5, at + 0.02);
    gain.gain.exponentialRampToValueAtTime(0.0001, at + 0.8);
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(at);
    oscillator.stop(at + 0.85);
  }

  setInterval(() => {
    renderClock();
    renderBlink();
    if (socket && socket.readyState === WebSocket.OPEN && Date.now() - lastMessage > SilenceMs)
      lost();
  }, 250);

  renderClock();
  connect();
})();
