#!/usr/bin/env python3
"""The game's web page in a real browser: headless Chromium, through the
harness, on the built page folder VEXA_WEB served on 127.0.0.1.

  Page    it loads cleanly: no console error, the field, the title, the
          icon; the address's argument reaches the game
  Play    the arrows move the paddle and never scroll; the first point
          shows; q ends the game and the page offers a new one
  Timing  the frame rate; a pointer racing over the canvas holds back no key
  Fit     on phones either way up, and on the desktop, the page fits the
          screen with the field as large as it allows, and its buttons
  Touch   fingers and the mouse on the buttons hold the arrows, as the key
          table has them, and never zoom or scroll the page; a pointer
          racing over the buttons holds back no key
  Hidden  a hidden page takes no frame, keeps its score and lets go of every
          key and button held
  Kept    the manifest gives a home screen the game; the worker keeps this
          build's files, plays with no network and no server, and gives way
          to a new build; without a worker the page plays as before

The page is watched through the harness's frame recorder: each frame's
fills give the paddles and the ball where they were drawn; the canvas's own
pixels are read for what a player sees. Phones are Chromium's mobile
emulation, with touch for their only pointer, through the harness.
"""
import contextlib
import hashlib
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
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

    def arrow_delays(self):
        """Frames from each of six arrow presses to the paddle's first move."""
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
        return delays

    def assert_no_key_held_back_by(self, flood, moves, target):
        """Starts flood, a script of the page's own that moves the pointer
        over target 1000 times a second and notes in vexaFlood.onTarget
        whether every move landed there; then no arrow may be held back."""
        self.browser.run(flood)
        time.sleep(1)
        delays = self.arrow_delays()
        rate = self.browser.run("return vexaFlood.sent / ((performance.now() - vexaFlood.start) / 1000)")
        self.assertGreaterEqual(rate, 950, f"{moves} a second")
        self.assertTrue(self.browser.run("return vexaFlood.onTarget"), f"the moves were not over {target}")
        self.assertTrue(all(delay is not None and delay <= 3 for delay in delays),
                        f"frames from each key to the paddle's move: {delays}")

    def paddle_to(self, wall):
        """Holds the arrow towards wall, 0 or PADDLE_Y_MAX, until the paddle is there."""
        key = browser_key("ARROW_UP" if wall == 0 else "ARROW_DOWN")
        self.browser.key(key, "down")
        self.wait_for_layout(lambda found: found.get("left") == (0, wall), f"the paddle at {wall}")
        self.browser.key(key, "up")

    def still_after(self, frame, what):
        """The paddle drawn in the same place from two frames after frame on,
        for ten frames, clear of both walls."""
        self.browser.wait_for(f"return vexaRecord.frames.length >= {frame + 12}", what="ten frames more")
        places = [layout(drawn)["left"][1] for drawn in self.frames(frame + 2)[:10]]
        self.assertEqual(places, [places[0]] * 10, f"the paddle after {what}")
        self.assertTrue(0 < places[0] < PADDLE_Y_MAX, f"the paddle at a wall after {what}: {places[0]}")

    def rect(self, element):
        return self.browser.run(f"var r = document.getElementById({element!r}).getBoundingClientRect();"
                                "return [r.left, r.top, r.width, r.height]")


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
        self.assert_no_key_held_back_by(FLOOD, "mouse moves", "the canvas")


# A viewport's facts as the page shows them: its size, how far the page
# reaches, the field's, the buttons' and the score's boxes in CSS px.
FACTS = """
var box = function (id) {
  var element = document.getElementById(id);
  if (!element) return null;
  var r = element.getBoundingClientRect();
  return [r.left, r.top, r.width, r.height];
};
var root = document.documentElement;
return { viewport: [innerWidth, innerHeight], reach: [root.scrollWidth, root.scrollHeight],
         field: box("field"), up: box("up"), down: box("down"), score: box("score"),
         scoreSize: parseFloat(getComputedStyle(document.getElementById("score")).fontSize),
         rendering: getComputedStyle(document.getElementById("field")).imageRendering };
"""
KEYBOARD_HELP = "Up and down arrows move your paddle on the left; q ends the game."
TOUCH_HELP = "Hold the up or down button to move your paddle on the left."
PHONES = [("portrait", 390, 844, 3), ("landscape", 844, 390, 3), ("small", 360, 640, 2)]


def inside(box, width, height):
    left, top, w, h = box
    return left >= 0 and top >= 0 and left + w <= width and top + h <= height


def overlap(one, other):
    return (one[0] < other[0] + other[2] and other[0] < one[0] + one[2]
            and one[1] < other[1] + other[3] and other[1] < one[1] + one[3])


class Fit(PageTest):
    """The field's width is weighed against the widest field of its shape the
    viewport could hold at all, min(width, height * 4 / 3) in CSS px,
    whatever else the page shows: it must have at least 80 % of it."""

    def tearDown(self):
        self.browser.emulate(None, None)

    def test_the_page_fits_each_screen(self):
        screens = [(name, width, height, scale, TOUCH_HELP) for name, width, height, scale in PHONES]
        screens.append(("desktop", None, None, 1, KEYBOARD_HELP))
        for name, width, height, scale, help_line in screens:
            with self.subTest(screen=name):
                self.browser.emulate(width, height, scale)
                self.open()
                facts = self.browser.run(FACTS)
                vw, vh = facts["viewport"]
                if width is not None:
                    self.assertEqual([vw, vh], [width, height])
                self.assertLessEqual(facts["reach"][0], vw, "the page scrolls sideways")
                self.assertLessEqual(facts["reach"][1], vh, "the page scrolls")
                field = facts["field"]
                self.assertTrue(inside(field, vw, vh), f"the field {field} not wholly on the screen")
                self.assertGreaterEqual(field[2], 0.8 * min(vw, vh * 4 / 3), f"the field {field}")
                self.assertAlmostEqual(field[2] / field[3], 4 / 3, delta=0.01)
                self.assertEqual(facts["rendering"], "pixelated")
                for button, label in (("up", "Up"), ("down", "Down")):
                    box = facts[button]
                    self.assertIsNotNone(box, f"no {label} button")
                    self.assertGreaterEqual(min(box[2:]), 44, f"{label} is {box}")
                    self.assertTrue(inside(box, vw, vh), f"{label} {box} not wholly on the screen")
                    self.assertFalse(overlap(box, field), f"{label} {box} over the field {field}")
                    element = self.browser.driver.find_element("id", button)
                    self.assertEqual((element.accessible_name, element.aria_role), (label, "button"))
                self.assertFalse(overlap(facts["up"], facts["down"]))
                self.assertTrue(inside(facts["score"], vw, vh))
                self.assertFalse(overlap(facts["score"], field))
                self.assertGreaterEqual(facts["scoreSize"], 16)
                self.assertEqual(self.text("score"), FIRST_CAPTION)
                self.assertEqual(self.text("status"), help_line)


# Each script is a name, the wall the paddle is put against first, and its
# steps: when (at once, or "midway", once the paddle is on its way from the
# last wall it was at, which it must leave), what a finger or the mouse does,
# where, and then where the paddle goes: to a wall, or nowhere ("still",
# clear of the walls, from two frames after the step on). Last, the arrows'
# presses (+) and releases (-) the page sent, in order.
SCRIPTS = [
    ("hold Up", PADDLE_Y_MAX, [("now", "down", "a", "Up", 0), ("now", "up", "a", None, None)], "+Up -Up"),
    ("hold Down", 0, [("now", "down", "a", "Down", PADDLE_Y_MAX), ("now", "up", "a", None, None)],
     "+Down -Down"),
    ("release", PADDLE_Y_MAX, [("now", "down", "a", "Up", None), ("midway", "up", "a", None, "still")],
     "+Up -Up"),
    ("two fingers, Up first", PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("midway", "down", "b", "Down", 0),
      ("now", "up", "a", None, None), ("midway", "up", "b", None, "still")],
     "+Up +Down -Up -Down"),
    ("two fingers, Down first", 0,
     [("now", "down", "a", "Down", None), ("midway", "down", "b", "Up", PADDLE_Y_MAX),
      ("now", "up", "a", None, None), ("midway", "up", "b", None, "still")],
     "+Down +Up -Down -Up"),
    ("two fingers on one button", PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("now", "down", "b", "Up", None), ("midway", "up", "a", None, 0),
      ("now", "up", "b", None, None)],
     "+Up -Up"),
    ("slide Up to Down", PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("midway", "move", "a", "Down", PADDLE_Y_MAX),
      ("now", "up", "a", None, None)],
     "+Up -Up +Down -Down"),
    ("slide off Up", PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("midway", "move", "a", "off", "still"),
      ("now", "up", "a", None, None)],
     "+Up -Up"),
    ("slide off Down", 0,
     [("now", "down", "a", "Down", None), ("midway", "move", "a", "off", "still"),
      ("now", "up", "a", None, None)],
     "+Down -Down"),
    ("cancel", PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("midway", "cancel", None, None, "still")],
     "+Up -Up"),
    ("pinch on the field", PADDLE_Y_MAX,
     [("now", "down", "a", "field-left", None), ("now", "down", "b", "field-right", None),
      ("now", "move", "a", "field-near", None), ("now", "move", "b", "field-far", None),
      ("now", "up", "a", None, None), ("now", "up", "b", None, None)],
     ""),
]
MOUSE_SCRIPTS = [
    ("hold Up", PADDLE_Y_MAX, [("now", "down", "mouse", "Up", 0), ("now", "up", "mouse", None, None)],
     "+Up -Up"),
    ("release", PADDLE_Y_MAX,
     [("now", "down", "mouse", "Up", None), ("midway", "up", "mouse", None, "still")], "+Up -Up"),
    ("slide Up to Down and off", PADDLE_Y_MAX,
     [("now", "down", "mouse", "Up", None), ("midway", "move", "mouse", "Down", PADDLE_Y_MAX),
      ("now", "move", "mouse", "off", None), ("now", "up", "mouse", None, None)],
     "+Up -Up +Down -Down"),
]
# "midway": the paddle between these many pixels from the wall it leaves,
# far enough to show a stop and early enough to be clear of the other wall
# for a step sent some frames late.
MIDWAY = (40, 200)


class Touch(PageTest):
    def tearDown(self):
        self.browser.emulate(None, None)

    def point(self, where):
        """The middle of a button, a point clear of the buttons and the
        field, or points on the field for a pinch, in CSS px."""
        if where in ("Up", "Down"):
            left, top, width, height = self.rect(where.lower())
            return left + width / 2, top + height / 2
        if where == "off":
            return 2, 2
        left, top, width, height = self.rect("field")
        across = {"field-near": 0.1, "field-left": 0.4, "field-right": 0.6, "field-far": 0.9}[where]
        return left + width * across, top + height / 2

    def play(self, name, wall, steps, pressed, fingers):
        self.paddle_to(wall)
        before = self.browser.run("return vexaRecord.keys.length")
        for when, action, finger, where, then in steps:
            if when == "midway":
                self.wait_for_layout(lambda found: MIDWAY[0] <= abs(found["left"][1] - wall) <= MIDWAY[1],
                                     f"the paddle on its way from {wall}")
            sent = self.browser.run("return vexaRecord.keys.length")
            args = self.point(where) if where else ()
            if finger == "mouse":
                self.browser.mouse(action, *args)
            elif action == "cancel":
                fingers.cancel()
            else:
                getattr(fingers, action)(finger, *args)
            what = f"{action} {finger} {where or ''} in {name!r}"
            if then == "still":
                # From the frame that took the last key the step sent.
                self.still_after(self.browser.run(
                    f"var keys = vexaRecord.keys; return keys.length > {sent} ? keys[keys.length - 1].frame"
                    " : vexaRecord.frames.length"), what)
            elif then is not None:
                self.wait_for_layout(lambda found: found.get("left") == (0, then),
                                     f"the paddle at {then} after {what}")
                wall = then
        sent = self.browser.run(f"return vexaRecord.keys.slice({before}).map(function (k) {{"
                                "  return (k.type === 'keydown' ? '+' : '-') + k.key.slice(5); })")
        self.assertEqual(" ".join(sent), pressed)
        self.assertEqual(self.browser.run("return [visualViewport.scale, scrollX, scrollY]"), [1, 0, 0],
                         f"zoomed or scrolled after {name!r}")

    def test_fingers_on_the_buttons_are_the_arrows(self):
        self.browser.emulate(*PHONES[0][1:])
        self.open()
        fingers = browser.Fingers(self.browser)
        for name, wall, steps, pressed in SCRIPTS:
            with self.subTest(script=name):
                try:
                    self.play(name, wall, steps, pressed, fingers)
                finally:
                    for finger in list(fingers.points):
                        fingers.up(finger)

    def test_a_finger_on_a_button_or_on_the_field_holds_back_no_frame(self):
        # Chromium holds back a page's timers for some 100 ms after a touch
        # that may start a gesture: five frames at once, after every touch.
        self.browser.emulate(*PHONES[0][1:])
        self.open()
        stamps = [frame["t"] for frame in self.frames(5)]
        period = statistics.median(later - earlier for earlier, later in zip(stamps, stamps[1:]))
        fingers = browser.Fingers(self.browser)
        for where in ("Up", "field-left"):
            with self.subTest(where=where):
                longest = []
                for _ in range(8):
                    first = self.frame_count()
                    fingers.down("a", *self.point(where))
                    self.browser.wait_for(f"return vexaRecord.frames.length >= {first + 3}", what="3 frames")
                    fingers.up("a")
                    self.browser.wait_for(f"return vexaRecord.frames.length >= {first + 6}", what="3 frames")
                    stamps = [frame["t"] for frame in self.frames(first - 1)]
                    longest.append(max(later - earlier for earlier, later in zip(stamps, stamps[1:])))
                self.assertLessEqual(statistics.median(longest), 3 * period,
                                     f"the longest frame in each touch, ms; a frame is {period:.1f} ms")

    def test_the_mouse_on_the_buttons_is_the_arrows(self):
        self.open()
        for name, wall, steps, pressed in MOUSE_SCRIPTS:
            with self.subTest(script=name):
                self.play(name, wall, steps, pressed, None)

    def test_a_pointer_moving_over_the_buttons_delays_no_key(self):
        self.open()
        self.assert_no_key_held_back_by(BUTTON_FLOOD, "pointer moves", "the buttons")


class Hidden(PageTest):
    def test_a_hidden_page_takes_no_frame_and_lets_go_of_what_was_held(self):
        # Whatever was held when the page was hidden, with the paddle on its
        # way down: once the page is back the paddle stays where it was.
        holds = [("the Down arrow", None), ("a finger on Down", PHONES[0][1:]), ("the mouse on Down", None)]
        for hold, phone in holds:
            with self.subTest(hold=hold):
                self.browser.emulate(*(phone or (None, None)))
                self.open()
                self.paddle_to(0)
                before = self.browser.run("return vexaRecord.keys.length")
                self.browser.run(
                    "window.vexaShown = [];"
                    "document.addEventListener('visibilitychange', function () {"
                    "  vexaShown.push([document.visibilityState, vexaRecord.frames.length, document.title]);"
                    "});")
                fingers = browser.Fingers(self.browser)
                if hold == "the Down arrow":
                    self.browser.key(browser_key("ARROW_DOWN"), "down")
                else:
                    left, top, width, height = self.rect("down")
                    middle = (left + width / 2, top + height / 2)
                    if phone:
                        fingers.down("a", *middle)
                    else:
                        self.browser.mouse("down", *middle)
                self.wait_for_layout(lambda found: found["left"][1] > 0, "the paddle on its way")
                self.browser.hide()
                # Some 50 frames for a page that goes on while hidden.
                time.sleep(1)
                self.browser.show()
                self.browser.wait_for("return vexaShown.length === 2 && vexaRecord.frames.length >= "
                                      "vexaShown[1][1] + 20", what="20 frames once shown")
                (hidden, at_hiding, title), (shown, at_showing, title_shown) = self.browser.run(
                    "return vexaShown")
                self.assertEqual((hidden, shown), ("hidden", "visible"))
                self.assertLessEqual(at_showing - at_hiding, 2, "frames drawn while hidden")
                # A point may fall in a frame of the switch itself, but the
                # score neither goes back nor moves without a frame.
                points = points_in(title_shown) - points_in(title)
                self.assertTrue(0 <= points <= at_showing - at_hiding,
                                f"the score while hidden: {title!r}, then {title_shown!r} after "
                                f"{at_showing - at_hiding} frames")
                frames = self.frames(at_showing - 1)
                hidden_at = layout(frames[0])["left"][1]
                self.assertTrue(0 < hidden_at < PADDLE_Y_MAX,
                                f"the paddle not on its way when hidden: {hidden_at}")
                places = [layout(frame)["left"][1] for frame in frames]
                self.assertEqual(places, [hidden_at] * len(places), "the paddle once shown")
                if hold == "the Down arrow":
                    self.browser.key(browser_key("ARROW_DOWN"), "up")
                elif phone:
                    fingers.up("a")
                else:
                    self.browser.mouse("up", *middle)
                sent = self.browser.run(f"return vexaRecord.keys.slice({before})"
                                        ".map(function (k) { return k.type + ' ' + k.key; })")
                self.assertEqual(sent[:1], ["keydown ArrowDown"])
                if hold != "the Down arrow":
                    self.assertEqual(sent, ["keydown ArrowDown", "keyup ArrowDown"])
                self.browser.emulate(None, None)


FLOOD = """
var canvas = document.getElementById("field");
var box = canvas.getBoundingClientRect();
var flood = window.vexaFlood = { sent: 0, start: performance.now(), onTarget: true };
// One a millisecond, however the timer is late.
setInterval(function () {
  var due = Math.floor(performance.now() - flood.start);
  for (; flood.sent < due; flood.sent++) {
    var x = box.left + 1 + flood.sent % (box.width - 2), y = box.top + 1 + (flood.sent * 7) % (box.height - 2);
    flood.onTarget = flood.onTarget && document.elementFromPoint(x, y) === canvas;
    canvas.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, cancelable: true, view: window,
                                                     clientX: x, clientY: y }));
  }
}, 4);
"""

# Pointer and mouse moves over both buttons in turn, 1000 a second, none of
# them with a button pressed.
BUTTON_FLOOD = """
var buttons = [document.getElementById("up"), document.getElementById("down")];
var boxes = buttons.map(function (button) { return button.getBoundingClientRect(); });
var flood = window.vexaFlood = { sent: 0, start: performance.now(), onTarget: true };
setInterval(function () {
  var due = Math.floor(performance.now() - flood.start);
  for (; flood.sent < due; flood.sent++) {
    var i = flood.sent % 2, box = boxes[i];
    // Clear of the rounded corners.
    var x = box.left + 10 + flood.sent % (box.width - 20);
    var y = box.top + 10 + (flood.sent * 7) % (box.height - 20);
    var found = document.elementFromPoint(x, y);
    flood.onTarget = flood.onTarget && found && found.closest("button") === buttons[i];
    var init = { bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, pointerId: 7,
                 pointerType: "mouse" };
    buttons[i].dispatchEvent(new PointerEvent("pointermove", init));
    buttons[i].dispatchEvent(new MouseEvent("mousemove", init));
  }
}, 4);
"""

def points_in(caption):
    """Both sides' points together, from the game's caption."""
    left, right = re.fullmatch(r"SDL Vexa (\d+):(\d+)", caption).groups()
    return int(left) + int(right)


def browser_key(name):
    from selenium.webdriver.common.keys import Keys

    return getattr(Keys, name)


# The page's worker, once it has taken over the page's folder.
ACTIVE_WORKER = ("return navigator.serviceWorker.getRegistration().then(function (r) {"
                 "  return r && r.active && r.active.state === 'activated' && r.active.scriptURL; })")
CACHES = "return caches.keys()"
# A kept file's SHA-256, in hex, from the one cache there is.
KEPT_SHA256 = """
var name = arguments[0];
return caches.keys().then(function (names) { return caches.open(names[0]); })
  .then(function (cache) { return cache.match(name); })
  .then(function (response) { return response.arrayBuffer(); })
  .then(function (bytes) { return crypto.subtle.digest("SHA-256", bytes); })
  .then(function (digest) {
    return Array.from(new Uint8Array(digest), function (b) {
      return b.toString(16).padStart(2, "0");
    }).join("");
  });
"""
WORKER = "service-worker.js"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def build_id(folder):
    """What a page folder's worker names its cache after: the start of the
    SHA-256 of sha256sum's listing of every other file, by name."""
    names = sorted(name for name in os.listdir(folder) if name != WORKER)
    listing = "".join(f"{sha256(os.path.join(folder, name))}  {name}\n" for name in names)
    return hashlib.sha256(listing.encode()).hexdigest()[:16]


def worker_build(folder):
    with open(os.path.join(folder, WORKER), encoding="utf-8") as worker:
        return re.search(r'^var BUILD = "([^"]+)";$', worker.read(), re.M).group(1)


class Kept(PageTest):
    """The page as a host would serve it from a folder of its own, beside
    the host's own front page: the manifest and the worker must name their
    files relative to the page, not to the host."""

    @classmethod
    def setUpClass(cls):
        if not WEB:
            raise RuntimeError("VEXA_WEB names no page folder")
        cls.browser = browser.Browser()
        cls.addClassCleanup(cls.browser.stop)

    def setUp(self):
        # Each test on a server, an origin, of its own, with no worker or
        # cache of an earlier test's, even where the port is one again.
        host = tempfile.mkdtemp(prefix="vexa-host-")
        self.addCleanup(shutil.rmtree, host)
        with open(os.path.join(host, "index.html"), "w", encoding="utf-8") as front:
            front.write("<!doctype html><title>A host</title>")
        self.folder = os.path.join(host, "vexa")
        shutil.copytree(WEB, self.folder)
        self.server = browser.WebServer(host)
        self.addCleanup(self.server.stop)
        self.url = self.server.url + "vexa/"
        self.cdp("Storage.clearDataForOrigin", origin=self.server.url.rstrip("/"), storageTypes="all")

    def open(self, query="", frames=10):
        self.browser.console()
        self.browser.open(self.url + query)
        self.browser.wait_for(f"return window.vexaRecord && vexaRecord.frames.length >= {frames}",
                              what=f"{frames} frames drawn")

    def cdp(self, command, **parameters):
        return self.browser.driver.execute_cdp_cmd(command, parameters)

    def test_the_manifest_gives_a_home_screen_the_game_full_screen_with_its_icon(self):
        self.open()
        got = self.cdp("Page.getAppManifest")
        self.assertEqual(got["url"], self.url + "sdl-vexa.webmanifest")
        self.assertEqual(got["errors"], [])
        manifest = got["manifest"]
        for field, value in [("name", "SDL Vexa"), ("startUrl", self.url), ("scope", self.url),
                             ("display", "kFullscreen"), ("orientation", "LANDSCAPE"),
                             ("backgroundColor", "rgba(32,32,32,1)"), ("themeColor", "rgba(0,0,0,1)")]:
            with self.subTest(field=field):
                self.assertEqual(manifest[field], value)
        self.assertEqual(json.loads(got["data"])["short_name"], "SDL Vexa")
        # What Chromium asks of a page it offers to install: none missing.
        self.assertEqual(self.cdp("Page.getInstallabilityErrors")["installabilityErrors"], [])
        # Each icon is there, of its type, and a PNG of the size it claims.
        icons = {icon["url"]: icon for icon in manifest["icons"]}
        self.assertEqual(set(icons), {self.url + name for name in
                                      ("sdl-vexa.svg", "sdl-vexa-192.png", "sdl-vexa-512.png")})
        for url, icon in icons.items():
            with self.subTest(icon=url):
                status, kind = self.browser.run(
                    "return fetch(arguments[0]).then(function (r) {"
                    "  return [r.status, r.headers.get('content-type')]; })", url)
                self.assertEqual((status, kind), (200, icon["type"]))
                if icon["type"] == "image/png":
                    with open(os.path.join(self.folder, url[len(self.url):]), "rb") as png:
                        head = png.read(24)
                    self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                    self.assertEqual("%dx%d" % struct.unpack(">II", head[16:24]), icon["sizes"])

    def test_the_worker_keeps_every_file_of_this_build_named_after_them(self):
        self.open()
        self.assertEqual(self.browser.wait_for(ACTIVE_WORKER, what="the worker active"), self.url + WORKER)
        self.assertTrue(worker_build(self.folder).endswith("-" + build_id(self.folder)))
        self.assertEqual(self.browser.run(CACHES), [f"sdl-vexa {self.url} {worker_build(self.folder)}"])
        for name in sorted(os.listdir(self.folder)):
            if name != WORKER:
                with self.subTest(kept=name):
                    self.assertEqual(self.browser.run(KEPT_SHA256, name),
                                     sha256(os.path.join(self.folder, name)))
        # From the next load on, the worker answers for the page.
        self.open("?12")
        self.assertTrue(self.browser.run("return navigator.serviceWorker.controller !== null"))
        self.assertEqual(self.browser.console(), [])

    def test_with_no_network_and_no_server_the_page_plays_once_visited(self):
        self.open()
        self.browser.wait_for(ACTIVE_WORKER, what="the worker active")
        self.server.stop()
        self.addCleanup(self.cdp, "Network.disable")
        self.addCleanup(self.cdp, "Network.emulateNetworkConditions", offline=False, latency=0,
                        downloadThroughput=-1, uploadThroughput=-1)
        self.cdp("Network.enable")
        self.cdp("Network.emulateNetworkConditions", offline=True, latency=0,
                 downloadThroughput=-1, uploadThroughput=-1)
        # The folder, the page by name, and either with the game's argument,
        # which the page reads from its own address, as it does online.
        for query, acceleration in [("", 5), ("?12", 12), ("index.html", 5), ("index.html?7", 7)]:
            with self.subTest(query=query):
                self.open(query)
                self.assertEqual(self.browser.title(), FIRST_CAPTION)
                self.assertEqual(layout(self.frames()[0])["right"], (630, 220 + acceleration))
                self.assertFalse(self.text("status").startswith("The game"), self.text("status"))
        self.browser.driver.refresh()
        self.browser.wait_for("return window.vexaRecord && vexaRecord.frames.length >= 10",
                              what="frames drawn after a reload")
        self.assertEqual(self.browser.title(), FIRST_CAPTION)

    def test_a_new_build_replaces_the_old_ones_cache_once_its_page_is_closed(self):
        self.open()
        self.browser.wait_for(ACTIVE_WORKER, what="the worker active")
        self.open()  # a page of this build that the worker answers for
        old = self.browser.run(CACHES)
        # A later build, as the build names it: another page, a new worker.
        index = os.path.join(self.folder, "index.html")
        with open(index, encoding="utf-8") as page:
            later = page.read().replace("<title>", '<meta name="build" content="later">\n<title>')
        with open(index, "w", encoding="utf-8") as page:
            page.write(later)
        others = [os.path.join(self.folder, name) for name in os.listdir(self.folder) if name != WORKER]
        subprocess.run(["cmake",
                        "-DTEMPLATE=" + os.path.join(SOURCE, "web", "service-worker.js.in"),
                        "-DOUTPUT=" + os.path.join(self.folder, WORKER),
                        "-DVERSION=" + worker_build(WEB).rsplit("-", 1)[0],
                        "-P", os.path.join(SOURCE, "web", "service-worker.cmake"), "--", *others],
                       check=True)
        new = f"sdl-vexa {self.url} {worker_build(self.folder)}"
        self.assertNotIn(new, old)
        self.browser.run("return navigator.serviceWorker.getRegistration()"
                         ".then(function (r) { return r.update(); })")
        self.browser.wait_for("return navigator.serviceWorker.getRegistration().then(function (r) {"
                              "  return r.waiting && r.waiting.state === 'installed'; })",
                              what="the new worker installed")
        # While a page of the old build is open, the old build answers.
        self.open()
        self.assertIsNone(self.browser.run("return document.querySelector('meta[name=build]')"))
        self.assertEqual(self.browser.run(CACHES), old + [new])
        self.browser.open("about:blank")
        self.open()
        self.assertEqual(self.browser.run("return document.querySelector('meta[name=build]').content"),
                         "later")
        self.assertEqual(self.browser.run(CACHES), [new])
        self.assertEqual(self.browser.title(), FIRST_CAPTION)

    def test_without_a_worker_the_page_plays_as_it_did(self):
        # The page's call, and what came of it, noted before the page runs.
        asked = ("var register = ServiceWorkerContainer.prototype.register;"
                 "ServiceWorkerContainer.prototype.register = function () {"
                 "  var asked = window.vexaAsked = { outcome: 'pending' };"
                 "  var promise = %s;"
                 "  promise.then(function () { asked.outcome = 'registered'; },"
                 "               function () { asked.outcome = 'refused'; });"
                 "  return promise; };")
        # Where, what the browser does, whether the host has the worker, and
        # what came of the page's call.
        cases = [
            ("a browser that has no workers", "delete Navigator.prototype.serviceWorker;", True, None),
            ("a browser that refuses one", asked % "Promise.reject(new DOMException('no', 'SecurityError'))",
             True, "refused"),
            ("a host that lacks the worker", asked % "register.apply(this, arguments)", False, "refused"),
        ]
        for where, script, worker, outcome in cases:
            with self.subTest(where=where):
                added = self.cdp("Page.addScriptToEvaluateOnNewDocument", source=script)["identifier"]
                try:
                    if not worker:
                        with contextlib.suppress(FileNotFoundError):
                            os.remove(os.path.join(self.folder, WORKER))
                    self.open()
                    if outcome:
                        self.browser.wait_for("return window.vexaAsked && vexaAsked.outcome !== 'pending'",
                                              what="the page's call answered")
                        self.assertEqual(self.browser.run("return vexaAsked.outcome"), outcome)
                    time.sleep(0.3)
                    self.assertEqual(self.browser.title(), FIRST_CAPTION)
                    self.assertFalse(self.text("status").startswith("The game"), self.text("status"))
                    self.assertGreaterEqual(self.frame_count(), 20)
                    # The browser's own line for a missing file is the host's
                    # to mend; the page adds none.
                    problems = [entry for entry in self.browser.console() if entry[0] in ("SEVERE", "WARNING")
                                and not entry[1].startswith("network - ")]
                    self.assertEqual(problems, [])
                finally:
                    self.cdp("Page.removeScriptToEvaluateOnNewDocument", identifier=added)


if __name__ == "__main__":
    why = browser.unavailable()
    if why:
        print(f"skipped: {why}")
        sys.exit(77)
    unittest.main()
