"""What the web page's tests share: the page served and open in the browser
engine VEXA_ENGINE (Chromium by default) through the harness's
browser_engine.py, and what they read of it.

  PageTest  the base of every test class: one browser for the class, the
            built page folder VEXA_WEB served on 127.0.0.1, and the page's
            frames, fills, keys and boxes read back
  layout    the paddles' and the ball's fills of one recorded frame
  PHONES    the phones the page is shown on

The page is watched through the harness's frame recorder, which its server
puts into every page: each frame's fills give the paddles and the ball
where they were drawn; the canvas's own pixels are read for what a player
sees. Phones are Chromium's mobile emulation, with touch for their only
pointer; an engine that cannot emulate one shows the page in a desktop
window of the phone's size, with the mouse.
"""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import browser_engine  # noqa: E402
import field  # noqa: E402
import page_scripts  # noqa: E402
import web_server  # noqa: E402
from waits import until  # noqa: E402

WEB = os.environ.get("VEXA_WEB", "")
FIRST_CAPTION = "SDL Vexa 0:0"
# A script's "midway": the paddle between these many pixels from the wall it
# leaves, far enough to show a stop and early enough to be clear of the
# other wall for a step sent some frames late.
MIDWAY = (40, 200)
# Name, width, height and device pixels to a CSS px.
PHONES = [("portrait", 390, 844, 3), ("landscape", 844, 390, 3), ("small", 360, 640, 2),
          ("short landscape", 640, 360, 2)]

FRAMES = "return vexaRecord.frames.length"
# atRate(rate, step, args): a loop of the page's own that calls step(n, args)
# for its n-th step, rate steps a second counted from its start however
# late the timer runs, until clearInterval(loop.timer); loop.sent counts
# the steps, and step's this is the loop.
AT_RATE = """
function atRate(rate, step, args) {
  var loop = { sent: 0, start: performance.now() };
  loop.timer = setInterval(function () {
    var due = Math.floor((performance.now() - loop.start) * rate / 1000);
    for (; loop.sent < due; loop.sent++) step.call(loop, loop.sent, args);
    if (loop.after) loop.after();
  }, 4);
  return loop;
}
"""
# How each button looks: its background.
LOOKS = """
return ["up", "down"].map(function (id) {
  return getComputedStyle(document.getElementById(id)).backgroundColor;
});
"""
# White and black pixels of the canvas, each fully opaque, and all others.
PIXELS = """
var c = document.getElementById("field");
var d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
var white = 0, black = 0, other = 0;
for (var i = 0; i < d.length; i += 4) {
  if (d[i + 3] !== 255) other++;
  else if (d[i] === 255 && d[i + 1] === 255 && d[i + 2] === 255) white++;
  else if (d[i] === 0 && d[i + 1] === 0 && d[i + 2] === 0) black++;
  else other++;
}
return [white, black, other];
"""
# The rows of the canvas's first columns, as many as a paddle is wide
# (arguments[0]), that are white across.
LEFT_COLUMN_ROWS = """
var c = document.getElementById("field"), w = arguments[0];
var d = c.getContext("2d").getImageData(0, 0, w, c.height).data;
var rows = [];
for (var y = 0; y < c.height; y++) {
  var white = true;
  for (var x = 0; x < w; x++) if (d[(y * w + x) * 4] !== 255) white = false;
  if (white) rows.push(y);
}
return rows;
"""


def layout(frame):
    """The left paddle's, the right paddle's and the ball's fills of one
    recorded frame, by their sizes and columns."""
    found = {}
    for x, y, w, h in frame["fills"]:
        if (w, h) == field.PADDLE:
            found["left" if x == 0 else "right"] = (x, y)
        elif (w, h) == field.BALL:
            found["ball"] = (x, y)
    return found


def points_in(caption):
    """Both sides' points together, from the game's caption."""
    left, right = re.fullmatch(r"SDL Vexa (\d+):(\d+)", caption).groups()
    return int(left) + int(right)


class PageTest(unittest.TestCase):
    """One browser for the class, and the page folder served at url; a
    class that serves the page otherwise sets server and url anew."""

    @classmethod
    def setUpClass(cls):
        if not WEB:
            raise RuntimeError("VEXA_WEB names no page folder")
        cls.server = cls.serve()
        cls.url = cls.server.url
        cls.browser = browser_engine.start()
        cls.addClassCleanup(cls.browser.stop)

    @classmethod
    def serve(cls, folder=WEB, scripts=(), types=None):
        """A server of its own, an origin of its own, for folder, whose pages
        get the frame recorder and then scripts; stopped after the class or
        the test that made it."""
        server = web_server.WebServer(folder, types=types, scripts=[page_scripts.RECORDER, *scripts])
        cls.addClassCleanup(server.stop)
        return server

    def needs(self, what):
        """Skips the test, saying why, where the engine cannot do what (one
        of browser_engine.CAPABILITIES)."""
        why = self.browser.cannot(what)
        if why:
            self.skipTest(f"{self.browser.name}: {why}")

    def show_as(self, width=None, height=None, scale=1, phone=False):
        """The pages that follow in a viewport of width x height CSS px: as a
        phone shows them (scale device pixels to a CSS px, touch for the
        pointer) where the engine can, else as a desktop window of that
        size; None, None is the default window. True when shown as a phone."""
        if phone and not self.browser.cannot("phone"):
            self.browser.phone(width, height, scale)
            return True
        self.browser.view(width, height)
        return False

    def problems(self):
        """The errors and warnings the page said on its console since the
        last look."""
        return [entry for entry in self.browser.console() if entry[0] in ("error", "warning")]

    def open(self, query="", frames=10):
        """The page at url + query, once it has drawn frames frames."""
        self.browser.console()  # what an earlier page said is not this one's
        self.browser.open(self.url + query)
        self.browser.wait_for(f"return window.vexaRecord && vexaRecord.frames.length >= {frames}",
                              what=f"{frames} frames drawn")
        self.resting = self.browser.run(LOOKS)

    def pressed_looking(self):
        """The buttons, "Up" and "Down", that do not look as they did when
        the page was opened."""
        return [name for name, rest, now in zip(("Up", "Down"), self.resting, self.browser.run(LOOKS))
                if now != rest]

    def frames(self, first=0):
        return self.browser.run(f"return vexaRecord.frames.slice({first})")

    def frame_count(self):
        return self.browser.run(FRAMES)

    def last_layout(self):
        return layout(self.browser.run("return vexaRecord.frames[vexaRecord.frames.length - 1]"))

    def wait_for_layout(self, test, what, timeout=10.0):
        found = {}

        def drawn():
            found.update(layout=self.last_layout())
            return test(found["layout"]) and found["layout"]

        return until(drawn, timeout, lambda: f"{what}; last frame {found['layout']}")

    def text(self, element):
        return self.browser.run(f"return document.getElementById({element!r}).textContent")

    def wait_frames(self, count, since=None):
        """Returns once the page has drawn count frames after the frame count
        since (the count now by default)."""
        since = self.frame_count() if since is None else since
        self.browser.wait_for(f"return vexaRecord.frames.length >= {since + count}",
                              what=f"{count} frames drawn")

    def press_delay(self, press, release, pressed_at):
        """Frames from a press to the paddle's first move; None when it did
        not move. press() presses, pressed_at() gives the frame count the
        press was taken at, release() lets go. Held for a few frames more
        than the page may take to answer, and let go for as many again,
        so that the next press starts from rest."""
        press()
        pressed = pressed_at()
        self.wait_frames(field.ANSWER_FRAMES + 4, pressed)
        release()
        self.wait_frames(field.ANSWER_FRAMES + 2)
        frames = self.frames(pressed - 1)
        start = layout(frames[0])["left"]
        return next((i for i, frame in enumerate(frames[1:], 1) if layout(frame)["left"] != start), None)

    def arrow_delay(self, key):
        """Frames from a press of the arrow key ("ArrowUp", "ArrowDown") to
        the paddle's first move; None when it did not move."""
        before = self.browser.run("return vexaRecord.keys.length")
        return self.press_delay(lambda: self.browser.key(key, "down"), lambda: self.browser.key(key, "up"),
                                lambda: self.browser.wait_for(f"return vexaRecord.keys.length > {before}"
                                                              f" && vexaRecord.keys[{before}].frame",
                                                              what=f"{key} taken"))

    def arrow_delays(self):
        """Frames from each of six arrow presses to the paddle's first move."""
        return [self.arrow_delay(key) for key in ("ArrowUp", "ArrowDown") * 3]

    def start_at_rate(self, name, step, *args):
        """Starts window[name], a loop of the page's own (AT_RATE) that runs
        the script step, a function body of one step n with args, as many
        times a second as a gaming mouse moves (field.POINTER_RATE), however
        late the page's timer is, until stopped; then lets some 50 frames go
        by with it running."""
        self.browser.run(AT_RATE + f"window[{name!r}] = atRate(arguments[0], new Function('n', 'args', "
                         f"{step!r}), Array.prototype.slice.call(arguments, 1));", field.POINTER_RATE, *args)
        self.wait_frames(50)

    def stop_at_rate(self, name, what):
        """Stops the loop window[name], which must have kept its rate."""
        rate = self.browser.run(f"var loop = window[{name!r}]; clearInterval(loop.timer);"
                                "return loop.sent / ((performance.now() - loop.start) / 1000)")
        self.assertGreaterEqual(rate, 0.95 * field.POINTER_RATE, f"{what} a second")

    def assert_no_key_held_back_by(self, flood, moves, target):
        """Starts flood, a step of the page's own (start_at_rate) that moves
        the pointer over target, and returns whether that move landed there;
        then no arrow may be held back, and every move landed."""
        self.start_at_rate("vexaFlood", "var on = (function () {" + flood + "})(); "
                           "this.onTarget = this.onTarget !== false && on;")
        delays = self.arrow_delays()
        on_target = self.browser.run("return vexaFlood.onTarget")
        self.stop_at_rate("vexaFlood", moves)
        self.assertTrue(on_target, f"the moves were not over {target}")
        self.assertTrue(all(delay is not None and delay <= field.ANSWER_FRAMES for delay in delays),
                        f"frames from each key to the paddle's move: {delays}")

    def paddle_to(self, wall):
        """Holds the arrow towards wall, 0 or field.PADDLE_Y_MAX, until the paddle is there."""
        key = "ArrowUp" if wall == 0 else "ArrowDown"
        self.browser.key(key, "down")
        self.wait_for_layout(lambda found: found.get("left") == (0, wall), f"the paddle at {wall}")
        self.browser.key(key, "up")

    def hidden_for(self, frames):
        """Hides the page for as long as it would take to draw frames frames,
        shows it again and waits for 20 frames more. Returns, for the moment
        it was hidden and the moment it was shown again, the frame count and
        the title then; no more than 2 frames may be drawn meanwhile."""
        self.browser.run("window.vexaShown = [];"
                         "document.addEventListener('visibilitychange', function () {"
                         "  vexaShown.push([document.visibilityState, vexaRecord.frames.length, document.title]);"
                         "});")
        self.browser.hide()
        # Counted by the clock: a hidden page's frames are what is looked at.
        time.sleep(frames * field.FRAME_DELAY_MS / 1000)
        self.browser.show()
        self.browser.wait_for("return vexaShown.length === 2 && vexaRecord.frames.length >= "
                              "vexaShown[1][1] + 20", what="20 frames once shown")
        (hidden, at_hiding, title), (shown, at_showing, title_shown) = self.browser.run("return vexaShown")
        self.assertEqual((hidden, shown), ("hidden", "visible"))
        self.assertLessEqual(at_showing - at_hiding, 2, "frames drawn while hidden")
        return (at_hiding, title), (at_showing, title_shown)

    def play_steps(self, name, wall, steps, do, after=None, still_from=None):
        """Plays a script of steps, each (when, step, then), from the paddle
        against wall (0 or field.PADDLE_Y_MAX), where paddle_to has put it:
        when is "now", or "midway" to wait until the paddle is on its way
        from the last wall it was at (MIDWAY); do(step) does the step and returns what it did;
        then is where the paddle goes: to a wall, nowhere ("still", clear of
        the walls, from two frames after the step on), or None for no look.
        after(what), when given, checks the page after each step.
        still_from is a script for the frame count a step took effect at,
        by default that of the last key the step sent (arguments[0] is the
        key count before the step), or the frame count now when it sent none."""
        still_from = still_from or ("var keys = vexaRecord.keys; return keys.length > arguments[0]"
                                    " ? keys[keys.length - 1].frame : vexaRecord.frames.length")
        for when, step, then in steps:
            if when == "midway":
                self.wait_for_layout(lambda found: MIDWAY[0] <= abs(found["left"][1] - wall) <= MIDWAY[1],
                                     f"the paddle on its way from {wall}")
            sent = self.browser.run("return vexaRecord.keys.length")
            what = f"{do(step)} in {name!r}"
            if after:
                after(what)
            if then == "still":
                self.still_after(self.browser.run(still_from, sent), what)
            elif then is not None:
                self.wait_for_layout(lambda found: found.get("left") == (0, then),
                                     f"the paddle at {then} after {what}")
                wall = then

    def still_after(self, frame, what):
        """The paddle drawn in the same place from two frames after frame on,
        for ten frames, clear of both walls."""
        self.browser.wait_for(f"return vexaRecord.frames.length >= {frame + 12}", what="ten frames more")
        places = [layout(drawn)["left"][1] for drawn in self.frames(frame + 2)[:10]]
        self.assertEqual(places, [places[0]] * 10, f"the paddle after {what}")
        self.assertTrue(0 < places[0] < field.PADDLE_Y_MAX, f"the paddle at a wall after {what}: {places[0]}")

    def rect(self, element):
        return self.browser.run(f"var r = document.getElementById({element!r}).getBoundingClientRect();"
                                "return [r.left, r.top, r.width, r.height]")
