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
# Name, width, height and device pixels to a CSS px.
PHONES = [("portrait", 390, 844, 3), ("landscape", 844, 390, 3), ("small", 360, 640, 2),
          ("short landscape", 640, 360, 2)]

FRAMES = "return vexaRecord.frames.length"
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

    def arrow_delay(self, key):
        """Frames from a press of the arrow key ("ArrowUp", "ArrowDown") to
        the paddle's first move; None when it did not move."""
        before = self.browser.run("return vexaRecord.keys.length")
        self.browser.key(key, "down")
        time.sleep(0.15)
        self.browser.key(key, "up")
        time.sleep(0.1)
        pressed = self.browser.run(f"return vexaRecord.keys[{before}].frame")
        frames = self.frames(pressed - 1)
        start = layout(frames[0])["left"]
        return next((i for i, frame in enumerate(frames[1:], 1) if layout(frame)["left"] != start), None)

    def arrow_delays(self):
        """Frames from each of six arrow presses to the paddle's first move."""
        return [self.arrow_delay(key) for key in ("ArrowUp", "ArrowDown") * 3]

    def assert_no_key_held_back_by(self, flood, moves, target):
        """Starts flood, a script of the page's own that moves the pointer
        over target as many times a second as its argument says, a gaming
        mouse's rate here, and notes in vexaFlood.onTarget whether every
        move landed there; then no arrow may be held back."""
        self.browser.run(flood, field.POINTER_RATE)
        time.sleep(1)
        delays = self.arrow_delays()
        rate = self.browser.run("return vexaFlood.sent / ((performance.now() - vexaFlood.start) / 1000)")
        self.assertGreaterEqual(rate, 0.95 * field.POINTER_RATE, f"{moves} a second")
        self.assertTrue(self.browser.run("return vexaFlood.onTarget"), f"the moves were not over {target}")
        self.assertTrue(all(delay is not None and delay <= field.ANSWER_FRAMES for delay in delays),
                        f"frames from each key to the paddle's move: {delays}")

    def paddle_to(self, wall):
        """Holds the arrow towards wall, 0 or field.PADDLE_Y_MAX, until the paddle is there."""
        key = "ArrowUp" if wall == 0 else "ArrowDown"
        self.browser.key(key, "down")
        self.wait_for_layout(lambda found: found.get("left") == (0, wall), f"the paddle at {wall}")
        self.browser.key(key, "up")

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
