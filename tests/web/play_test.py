#!/usr/bin/env python3
"""The game in its web page, in each browser engine (page.py says how):

  Page    it loads cleanly: no console error, the field, the title, the
          icon; the address's argument reaches the game
  Play    the arrows move the paddle and never scroll; the first point
          shows; q ends the game and the page offers a new one
  Timing  the frame rate, with the page's timers late in every frame too,
          and no frame sooner than the game's pace after a stall; the
          mouse or a finger racing over the canvas holds back no key, nor
          does what the browser queues as a hidden page is shown again
  Hidden  a hidden page takes no frame, keeps its score and lets go of every
          key and button held, as a blurred one does
"""
import functools
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import field  # noqa: E402
import fingers as touch  # noqa: E402
import page_scripts  # noqa: E402
import vexa_harness  # noqa: E402
from waits import until  # noqa: E402
from page import FIRST_CAPTION, LEFT_COLUMN_ROWS, PHONES, PIXELS, WEB, PageTest, layout, points_in  # noqa: E402


# Makes the page long enough to scroll and scrolls it 200 px, so that an
# arrow that scrolled it would show in either direction; returns scrollY.
TALL_PAGE = ("var tall = document.createElement('div'); tall.style.height = '300vh';"
             "document.body.append(tall); scrollTo(0, 200); return scrollY;")


class Page(PageTest):
    def test_it_loads_with_no_console_error_and_shows_the_field(self):
        self.open()
        # Nor is a keydown with no key one, as a browser's autofill sends.
        self.browser.run("document.body.dispatchEvent(new Event('keydown', { bubbles: true }))")
        self.assertEqual(self.problems(), [])
        self.assertEqual(self.browser.run("var c = document.getElementById('field');"
                                          "return [c.width, c.height]"), [field.WIDTH, field.HEIGHT])
        # Two paddles and a ball, everything else opaque black; the ball may
        # touch a paddle in a frame, so a few frames are looked at.
        seen = {}

        def whole():
            seen["pixels"] = self.browser.run(PIXELS)
            return seen["pixels"][0] == field.WHITE_PIXELS

        until(whole, 2, lambda: f"the two paddles and the ball apart: {seen['pixels']}")
        pixels = seen["pixels"]
        self.assertEqual(pixels, [field.WHITE_PIXELS, field.WIDTH * field.HEIGHT - field.WHITE_PIXELS, 0])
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
        server = self.serve(lacking)
        # No server puts the recorder into a page opened from the disk.
        index = os.path.join(lacking, "index.html")
        with open(index, encoding="utf-8") as page:
            recorded = page_scripts.inject(page.read(), [page_scripts.RECORDER])
        with open(index, "w", encoding="utf-8") as page:
            page.write(recorded)
        for where in ("file://" + os.path.abspath(index), server.url):
            with self.subTest(where=where):
                self.browser.open(where)
                self.browser.wait_for("return document.getElementById('status').textContent"
                                      ".indexOf('The game could not load') === 0",
                                      what="the failure said")
                self.assertEqual(self.frame_count(), 0)
                # The page's own, with no game to take them, the arrows scroll nothing.
                self.assertEqual(self.browser.run(TALL_PAGE), 200)
                for key in ("ArrowDown", "ArrowUp"):
                    self.browser.key(key)
                    time.sleep(0.3)  # a browser scrolls smoothly, over some frames
                    self.assertEqual(self.browser.run("return scrollY"), 200, f"scrolled by {key}")

    def test_the_address_argument_reaches_the_game(self):
        # The first serve starts level with the computer's paddle, which then
        # gathers its first frame's speed downwards: it is drawn at its start
        # height + acceleration in the first frame.
        default = field.DEFAULT_ACCELERATION
        cases = [("", default), ("?12", 12), ("?0", default), ("?abc", default), ("?-4", -4), ("?7px", 7),
                 ("?%2012", 12), ("?%3Cb%3E9", default)]
        for query, acceleration in cases:
            with self.subTest(query=query):
                self.open(query, frames=1)
                first = layout(self.frames()[0])
                self.assertEqual(first["right"], (field.BALL_X_MAX, field.PADDLE_START_Y + acceleration))
                self.assertIsNone(self.browser.run("return document.querySelector('b')"))


class Play(PageTest):
    def test_the_arrows_move_the_paddle_to_the_walls_and_never_scroll_the_page(self):
        self.open()
        self.assertEqual(self.browser.run(TALL_PAGE), 200)
        walls = [("ArrowUp", 0), ("ArrowDown", field.PADDLE_Y_MAX)]
        for key, wall in walls:
            with self.subTest(wall=wall):
                self.browser.key(key, "down")
                self.wait_for_layout(lambda found: found.get("left") == (0, wall), f"the paddle at {wall}")
                time.sleep(0.2)
                rows = self.browser.run(LEFT_COLUMN_ROWS, field.PADDLE[0])
                self.browser.key(key, "up")
                self.assertEqual(rows, list(range(wall, wall + field.PADDLE[1])))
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
        self.assertEqual(link, self.url + "?12")
        # The click returns before the new page has replaced the ended one,
        # in Firefox: the new game is the page that was not marked.
        self.browser.run("window.vexaEnded = true; document.querySelector('#status a').click()")
        self.browser.wait_for("return !window.vexaEnded && window.vexaRecord && vexaRecord.frames.length >= 10",
                              what="a new game drawn")
        self.assertEqual(self.browser.title(), FIRST_CAPTION)
        self.assertEqual(layout(self.frames()[0])["right"], (field.BALL_X_MAX, field.PADDLE_START_Y + 12))


class Timing(PageTest):
    def tearDown(self):
        self.show_as()

    def test_the_page_draws_45_to_50_frames_a_second(self):
        self.open()
        self.assert_the_games_pace(4)

    def test_timers_firing_late_in_every_frame_keep_the_games_pace(self):
        # Each of the page's timers a fifth of a frame late, as WebKit 2.52's
        # are and any browser's may be on a busy phone: a page that waited a
        # plain frame after each frame's work would run a sixth slow.
        late_ms = field.FRAME_DELAY_MS // 5
        self.url = self.serve(scripts=[page_scripts.late_timers(late_ms)]).url
        self.open()
        waited = self.browser.run("return new Promise(function (done) {"
                                  " var asked = performance.now();"
                                  " setTimeout(function () { done(performance.now() - asked); }, 0); })")
        # Less a millisecond for a clock that some engines round.
        self.assertGreaterEqual(waited, late_ms - 1, "ms a timer of no delay took: the page's timers are not late")
        self.assert_the_games_pace(2)

    def test_after_a_stall_no_frame_comes_sooner_than_the_pace_allows(self):
        # The page's one thread held for 15 frames' time, as a long task, a
        # busy phone or a tab whose timers were throttled holds it.
        stall_ms, window_ms = 15 * field.FRAME_DELAY_MS, 5 * field.FRAME_DELAY_MS
        self.open()
        self.browser.run(f"setTimeout(function () {{ var start = performance.now();"
                         f" while (performance.now() - start < {stall_ms}) {{}}"
                         f" window.vexaStall = performance.now(); }}, 0);")
        self.browser.wait_for(f"var frames = vexaRecord.frames; return window.vexaStall && frames.length"
                              f" && frames[frames.length - 1].t >= vexaStall + {window_ms + field.FRAME_DELAY_MS}",
                              what="frames drawn after the stall")
        end = self.browser.run("return vexaStall")
        drawn = [round(frame["t"] - end, 1) for frame in self.frames() if end <= frame["t"] < end + window_ms]
        # The ball takes a step a frame, so the frames a player sees in the
        # next 5 frames' time are the steps it takes: 5, or 6 with the
        # clocks' rounding at the window's end. A page that ran the 15
        # frames it missed back to back would show the ball racing 15 steps
        # in a blink after every stall, where a player sees a short halt.
        self.assertLessEqual(len(drawn), window_ms // field.FRAME_DELAY_MS + 1,
                             f"frames in the {window_ms} ms after a {stall_ms} ms stall, at ms {drawn}")

    def test_a_pointer_moving_over_the_canvas_delays_no_key(self):
        self.open()
        # Mouse moves over the canvas, as many as a gaming mouse sends, for
        # as long as the test runs: a page that let them reach the game would
        # queue some twenty for every frame it draws.
        self.assert_no_key_held_back_by(FLOOD, "mouse moves", "the canvas")

    def test_a_finger_sliding_over_the_field_delays_no_key(self):
        # emscripten's SDL would queue a motion and a touch event for each
        # of the finger's moves that reached the canvas.
        self.needs("phone")
        self.show_as(*PHONES[0][1:], phone=True)
        self.open()
        self.assert_no_key_held_back_by(FINGER_FLOOD, "finger moves", "the canvas")

    def assert_the_games_pace(self, seconds):
        """The page's frames, drawn for seconds once the page has started,
        come at the game's pace."""
        time.sleep(seconds)
        stamps = [frame["t"] for frame in self.frames(10)]
        # The page waits for each frame's own moment, so a frame that a busy
        # machine held up is followed by a shorter one, and the middle gap
        # between frames is the game's own pace.
        gaps = sorted(later - earlier for earlier, later in zip(stamps, stamps[1:]))
        rate = 1000 / gaps[len(gaps) // 2]
        pace = 1000 / field.FRAME_DELAY_MS
        # The game steps once a frame, so its pace is the ball's speed. At
        # its pace it plays as on the desktop; a tenth slower, a player who
        # knows the game sees it in the ball (a page whose timers fire late
        # in every frame, unless it makes up for it, ran a sixth slow), and
        # a page whose frames halve fails by far. Above the pace, with half
        # a frame a second to spare for the clocks' rounding, something else
        # sets it: a display's 60, a game too fast.
        self.assertGreaterEqual(rate, 0.9 * pace, "frames a second")
        self.assertLessEqual(rate, pace + 0.5, "frames a second")

    def test_a_key_pressed_as_the_page_is_shown_again_answers_at_once(self):
        # The Down arrow held as the page goes and let go behind it, where the
        # page hears nothing: what the browser queued meanwhile must not
        # stand before the next key once the page is back.
        self.needs("hide")
        self.open()
        self.paddle_to(0)
        down = "ArrowDown"
        self.browser.key(down, "down")
        self.wait_for_layout(lambda found: found["left"][1] > 0, "the paddle on its way")
        self.browser.hide()
        self.browser.key(down, "up")  # in the tab in front
        time.sleep(0.5)
        self.browser.show()
        delay = self.arrow_delay("ArrowUp")
        self.assertTrue(delay is not None and delay <= field.ANSWER_FRAMES,
                        f"frames from the key to the paddle's move: {delay}")


class Hidden(PageTest):
    def tearDown(self):
        self.show_as()

    def test_a_hidden_page_takes_no_frame_and_lets_go_of_what_was_held(self):
        # Whatever was held when the page was hidden, with the paddle on its
        # way down: once the page is back the paddle stays where it was.
        self.needs("hide")
        holds = [("the Down arrow", None), ("a finger on Down", PHONES[0][1:]), ("the mouse on Down", None)]
        for hold, phone in holds:
            with self.subTest(hold=hold):
                if phone:
                    self.needs("touch")
                self.show_as(*(phone or (None, None)), phone=bool(phone))
                self.open()
                self.paddle_to(0)
                before = self.browser.run("return vexaRecord.keys.length")
                fingers = phone and touch.Fingers(self.browser)
                if hold == "the Down arrow":
                    self.browser.key("ArrowDown", "down")
                    release = functools.partial(self.browser.key, "ArrowDown", "up")
                else:
                    left, top, width, height = self.rect("down")
                    middle = (left + width / 2, top + height / 2)
                    if phone:
                        fingers.down("a", *middle)
                        release = functools.partial(fingers.up, "a")
                    else:
                        self.browser.mouse("down", *middle)
                        release = functools.partial(self.browser.mouse, "up", *middle)
                try:
                    self.hidden_while_held()
                finally:
                    # Held or not, let go, so that the next hold starts clean.
                    release()
                sent = self.browser.run(f"return vexaRecord.keys.slice({before})"
                                        ".map(function (k) { return k.type + ' ' + k.key; })")
                self.assertEqual(sent[:1], ["keydown ArrowDown"])
                if hold != "the Down arrow":
                    self.assertEqual(sent, ["keydown ArrowDown", "keyup ArrowDown"])

    def test_a_button_held_as_the_page_is_hidden_or_blurred_is_let_go_and_pressed_anew(self):
        # Each of the two ways on its own: hidden with no focus to lose (the
        # browser's blur kept from the page), and blurred while shown, as
        # the browser would send it (headless, every page keeps the focus).
        # The finger stays on Down throughout, then is lifted and put back.
        self.needs("hide")
        self.needs("touch")
        self.show_as(*PHONES[0][1:], phone=True)
        fingers = touch.Fingers(self.browser)
        ways = [("hidden", "addEventListener('blur', function (event) { event.stopImmediatePropagation(); });"),
                ("blurred", None)]
        for way, script in ways:
            with self.subTest(way=way):
                # Each way on a server of its own, whose pages no worker has kept yet.
                self.url = self.serve(scripts=[script] if script else []).url
                try:
                    self.open()
                    before = self.browser.run("return vexaRecord.keys.length")
                    left, top, width, height = self.rect("down")
                    fingers.down("a", left + width / 2, top + height / 2)
                    self.assertEqual(self.pressed_looking(), ["Down"])
                    if way == "hidden":
                        self.browser.hide()
                        time.sleep(0.3)
                        self.browser.show()
                    else:
                        self.browser.run("dispatchEvent(new FocusEvent('blur'))")
                    self.assertEqual(self.pressed_looking(), [], f"Down once {way}")
                    fingers.up("a")
                    fingers.down("a", left + width / 2, top + height / 2)
                    self.assertEqual(self.pressed_looking(), ["Down"], f"Down pressed again once {way}")
                    fingers.up("a")
                    self.assertEqual(self.pressed_looking(), [])
                finally:
                    for finger in list(fingers.points):
                        fingers.up(finger)
                sent = self.browser.run(f"return vexaRecord.keys.slice({before})"
                                        ".map(function (k) { return k.type + ' ' + k.key; })")
                self.assertEqual(sent, ["keydown ArrowDown", "keyup ArrowDown"] * 2)

    def hidden_while_held(self):
        """With the paddle on its way, the page hidden for some 50 frames and
        shown again: nothing moves while it is hidden, or after."""
        self.wait_for_layout(lambda found: found["left"][1] > 0, "the paddle on its way")
        (at_hiding, title), (at_showing, title_shown) = self.hidden_for(50)
        # A point may fall in a frame of the switch itself, but the score
        # neither goes back nor moves without a frame.
        points = points_in(title_shown) - points_in(title)
        self.assertTrue(0 <= points <= at_showing - at_hiding,
                        f"the score while hidden: {title!r}, then {title_shown!r} after "
                        f"{at_showing - at_hiding} frames")
        frames = self.frames(at_showing - 1)
        hidden_at = layout(frames[0])["left"][1]
        self.assertTrue(0 < hidden_at < field.PADDLE_Y_MAX, f"the paddle not on its way when hidden: {hidden_at}")
        places = [layout(frame)["left"][1] for frame in frames]
        self.assertEqual(places, [hidden_at] * len(places), "the paddle once shown")


# One move over the canvas, as a step of page.AT_RATE: the event that EVENT,
# put in by the floods below, makes at x, y; whether x, y is on the canvas.
CANVAS_FLOOD = """
var canvas = document.getElementById("field"), box = canvas.getBoundingClientRect();
var x = box.left + 1 + n % (box.width - 2), y = box.top + 1 + (n * 7) % (box.height - 2);
var on = document.elementFromPoint(x, y) === canvas;
canvas.dispatchEvent(EVENT);
return on;
"""
FLOOD = CANVAS_FLOOD.replace("EVENT", 'new MouseEvent("mousemove", { bubbles: true, cancelable: true, '
                             'view: window, clientX: x, clientY: y })')
# One finger, on the canvas throughout.
FINGER_FLOOD = CANVAS_FLOOD.replace("EVENT", 'new TouchEvent("touchmove", { bubbles: true, cancelable: true, '
                                    'view: window, touches: [new Touch({ identifier: 1, target: canvas, '
                                    'clientX: x, clientY: y })] })')


if __name__ == "__main__":
    vexa_harness.run_browser_tests()
