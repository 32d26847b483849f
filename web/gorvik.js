// The spectator's page: the live match from the program's WebSocket, or a
// recording (.rec) read in the browser. Nothing is ever sent to the program.
"use strict";

(function () {
  const END = 255;
  const FPS = 54.6; // the viewer's playback rate
  const MAX_LOG_LINES = 2000;
  const MAX_FILE_BYTES = 64 * 1024 * 1024;
  const BLAST_MS = 150;
  const LOG_ONLY =
    "Live: the log only. The arena is not broadcast: the operator turns it on with " +
    "\u201cBroadcast recording\u201d in the arena's settings";

  const $ = (id) => document.getElementById(id);
  const canvas = $("arena");
  const ctx = canvas.getContext("2d");
  const logBox = $("log");

  // ---- The recording stream ------------------------------------------------

  // Reads one record at `at`: a frame, the end record, or null when the data
  // ends inside it.
  function readRecord(b, at) {
    if (at >= b.length) return null;
    const first = b[at++];
    const readText = () => {
      let end = at;
      while (end < b.length && b[end] !== 0) end++;
      if (end >= b.length) return null;
      let s = "";
      for (let i = at; i < end; i++) s += String.fromCharCode(b[i]); // Latin-1
      at = end + 1;
      return s;
    };
    if (first === END) {
      const text = readText();
      return { end: true, text: text === null ? "" : text, next: b.length };
    }
    if (at >= b.length) return null;
    const n = b[at++];
    if (at + 5 * n >= b.length) return null;
    const robots = [];
    for (let i = 0; i < n; i++, at += 5)
      robots.push({ x: b[at], y: b[at + 1], body: b[at + 2], radar: b[at + 3], gun: b[at + 4] });
    const m = b[at++];
    if (at + 2 * m > b.length) return null;
    const missiles = [];
    for (let i = 0; i < m; i++, at += 2) missiles.push({ x: b[at], y: b[at + 1] });
    const text = readText();
    if (text === null) return null;
    return { end: false, scale: first, robots, missiles, text, next: at };
  }

  function readRecording(bytes) {
    const frames = [];
    let end = null;
    for (let at = 0; ; ) {
      const r = readRecord(bytes, at);
      if (!r) break;
      if (r.end) {
        end = r;
        break;
      }
      frames.push(r);
      at = r.next;
    }
    return { frames, end };
  }

  // ---- Drawing -------------------------------------------------------------

  const RAD = Math.PI / 180;
  const colour = (c) => "rgb(" + (c & 255) + "," + ((c >> 8) & 255) + "," + ((c >> 16) & 255) + ")";

  // Fits the canvas into the stage at the screen's pixel density; returns
  // device pixels per unit of a `w` x `h` view.
  function fitCanvas(w, h) {
    const stage = $("stage");
    const room = stage.getBoundingClientRect();
    const controls = $("controls").hidden ? 0 : $("controls").getBoundingClientRect().height + 8;
    const availW = Math.max(50, room.width - 16), availH = Math.max(50, room.height - 16 - controls);
    const cssW = Math.floor(Math.min(availW, (availH * w) / h));
    const cssH = Math.floor((cssW * h) / w);
    const dpr = window.devicePixelRatio || 1;
    canvas.style.width = cssW + "px";
    canvas.style.height = cssH + "px";
    const pw = Math.max(1, Math.round(cssW * dpr)), ph = Math.max(1, Math.round(cssH * dpr));
    if (canvas.width !== pw || canvas.height !== ph) {
      canvas.width = pw;
      canvas.height = ph;
    }
    return { sx: pw / w, sy: ph / h, dpr };
  }

  // A robot as the arena window draws it: the front quarter of its circle,
  // the sides and back of its body, the gun and the radar's two arms.
  // Angles in degrees, 0 up, clockwise; sizes in the view's units.
  function drawRobot(x, y, body, gun, radar, size, colours) {
    const px = (t, r) => x + r * Math.sin(t * RAD);
    const py = (t, r) => y - r * Math.cos(t * RAD);
    const line = (x1, y1, x2, y2) => {
      ctx.moveTo(x1, y1);
      ctx.lineTo(x2, y2);
    };
    const r = size.radius;
    ctx.strokeStyle = colours.body;
    ctx.beginPath();
    ctx.arc(x, y, r, -(45 - body) * RAD, -(135 - body) * RAD, true);
    line(px(body - 45, r), py(body - 45, r), px(body - 135, r), py(body - 135, r));
    line(px(body + 45, r), py(body + 45, r), px(body + 135, r), py(body + 135, r));
    line(px(body + 135, r), py(body + 135, r), px(body - 135, r), py(body - 135, r));
    ctx.stroke();
    ctx.strokeStyle = colours.gun;
    ctx.beginPath();
    line(x, y, px(gun, size.gun), py(gun, size.gun));
    ctx.stroke();
    ctx.strokeStyle = colours.radar;
    ctx.beginPath();
    line(x, y, px(radar - 40, size.radar), py(radar - 40, size.radar));
    line(x, y, px(radar + 40, size.radar), py(radar + 40, size.radar));
    ctx.stroke();
  }

  function circle(x, y, r, style, filled) {
    ctx.beginPath();
    ctx.arc(x, y, r, 0, 2 * Math.PI);
    if (filled) {
      ctx.fillStyle = style;
      ctx.fill();
    } else {
      ctx.strokeStyle = style;
      ctx.stroke();
    }
  }

  // Draws `frame` in a view of `w` x `h` units. `view` says how: positions
  // from bytes, sizes, colours per entry, line width, blasts.
  function drawFrame(frame, view) {
    const fit = fitCanvas(view.w, view.h);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.setTransform(fit.sx, 0, 0, fit.sy, 0, 0);
    ctx.lineWidth = (view.lineWidth * fit.dpr) / Math.min(fit.sx, fit.sy);
    ctx.lineCap = "round";
    for (const b of view.blasts || []) circle(b.x, b.y, 20, "rgb(255,191,0)", true);
    if (!frame || frame.end) return;
    frame.robots.forEach((e, i) => {
      const x = view.posX(e.x), y = view.posY(e.y);
      if (view.bigArena) {
        circle(x, y, view.w / 100, "rgb(0,0,255)", false);
        return;
      }
      const c = view.colours(i);
      drawRobot(x, y, (e.body * 360) / 256, (e.gun * 360) / 256, (e.radar * 360) / 256, view.size, c);
    });
    for (const m of frame.missiles) circle(view.posX(m.x), view.posY(m.y), view.missile.radius, view.missile.colour, false);
    drawShapes(view.drawings, fit, view.w, view.h);
  }

  // The robots' debug drawing of the turn shown: per robot {aw, ah, shapes},
  // each shape [kind, numbers..., colour] in arena units of an aw x ah arena
  // (a text has its text in place of the third number).
  function drawShapes(drawings, fit, w, h) {
    if (!drawings || !drawings.length) return;
    const thin = (1.5 * fit.dpr) / Math.min(fit.sx, fit.sy);
    for (const d of drawings) {
      if (!d || !Array.isArray(d.shapes) || !(d.aw > 0) || !(d.ah > 0)) continue;
      ctx.save();
      ctx.scale(w / d.aw, h / d.ah);
      ctx.lineWidth = thin;
      ctx.font = 11 * (thin / 1.5) + "px sans-serif";
      ctx.textBaseline = "top";
      for (const s of d.shapes.slice(0, 64)) {
        if (!Array.isArray(s)) continue;
        const c = colour(Number(s[s.length - 1]) | 0);
        ctx.strokeStyle = c;
        ctx.fillStyle = c;
        ctx.beginPath();
        if (s[0] === "line" && s.length === 6) {
          ctx.moveTo(s[1], s[2]);
          ctx.lineTo(s[3], s[4]);
        } else if (s[0] === "circle" && s.length === 5) {
          ctx.arc(s[1], s[2], Math.abs(s[3]), 0, 2 * Math.PI);
        } else if (s[0] === "rect" && s.length === 6) {
          ctx.rect(s[1], s[2], s[3], s[4]);
        } else if (s[0] === "text" && s.length === 5) {
          ctx.fillText(String(s[3]).slice(0, 64), s[1], s[2]);
          continue;
        } else {
          continue;
        }
        ctx.stroke();
      }
      ctx.restore();
    }
  }

  // ---- Side panel ----------------------------------------------------------

  let logLines = 0;
  function addLog(text) {
    // A log text ends its lines with CR LF; the results block has several.
    const lines = text.replace(/\r\n$/, "").split("\r\n");
    const atBottom = logBox.scrollTop + logBox.clientHeight >= logBox.scrollHeight - 4;
    logBox.append(lines.join("\n") + "\n");
    logLines += lines.length;
    while (logLines > MAX_LOG_LINES && logBox.firstChild) {
      logLines -= (logBox.firstChild.textContent.match(/\n/g) || []).length;
      logBox.removeChild(logBox.firstChild);
    }
    if (atBottom) logBox.scrollTop = logBox.scrollHeight;
  }
  function clearLog() {
    liveLog = [];
    logBox.textContent = "";
    logLines = 0;
  }

  // The live log can bring thousands of lines a second (a headless match at
  // full speed): they are added once a frame, with one look at the layout,
  // instead of one each.
  let liveLog = [];
  function addLiveLog(text) {
    liveLog.push(text);
    if (liveLog.length === 1) requestAnimationFrame(flushLiveLog);
  }
  function flushLiveLog() {
    const texts = liveLog;
    liveLog = [];
    if (!texts.length) return;
    let lines = [];
    for (const t of texts) lines.push(...t.replace(/\r\n$/, "").split("\r\n"));
    if (lines.length > MAX_LOG_LINES) lines = lines.slice(lines.length - MAX_LOG_LINES);
    const atBottom = logBox.scrollTop + logBox.clientHeight >= logBox.scrollHeight - 4;
    logBox.append(lines.join("\n") + "\n");
    logLines += lines.length;
    while (logLines > MAX_LOG_LINES && logBox.firstChild && logBox.firstChild !== logBox.lastChild) {
      logLines -= (logBox.firstChild.textContent.match(/\n/g) || []).length;
      logBox.removeChild(logBox.firstChild);
    }
    if (atBottom) logBox.scrollTop = logBox.scrollHeight;
  }

  function showStandings(s, colourOf) {
    const body = $("standings").tBodies[0];
    body.textContent = "";
    if (!s) return;
    const rows = s.robots.slice().sort((a, b) => b.score - a.score || a.slot - b.slot);
    for (const r of rows) {
      const tr = body.insertRow();
      const name = tr.insertCell();
      const c = colourOf ? colourOf(r.slot) : null;
      if (c !== null && c !== undefined) {
        const sw = document.createElement("span");
        sw.className = "swatch";
        sw.style.background = colour(c);
        name.append(sw);
      }
      name.append(r.name);
      tr.insertCell().textContent = r.team >= 0 ? String(r.team) : "";
      tr.insertCell().textContent = String(r.score);
    }
    $("games").textContent = s.games ? (s.games - s.gamesLeft) + " of " + s.games + " games played" : "";
  }

  const setStatus = (t) => ($("status").textContent = t);
  const showSpectators = (n) => ($("spectators").textContent = n === 1 ? "1 spectator" : n + " spectators");

  // ---- Live ----------------------------------------------------------------

  const live = {
    socket: null,
    arena: { w: 800, h: 800 },
    lineWidth: 1,
    frames: true,
    robots: [],
    colourBySlot: new Map(),
    frame: null,
    blasts: [],
    comingBlasts: [], // of the turns the next frame shows
    drawings: [],
    standings: null,
    refused: false,
    ended: false,
    framesSeen: 0,
    pending: false,
  };

  function liveView() {
    const a = live.arena;
    const now = performance.now();
    live.blasts = live.blasts.filter((b) => now - b.at < BLAST_MS);
    return {
      w: a.w,
      h: a.h,
      lineWidth: live.lineWidth,
      bigArena: a.w >= 4000,
      posX: (b) => (b * a.w * 257) / 65536,
      posY: (b) => (b * a.h * 257) / 65536,
      size: { radius: 17, gun: 16, radar: 8 },
      missile: a.w >= 2000 ? { radius: a.w / 200, colour: "rgb(255,0,0)" } : { radius: 2, colour: "rgb(0,0,0)" },
      colours: (i) => {
        const r = live.robots[i];
        return r
          ? { body: colour(r.body), gun: colour(r.gun), radar: colour(r.radar) }
          : { body: "#000", gun: "#000", radar: "#000" };
      },
      blasts: live.blasts,
      drawings: live.drawings,
    };
  }

  function renderLive() {
    if (live.pending) return;
    live.pending = true;
    requestAnimationFrame(() => {
      live.pending = false;
      drawFrame(live.frame, liveView());
      if (live.blasts.length) renderLive();
    });
  }

  function setRobots(list) {
    live.robots = list || [];
    for (const r of live.robots) live.colourBySlot.set(r.slot, r.body);
  }

  function decodeBase64(s) {
    const bin = atob(s);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }

  function takeFrame(bytes) {
    const r = readRecord(bytes, 0);
    if (!r) return;
    live.framesSeen++;
    if (r.end) {
      live.ended = true;
      setStatus("Live: the match is over");
    }
    else {
      live.frame = r;
      // As in the arena window: a blast shows on the turn it happens and is
      // gone with the next one, however fast the turns come.
      const now = performance.now();
      live.blasts = live.comingBlasts.map((b) => ({ x: b.x, y: b.y, at: now }));
      live.comingBlasts = [];
    }
    renderLive();
  }

  function onMessage(ev) {
    if (typeof ev.data !== "string") {
      takeFrame(new Uint8Array(ev.data));
      return;
    }
    let m;
    try {
      m = JSON.parse(ev.data);
    } catch (e) {
      return;
    }
    // Several messages sent together arrive as one batch, in order.
    if (m && m.type === "batch" && Array.isArray(m.messages)) {
      for (const one of m.messages) if (one && one.type !== "batch") onLiveMessage(one);
      return;
    }
    onLiveMessage(m);
  }

  function onLiveMessage(m) {
    switch (m.type) {
      case "state":
        live.arena = { w: m.arenaWidth, h: m.arenaHeight };
        live.lineWidth = m.lineWidth || 1;
        live.frames = m.frames;
        setRobots(m.robots);
        clearLog();
        for (const t of m.log || []) addLiveLog(t);
        live.frame = null;
        live.drawings = [];
        if (m.frame) takeFrame(decodeBase64(m.frame));
        live.standings = m.standings || null;
        showStandings(live.standings, (s) => live.colourBySlot.get(s));
        showSpectators(m.spectators);
        live.ended = !!m.ended;
        setStatus(m.ended ? "Live: the match is over" : m.frames ? "Live" : LOG_ONLY);
        renderLive();
        break;
      case "game":
        live.ended = false;
        live.arena = { w: m.arenaWidth, h: m.arenaHeight };
        live.lineWidth = m.lineWidth || 1;
        live.frames = m.frames;
        live.blasts = [];
        live.comingBlasts = [];
        live.drawings = [];
        setStatus(m.frames ? "Live" : LOG_ONLY);
        break;
      case "draw":
        live.drawings = Array.isArray(m.drawings) ? m.drawings : [];
        renderLive();
        break;
      case "robots":
        setRobots(m.robots);
        break;
      case "log":
        addLiveLog(m.text);
        break;
      case "blast":
        if (live.comingBlasts.length < 200) live.comingBlasts.push({ x: m.x, y: m.y });
        break;
      case "standings":
        live.standings = m;
        showStandings(m, (s) => live.colourBySlot.get(s));
        // No games left: the match is over, whether or not the arena is broadcast.
        if (m.gamesLeft <= 0) {
          live.ended = true;
          setStatus("Live: the match is over");
        }
        break;
      case "spectators":
        showSpectators(m.count);
        break;
      case "refused":
        live.refused = true;
        setStatus("The match has as many spectators as it takes; try again later");
        break;
    }
  }

  function connect() {
    if (player.frames) return;
    const url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/live";
    const ws = new WebSocket(url);
    ws.binaryType = "arraybuffer";
    live.socket = ws;
    ws.onmessage = onMessage;
    ws.onopen = () => setStatus("Live");
    ws.onclose = (ev) => {
      if (live.socket !== ws || player.frames) return;
      live.socket = null;
      if (live.refused) return;
      // 1001 (going away): the server says the match is over, also when only
      // the log was broadcast and no end of the recording came.
      if (ev.code === 1001) live.ended = true;
      setStatus(live.ended ? "Live: the match is over" : "Not connected to the match; trying again");
      setTimeout(connect, 3000);
    };
  }

  // ---- Recordings ----------------------------------------------------------

  const player = {
    frames: null,
    end: null,
    index: 0,
    playing: false,
    speed: 1,
    clock: 0, // frames due, fractional
    last: 0,
    name: "",
  };

  function recordingView(frame) {
    const b = frame && !frame.end ? frame.scale : 22;
    const atLeast1 = (v) => Math.max(1, Math.floor(v));
    return {
      w: 256,
      h: 256,
      lineWidth: 1,
      bigArena: false,
      posX: (v) => v,
      posY: (v) => v,
      size: { radius: atLeast1(b / 4), gun: atLeast1((16 * b) / 68), radar: atLeast1((8 * b) / 68) },
      missile: { radius: atLeast1((3 * b) / 68), colour: "rgb(0,0,0)" },
      colours: () => ({ body: "#000", gun: "#000", radar: "#000" }),
      blasts: [],
    };
  }

  function showPosition() {
    const n = player.frames.length;
    $("seek").max = String(Math.max(0, n - 1));
    $("seek").value = String(player.index);
    const secs = (i) => (i / FPS).toFixed(1) + " s";
    $("position").textContent = "frame " + (n ? player.index + 1 : 0) + " of " + n + " \u00b7 " + secs(player.index) + " of " + secs(n);
    $("play").textContent = player.playing ? "Pause" : "Play";
  }

  function drawRecording() {
    const f = player.frames[player.index];
    drawFrame(f, recordingView(f));
    showPosition();
  }

  // The log as it stood at frame `index`: the text of the frames up to it,
  // the last lines only.
  function rebuildLog(index) {
    const parts = [];
    let lines = 0;
    for (let i = index; i >= 0 && lines < 300; i--) {
      const t = player.frames[i].text;
      if (t) {
        parts.push(t);
        lines += (t.match(/\r\n/g) || []).length;
      }
    }
    clearLog();
    for (let i = parts.length - 1; i >= 0; i--) addLog(parts[i]);
    if (index === player.frames.length - 1 && player.end && player.end.text) addLog(player.end.text);
  }

  function seek(index) {
    const n = player.frames.length;
    player.index = Math.max(0, Math.min(n - 1, index | 0));
    player.clock = player.index;
    rebuildLog(player.index);
    drawRecording();
  }

  function tick(now) {
    if (!player.playing) return;
    // The first frame's time stamp may be a little older than play's clock.
    const dt = Math.max(0, Math.min(0.5, (now - player.last) / 1000));
    player.last = now;
    player.clock += dt * FPS * player.speed;
    const target = Math.max(player.index, Math.min(player.frames.length - 1, Math.floor(player.clock)));
    // Frames in between are skipped on the canvas, never in the log.
    for (let i = player.index + 1; i <= target; i++) if (player.frames[i].text) addLog(player.frames[i].text);
    if (target !== player.index) {
      player.index = target;
      drawRecording();
    }
    if (player.index >= player.frames.length - 1) {
      if (player.end && player.end.text) addLog(player.end.text);
      player.playing = false;
      showPosition();
      setStatus(player.name + ": played to the end");
      return;
    }
    requestAnimationFrame(tick);
  }

  function play() {
    if (!player.frames || player.playing || !player.frames.length) return;
    if (player.index >= player.frames.length - 1) seek(0);
    player.playing = true;
    player.last = performance.now();
    setStatus(player.name + ": playing");
    showPosition();
    requestAnimationFrame(tick);
  }

  function pause() {
    player.playing = false;
    player.clock = player.index;
    if (player.frames) setStatus(player.name + ": paused");
    showPosition();
  }

  function loadRecording(bytes, name, autoplay) {
    if (live.socket) {
      const ws = live.socket;
      live.socket = null;
      ws.close();
    }
    const rec = readRecording(bytes);
    player.frames = rec.frames;
    player.end = rec.end;
    player.name = name || "recording";
    player.playing = false;
    $("controls").hidden = false;
    $("standingsBox").hidden = true;  // a recording names no robots
    $("spectators").textContent = "";
    showStandings(null);
    $("games").textContent = "";
    document.title = player.name + " \u2013 Gorvik";
    if (!rec.frames.length) {
      clearLog();
      drawFrame(null, recordingView(null));
      setStatus(player.name + ": no frames (not a recording?)");
      return;
    }
    setStatus(player.name + ": " + rec.frames.length + " frames" + (rec.end ? "" : " (the match did not end)"));
    seek(0);
    if (autoplay) play();
  }

  function openFile(file) {
    if (!file) return;
    if (file.size > MAX_FILE_BYTES) {
      setStatus(file.name + " is too big for a recording");
      return;
    }
    file.arrayBuffer().then(
      (buf) => loadRecording(new Uint8Array(buf), file.name, true),
      () => setStatus("Cannot read " + file.name)
    );
  }

  // ---- Wiring --------------------------------------------------------------

  $("play").addEventListener("click", () => (player.playing ? pause() : play()));
  $("seek").addEventListener("input", (e) => {
    if (player.frames) seek(Number(e.target.value));
  });
  $("speed").addEventListener("change", (e) => (player.speed = Number(e.target.value) || 1));
  $("file").addEventListener("change", (e) => openFile(e.target.files[0]));
  let dragDepth = 0;
  window.addEventListener("dragenter", (e) => {
    e.preventDefault();
    dragDepth++;
    $("drop").hidden = false;
  });
  window.addEventListener("dragover", (e) => e.preventDefault());
  window.addEventListener("dragleave", () => {
    if (--dragDepth <= 0) $("drop").hidden = true;
  });
  window.addEventListener("drop", (e) => {
    e.preventDefault();
    dragDepth = 0;
    $("drop").hidden = true;
    if (e.dataTransfer && e.dataTransfer.files.length) openFile(e.dataTransfer.files[0]);
  });
  window.addEventListener("resize", () => {
    if (player.frames) drawRecording();
    else renderLive();
  });

  // For scripts that drive the page (tests, kiosks): read-only views and the
  // player's own controls.
  window.gorvik = {
    mode: () => (player.frames ? "recording" : "live"),
    frameCount: () => (player.frames ? player.frames.length : live.framesSeen),
    frameIndex: () => player.index,
    playing: () => player.playing,
    liveRobots: () => live.robots.slice(),
    shownRobots: () => (live.frame ? live.frame.robots.length : 0),
    play,
    pause,
    seek,
    setSpeed: (s) => {
      player.speed = s;
      $("speed").value = String(s);
    },
  };

  const embedded = window.GORVIK_RECORDING;
  if (embedded && embedded.data) {
    loadRecording(decodeBase64(embedded.data), embedded.name, true);
  } else if (location.protocol === "http:" || location.protocol === "https:") {
    connect();
  } else {
    setStatus("Open or drop a recording (.rec) to play it");
    $("standingsBox").hidden = true;
    drawFrame(null, recordingView(null));
  }
})();
