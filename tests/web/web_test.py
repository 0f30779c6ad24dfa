#!/usr/bin/env python3
"""The game's web page in a real browser: headless Chromium, through the
harness, on the built page folder VEXA_WEB served on 127.0.0.1.

  Page    it loads cleanly: no console error, the field, the title, the
          icon; the address's argument reaches the game
  Play    the arrows move the paddle and never scroll; the first point
          shows; q ends the game and the page offers a new one
  Timing  the frame rate; a pointer racing over the canvas holds back no key

The page is watched through the harness's frame recorder: each frame's
fills give the paddles and the ball where they were drawn; the canvas's own
pixels are read for what a player sees.
"""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import browser  # noqa: E402
import vexa_harness as vh  # noqa: E402

WEB = os.environ.get("VEXA_WEB", "")
WIDTH, HEIGHT = vh.WIDTH, vh.HEIGHT
PADDLE_Y_MAX = vh.PADDLE_Y_MAX
# Two paddles and a ball.
WHITE_PIXELS = 2 * vh.PADDLE[0] * vh.PADDLE[1] + vh.BALL[0] * vh.BALL[1]
FIRST_CAPTION = "SDL Vexa 0:0"

FRAMES = "return vexaRecord.frames.length"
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
        if (w, h) == vh.PADDLE:
            found["left" if x == 0 else "right"] = (x, y)
        elif (w, h) == vh.BALL:
            found["ball"] = (x, y)
    return found


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not WEB:
            raise RuntimeError("VEXA_WEB names no page folder")
        cls.server = browser.WebServer(WEB)
        cls.addClassCleanup(cls.server.stop)
        cls.browser = browser.Browser()
        cls.addClassCleanup(cls.browser.stop)

    def open(self, query="", frames=10):
        self.browser.console()  # what an earlier page said is not this one's
        self.browser.open(self.server.url + query)
        self.browser.wait_for(f"return window.vexaRecord && vexaRecord.frames.length >= {frames}",
                              what=f"{frames} frames drawn")

    def frames(self, first=0):
        return self.browser.run(f"return vexaRecord.frames.slice({first})")

    def frame_count(self):
        return self.browser.run(FRAMES)

    def last_layout(self):
        return layout(self.browser.run("return vexaRecord.frames[vexaRecord.frames.length - 1]"))

    def wait_for_layout(self, test, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            found = self.last_layout()
            if test(found):
                return found
            if time.monotonic() > deadline:
                raise AssertionError(f"within {timeout} s, never {what}; last frame {found}")
            time.sleep(0.02)

    def text(self, element):
        return self.browser.run(f"return document.getElementById({element!r}).textContent")


class Page(PageTest):
    def test_it_loads_with_no_console_error_and_shows_the_field(self):
        self.open()
        problems = [entry for entry in self.browser.console() if entry[0] in ("SEVERE", "WARNING")]
        self.assertEqual(problems, [])
        self.assertEqual(self.browser.run("var c = document.getElementById('field');"
                                          "return [c.width, c.height]"), [WIDTH, HEIGHT])
        # Two paddles and a ball, everything else opaque black; the ball may
        # touch a paddle in a frame, so a few frames are looked at.
        for _ in range(20):
            pixels = self.browser.run(PIXELS)
            if pixels[0] == WHITE_PIXELS:
                break
            time.sleep(0.02)
        self.assertEqual(pixels, [WHITE_PIXELS, WIDTH * HEIGHT - WHITE_PIXELS, 0])
        self.assertEqual(self.browser.title(), FIRST_CAPTION)
        self.assertEqual(self.text("score"), FIRST_CAPTION)

    def test_the_icon_is_the_page_icon(self):
        self.open()
        icon = self.browser.run(
            "var link = document.querySelector('link[rel=icon]');"
            "return fetch(link.href).then(function (r) {"
            "  return r.text().then(function (t) { return [r.status, r.headers.get('content-type'), t]; });"
            "});")
        self.assertEqual(icon[:2], [200, "image/svg+xml"])
        with open(os.path.join(WEB, "sdl-vexa.svg"), encoding="utf-8") as svg:
            self.assertEqual(icon[2], svg.read())

    def test_a_game_that_cannot_load_is_said_so(self):
        # Opened from the disk, and served without its .wasm.
        lacking = tempfile.mkdtemp(prefix="vexa-page-")
        self.addCleanup(shutil.rmtree, lacking)
        for name in os.listdir(WEB):
            if not name.endswith(".wasm"):
                shutil.copy(os.path.join(WEB, name), lacking)
        server = browser.WebServer(lacking)
        self.addCleanup(server.stop)
        for where in ("file://" + os.path.abspath(os.path.join(WEB, "index.html")), server.url):
            with self.subTest(where=where):
                self.browser.open(where)
                self.browser.wait_for("return document.getElementById('status').textContent"
                                      ".indexOf('The game could not load') === 0",
                                      what="the failure said")
                self.assertEqual(self.frame_count(), 0)

    def test_the_address_argument_reaches_the_game(self):
        # The first serve starts level with the computer's paddle, which then
        # gathers its first frame's speed downwards: it is drawn at
        # 220 + acceleration in the first frame.
        cases = [("", 5), ("?12", 12), ("?0", 5), ("?abc", 5), ("?-4", -4), ("?7px", 7),
                 ("?%2012", 12), ("?%3Cb%3E9", 5)]
        for query, acceleration in cases:
            with self.subTest(query=query):
                self.open(query, frames=1)
                first = layout(self.frames()[0])
                self.assertEqual(first["right"], (vh.BALL_X_MAX, 220 + acceleration))
                self.assertIsNone(self.browser.run("return document.querySelector('b')"))


class Play(PageTest):
    def test_the_arrows_move_the_paddle_to_the_walls_and_never_scroll_the_page(self):
        self.open()
        # A page long enough to scroll, scrolled half way, so that a
        # scrolling arrow would show in either direction.
        scrolled = self.browser.run(
            "var tall = document.createElement('div'); tall.style.height = '300vh';"
            "document.body.append(tall); scrollTo(0, 200); return scrollY;")
        self.assertEqual(scrolled, 200)
        walls = [(browser_key("ARROW_UP"), 0), (browser_key("ARROW_DOWN"), PADDLE_Y_MAX)]
        for key, wall in walls:
            with self.subTest(wall=wall):
                self.browser.key(key, "down")
                self.wait_for_layout(lambda found: found.get("left") == (0, wall), f"the paddle at {wall}")
                time.sleep(0.2)
                rows = self.browser.run(LEFT_COLUMN_ROWS, vh.PADDLE[0])
                self.browser.key(key, "up")
                self.assertEqual(rows, list(range(wall, wall + vh.PADDLE[1])))
                self.assertEqual(self.browser.run("return scrollY"), 200)

    def test_the_first_point_changes_the_title(self):
        self.open()
        title = self.browser.wait_for(
            f"return document.title !== {FIRST_CAPTION!r} && document.title", timeout=60,
            what="a point scored")
        self.assertIn(title, ("SDL Vexa 1:0", "SDL Vexa 0:1"))
        self.assertEqual(self.text("score"), title)

    def test_q_ends_the_game_and_the_page_offers_a_new_one(self):
        self.open("?12")
        self.browser.key("q")
        self.browser.wait_for("return document.getElementById('status').textContent"
                              ".indexOf('The game has ended.') === 0", what="the end said")
        ended = self.frame_count()
        time.sleep(0.5)
        self.assertEqual(self.frame_count(), ended, "frames drawn after q")
        link = self.browser.run("return document.querySelector('#status a').href")
        self.assertEqual(link, self.server.url + "?12")
        self.browser.run("document.querySelector('#status a').click()")
        self.browser.wait_for("return window.vexaRecord && vexaRecord.frames.length >= 10",
                              what="a new game drawn")
        self.assertEqual(self.browser.title(), FIRST_CAPTION)
        self.assertEqual(layout(self.frames()[0])["right"], (vh.BALL_X_MAX, 232))


class Timing(PageTest):
    def test_the_page_draws_45_to_50_frames_a_second(self):
        self.open()
        time.sleep(4)
        stamps = [frame["t"] for frame in self.frames(10)]
        # A busy machine holds frames up but never brings one early, so the
        # page's own pace shows in the quickest tenth of the gaps between
        # frames: slower, the game is held up in every frame; faster, its
        # delay is cut short or the display sets the pace.
        gaps = sorted(later - earlier for earlier, later in zip(stamps, stamps[1:]))
        rate = 1000 / gaps[len(gaps) // 10]
        self.assertGreaterEqual(rate, 45)
        self.assertLessEqual(rate, 50)

    def test_a_pointer_moving_over_the_canvas_delays_no_key(self):
        self.open()
        # Mouse moves over the canvas, 1000 a second, for as long as the
        # test runs: a page that let them reach the game would queue some
        # twenty for every frame it draws.
        self.browser.run(FLOOD)
        time.sleep(1)
        delays = []
        for key in ("ARROW_UP", "ARROW_DOWN") * 3:
            before = self.browser.run("return vexaRecord.keys.length")
            self.browser.key(browser_key(key), "down")
            time.sleep(0.15)
            self.browser.key(browser_key(key), "up")
            time.sleep(0.1)
            pressed = self.browser.run(f"return vexaRecord.keys[{before}].frame")
            frames = self.frames(pressed - 1)
            start = layout(frames[0])["left"]
            moved = next((i for i, frame in enumerate(frames[1:], 1) if layout(frame)["left"] != start),
                         None)
            delays.append(moved)
        rate = self.browser.run("return vexaFlood.sent / ((performance.now() - vexaFlood.start) / 1000)")
        self.assertGreaterEqual(rate, 950, "mouse moves a second")
        self.assertTrue(self.browser.run("return vexaFlood.onCanvas"), "the moves were not over the canvas")
        self.assertTrue(all(delay is not None and delay <= 3 for delay in delays),
                        f"frames from each key to the paddle's move: {delays}")


FLOOD = """
var canvas = document.getElementById("field");
var box = canvas.getBoundingClientRect();
var flood = window.vexaFlood = { sent: 0, start: performance.now(), onCanvas: true };
// One a millisecond, however the timer is late.
setInterval(function () {
  var due = Math.floor(performance.now() - flood.start);
  for (; flood.sent < due; flood.sent++) {
    var x = box.left + 1 + flood.sent % (box.width - 2), y = box.top + 1 + (flood.sent * 7) % (box.height - 2);
    flood.onCanvas = flood.onCanvas && document.elementFromPoint(x, y) === canvas;
    canvas.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, cancelable: true, view: window,
                                                     clientX: x, clientY: y }));
  }
}, 4);
"""


def browser_key(name):
    from selenium.webdriver.common.keys import Keys

    return getattr(Keys, name)


if __name__ == "__main__":
    why = browser.unavailable()
    if why:
        print(f"skipped: {why}")
        sys.exit(77)
    unittest.main()
