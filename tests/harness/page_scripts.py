"""Scripts the harness puts into the pages it serves, before the page's own.

They go in from the page's side, as the first thing in its <head> (see
web_server.WebServer), so that every browser engine runs them before the
game draws its first frame, whatever its driver can or cannot do.

  RECORDER  window.vexaRecord: each rectangle the game fills on its canvas,
            by frame, and the frame count at which each key went down or up
            before the page saw it; window.vexaConsole: what the page said
            on its console, and every error it left uncaught
  gamepad   a stand-in for the browser's list of pads, in the shape the
            engine gives with no pad, which gamepad.Gamepad drives
  late_timers  every timer of the page fired late by a fixed step, as some
            browsers' are in every frame
"""
import json
import re

RECORDER = """
(function () {
  var record = window.vexaRecord = { frames: [], keys: [] };
  // The game clears the whole field first in every frame, so each such fill
  // begins a frame, and the fills after it are that frame's paddles and ball.
  var fillRect = CanvasRenderingContext2D.prototype.fillRect;
  CanvasRenderingContext2D.prototype.fillRect = function (x, y, w, h) {
    if (x === 0 && y === 0 && w === this.canvas.width && h === this.canvas.height) {
      record.frames.push({ t: performance.now(), fills: [] });
    } else if (record.frames.length) {
      record.frames[record.frames.length - 1].fills.push([x, y, w, h]);
    }
    return fillRect.call(this, x, y, w, h);
  };
  ["keydown", "keyup"].forEach(function (type) {
    addEventListener(type, function (event) {
      record.keys.push({ type: type, key: event.key, frame: record.frames.length, t: performance.now() });
    }, true);
  });
  // Not every engine's driver can read the console, so the page notes it.
  var said = window.vexaConsole = [];
  function text(value) {
    if (value instanceof Error) return String(value);
    if (typeof value === "object") { try { return JSON.stringify(value); } catch (e) { return String(value); } }
    return String(value);
  }
  ["error", "warn", "info", "log", "debug"].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      said.push([level === "warn" ? "warning" : level, Array.prototype.map.call(arguments, text).join(" ")]);
      return original.apply(console, arguments);
    };
  });
  addEventListener("error", function (event) {
    said.push(["error", event.message || ("could not load " + (event.target.src || event.target.href))]);
  }, true);
  addEventListener("unhandledrejection", function (event) {
    said.push(["error", "unhandled: " + text(event.reason)]);
  });
})();
"""


def gamepad(empty_slots):
    """Pads for the page in place of the browser's own: navigator.getGamepads
    lists empty_slots empty slots (eight in Chromium, none in WebKit and
    Firefox), until vexaPad.plug puts a pad into a slot, as many as a player
    plugs in; vexaPad.pad(slot) is the pad in a slot, for a script of the
    test's that moves it itself. Where a change names no slot it is the
    first pad listed, the one a page that takes the first pad plays with.
    Each change made through vexaPad is noted with the frame count and the
    moment, as RECORDER notes a key, and whether the page was hidden.
    Plugging and unplugging send gamepadconnected and gamepaddisconnected,
    once the list has changed, as a browser does; vexaPad.asked counts the
    page's calls of navigator.getGamepads."""
    return GAMEPAD.replace("EMPTY_SLOTS", json.dumps(int(empty_slots)))


GAMEPAD = """
(function () {
  var slots = [];
  for (var i = 0; i < EMPTY_SLOTS; i++) slots.push(null);
  function button(pressed) { return { pressed: pressed, touched: pressed, value: pressed ? 1 : 0 }; }
  function padIn(slot) {
    if (slot !== undefined && slot !== null) return slots[slot];
    for (var i = 0; i < slots.length; i++) if (slots[i]) return slots[i];
    return null;
  }
  function note(what, pad) {
    var frames = window.vexaRecord ? vexaRecord.frames.length : 0;
    vexaPad.changes.push({ what: what, frame: frames, t: performance.now(), hidden: document.hidden });
    if (pad) pad.timestamp = performance.now();
  }
  function announce(type, which) {
    var event = new Event(type);
    event.gamepad = which;
    dispatchEvent(event);
  }
  window.vexaPad = {
    changes: [],
    asked: 0,
    pad: padIn,
    plug: function (slot, mapping) {
      if (slots[slot]) vexaPad.unplug(slot);
      var pad = { id: "Vexa test pad", index: slot, connected: true, mapping: mapping,
                  timestamp: performance.now(), axes: [0, 0, 0, 0], buttons: [] };
      for (var i = 0; i < 17; i++) pad.buttons.push(button(false));
      while (slots.length <= slot) slots.push(null);
      slots[slot] = pad;
      note("plug " + slot, pad);
      announce("gamepadconnected", pad);
    },
    unplug: function (slot) {
      var gone = padIn(slot);
      slots[gone.index] = null;
      note("unplug " + gone.index);
      announce("gamepaddisconnected", gone);
    },
    button: function (index, pressed, slot) {
      var pad = padIn(slot);
      pad.buttons[index] = button(pressed);
      note("button " + index + (pressed ? " down" : " up") + " in " + pad.index, pad);
    },
    axis: function (index, value, slot) {
      var pad = padIn(slot);
      pad.axes[index] = value;
      note("axis " + index + " " + value + " in " + pad.index, pad);
    }
  };
  Navigator.prototype.getGamepads = function () { vexaPad.asked++; return slots.slice(); };
})();
"""


def late_timers(step_ms):
    """Every setTimeout of the page fires step_ms later than it asked, as a
    browser whose timers keep a coarser clock than the page's fires them;
    the page's clocks stay true."""
    return LATE_TIMERS.replace("STEP_MS", json.dumps(step_ms))


LATE_TIMERS = """
(function () {
  var setTimeout = window.setTimeout;
  window.setTimeout = function (callback, delay) {
    var rest = Array.prototype.slice.call(arguments, 2);
    return setTimeout.apply(window, [callback, (Number(delay) || 0) + STEP_MS].concat(rest));
  };
})();
"""


def inject(html, scripts):
    """html with scripts, in order, as inline scripts first in its <head>, or
    after its doctype where it has no <head>."""
    if not scripts:
        return html
    tags = "".join(f"<script>{script}</script>" for script in scripts)
    head = re.search(r"<head[^>]*>", html, re.I) or re.match(r"\s*<!doctype[^>]*>", html, re.I)
    at = head.end() if head else 0
    return html[:at] + tags + html[at:]
