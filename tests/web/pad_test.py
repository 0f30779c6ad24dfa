#!/usr/bin/env python3
"""A gamepad in the web page, in each browser engine (page.py says how):

  Pad        the pad's d-pad and stick hold the arrows beside the keys, as
             the key table has them; a pad is taken whenever it comes, in
             any slot, and lets go when it goes or the page is hidden, when
             another still plugged in plays on; the help line tells how it
             plays; a frame that forbids pads plays without
  PadTiming  a noisy stick queues nothing and holds back neither a key nor
             the d-pad; the engine's list with no pad changes nothing and
             is not asked for while the browser announces no pad, and a pad
             that comes later is taken

The pad is the harness's (gamepad.Gamepad): navigator.getGamepads lists
what the engine lists with no pad, until the test plugs one in, and the
test pushes and lets go of it from outside the page, as a player would.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import field  # noqa: E402
import gamepad  # noqa: E402
import vexa_harness  # noqa: E402
from page import PHONES, WEB, PageTest, layout  # noqa: E402

PADDLE_Y_MAX = field.PADDLE_Y_MAX
UP, DOWN = gamepad.Gamepad.UP, gamepad.Gamepad.DOWN
# The stick's two edges, in SDL's units, as the manual page states them (a
# wrong constant in the game must not move the test with it), and where a
# browser's value lands among them: well beyond the press, between the two,
# inside the release.
PRESS, RELEASE = 16384, 8192
BEYOND = (PRESS + 32767) / 2 / 32768
BETWEEN = (PRESS + RELEASE) / 2 / 32768
INSIDE = RELEASE / 2 / 32768

# Each script is a name, the wall the paddle is put against first (with the
# arrow keys, the pad plugged into the first slot and at rest), and its
# steps: when (at once, or "midway", once the paddle is on its way from the
# last wall it was at), what is done, and where the paddle then goes: to a
# wall, or nowhere ("still", clear of the walls, from two frames after the
# step on). What is done: a d-pad button pushed (+) or let go (-), the
# stick's vertical set to a value, an arrow key down or up, a pad plugged
# into a slot, with the layout the browser gives it, or the pad in a slot
# (None: the first listed) unplugged. The d-pad and the stick are the first
# listed pad's.
SCRIPTS = [
    ("d-pad up", PADDLE_Y_MAX, [("now", "+", UP, 0), ("now", "-", UP, None)]),
    ("d-pad down", 0, [("now", "+", DOWN, PADDLE_Y_MAX), ("now", "-", DOWN, None)]),
    ("d-pad let go", PADDLE_Y_MAX, [("now", "+", UP, None), ("midway", "-", UP, "still")]),
    ("stick up", PADDLE_Y_MAX, [("now", "stick", -1.0, 0), ("now", "stick", 0.0, None)]),
    ("stick down", 0, [("now", "stick", 1.0, PADDLE_Y_MAX), ("now", "stick", 0.0, None)]),
    ("stick back to the centre", PADDLE_Y_MAX,
     [("now", "stick", -1.0, None), ("midway", "stick", 0.0, "still")]),
    # The stick's edges: a push beyond the press holds; back between the
    # edges it still holds, as far as the wall; inside the release it lets
    # go; between the edges again from rest it holds nothing.
    ("stick beyond, then between the edges", PADDLE_Y_MAX,
     [("now", "stick", -BEYOND, None), ("midway", "stick", -BETWEEN, 0), ("now", "stick", 0.0, None)]),
    ("stick inside the release, then between the edges", 0,
     [("now", "stick", BEYOND, None), ("midway", "stick", INSIDE, "still"),
      ("now", "stick", BETWEEN, "still"), ("now", "stick", 0.0, None)]),
    # Two sources of the same arrows: the first held decides, as with two keys.
    ("the Up key, then the pad down", PADDLE_Y_MAX,
     [("now", "key", ("ArrowUp", "down"), None), ("midway", "+", DOWN, 0),
      ("now", "key", ("ArrowUp", "up"), PADDLE_Y_MAX), ("now", "-", DOWN, None)]),
    ("the pad down, then the Up key", 0,
     [("now", "stick", BEYOND, None), ("midway", "key", ("ArrowUp", "down"), PADDLE_Y_MAX),
      ("now", "stick", 0.0, 0), ("now", "key", ("ArrowUp", "up"), None)]),
    ("the same arrow from the pad and a key", PADDLE_Y_MAX,
     [("now", "+", UP, None), ("now", "key", ("ArrowUp", "down"), None), ("midway", "-", UP, 0),
      ("now", "key", ("ArrowUp", "up"), None)]),
    # A pad that goes lets go; one that comes is taken, in whichever slot.
    ("unplugged while held", PADDLE_Y_MAX, [("now", "+", UP, None), ("midway", "unplug", None, "still")]),
    ("unplugged, then another pad in the third slot", PADDLE_Y_MAX,
     [("now", "unplug", None, None), ("now", "plug", (2, "standard"), None), ("now", "+", UP, 0),
      ("now", "-", UP, None)]),
    # Two plugged in, and the first unplugged: the other, which the browser
    # announced before and says no more of, plays on.
    ("unplugged, with a second pad still in", PADDLE_Y_MAX,
     [("now", "plug", (1, "standard"), None), ("now", "unplug", 0, None), ("now", "+", UP, 0),
      ("now", "-", UP, None)]),
    # A pad the browser knows no layout of: its stick is still the stick,
    # but its buttons 12 and 13 may be any of its buttons.
    ("a pad of unknown layout", PADDLE_Y_MAX,
     [("now", "plug", (0, ""), None), ("now", "stick", -1.0, None), ("midway", "+", UP, None),
      ("now", "stick", 0.0, "still"), ("now", "-", UP, None)]),
]
# One change of the stick, both axes, around centre (args[0], args[1] on
# either side of it), as a step of page.AT_RATE; the most joystick events
# seen in SDL's queue meanwhile, after each of the loop's turns.
NOISE = """
var pad = vexaPad.pad(), centre = args[0], spread = args[1];
pad.axes[0] = (n % 7 - 3) / 3 * spread;
pad.axes[1] = centre + (n % 5 - 2) / 2 * spread;
pad.timestamp = performance.now();
this.queued = this.queued || 0;
this.after = this.after || function () {
  var joystick = SDL.events.filter(function (e) { return /^joystick/.test(e.type); }).length;
  this.queued = Math.max(this.queued, joystick);
};
"""
PAD_HELP = {
    ("desktop", "standard"): "The pad's d-pad or left stick, or the arrows, move your paddle on the left; "
                             "q ends the game.",
    ("desktop", ""): "The pad, or the arrows, move your paddle on the left; q ends the game.",
    ("phone", "standard"): "The pad's d-pad or left stick, or the buttons, move your paddle on the left.",
}
KEYBOARD_HELP = "Up and down arrows move your paddle on the left; q ends the game."
TOUCH_HELP = "Hold the up or down button to move your paddle on the left."


class PadTest(PageTest):
    """A page test with the harness's pad in every page it opens."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.give_pads()

    @classmethod
    def give_pads(cls):
        cls.pad = gamepad.Gamepad(cls.browser, cls.server)

    def tearDown(self):
        self.show_as()

    def changed_at(self):
        """The frame count at the pad's last change."""
        return self.browser.run("return vexaPad.changes[vexaPad.changes.length - 1].frame")

    def step(self, action, argument):
        if action in "+-":
            self.pad.button(argument, action == "+")
        elif action == "stick":
            self.pad.axis(gamepad.Gamepad.STICK, argument)
        elif action == "key":
            self.browser.key(*argument)
        elif action == "unplug":
            self.pad.unplug(argument)
        else:
            self.pad.plug(*argument)

    def play(self, name, wall, steps):
        # One pad, whatever the script before left plugged in.
        self.pad.unplug_all()
        self.pad.plug(0)
        self.paddle_to(wall)

        def do(step):
            self.step(*step)
            return f"{step[0]} {step[1]}"

        # From the frame of the step's key, or of its change of the pad.
        self.play_steps(name, wall, [(when, (action, argument), then) for when, action, argument, then in steps],
                        do, still_from="return vexaRecord.keys.length > arguments[0]"
                        " ? vexaRecord.keys[vexaRecord.keys.length - 1].frame"
                        " : vexaPad.changes[vexaPad.changes.length - 1].frame")

    def pad_delays(self):
        """Frames from each of six pushes of the d-pad to the paddle's first move."""
        return [self.press_delay(lambda: self.pad.button(button, True), lambda: self.pad.button(button, False),
                                 self.changed_at)
                for button in (UP, DOWN) * 3]


class Pad(PadTest):
    def test_the_d_pad_and_the_stick_are_the_arrows(self):
        self.open()
        for name, wall, steps in SCRIPTS:
            with self.subTest(script=name):
                try:
                    self.play(name, wall, steps)
                finally:
                    for key in ("ArrowUp", "ArrowDown"):
                        self.browser.key(key, "up")

    def test_a_hidden_page_lets_go_of_the_pad(self):
        # The d-pad's Down held, the paddle on its way, and the page hidden
        # for some 75 frames of a page that played on. Once it is shown the
        # paddle follows the pad as it is then: let go meanwhile, it stays
        # where it was; still held, it goes on.
        self.needs("hide")
        for held, then in (("let go while hidden", "still"), ("held all along", PADDLE_Y_MAX)):
            with self.subTest(pad=held):
                self.open()
                self.pad.plug(0)
                self.paddle_to(0)
                self.pad.button(DOWN, True)
                self.wait_for_layout(lambda found: found["left"][1] > 0, "the paddle on its way")
                if then == "still":
                    # Let go at the moment the page is hidden, not after a
                    # while: a busy machine may take longer to hide it.
                    self.browser.run("document.addEventListener('visibilitychange', function () {"
                                     f"  if (document.hidden) vexaPad.button({DOWN}, false);"
                                     "}, { once: true });")
                _, (at_showing, _) = self.hidden_for(75)
                frames = self.frames(at_showing - 1)
                hidden_at = layout(frames[0])["left"][1]
                self.assertTrue(0 < hidden_at < PADDLE_Y_MAX,
                                f"the paddle not on its way when hidden: {hidden_at}")
                if then == "still":
                    self.assertTrue(self.browser.run("return vexaPad.changes[vexaPad.changes.length - 1].hidden"),
                                    "the pad let go while the page was hidden")
                    places = [layout(frame)["left"][1] for frame in frames]
                    self.assertEqual(places, [hidden_at] * len(places), "the paddle once shown")
                else:
                    self.wait_for_layout(lambda found: found.get("left") == (0, then),
                                         "the paddle at the bottom")
                    self.pad.button(DOWN, False)

    def test_the_help_line_tells_of_the_pad_while_there_is_one(self):
        # On each phone the longer line still leaves the page unscrolled.
        cases = [("desktop", None, "standard", KEYBOARD_HELP), ("desktop", None, "", KEYBOARD_HELP)]
        cases += [("phone", phone[1:], "standard", TOUCH_HELP) for phone in PHONES]
        for screen, phone, mapping, without in cases:
            with self.subTest(screen=phone or screen, mapping=mapping):
                if self.show_as(*(phone or (None, None)), phone=bool(phone)) != bool(phone):
                    # Shown in a window of the phone's size, the page has the mouse.
                    screen, without = "desktop", KEYBOARD_HELP
                self.open()
                self.assertEqual(self.text("status"), without)
                self.pad.plug(0, mapping)
                self.browser.wait_for(f"return document.getElementById('status').textContent === "
                                      f"{PAD_HELP[screen, mapping]!r}", timeout=2, what="the pad's help line")
                reach, viewport = self.browser.run("var root = document.documentElement;"
                                                   "return [[root.scrollWidth, root.scrollHeight],"
                                                   " [innerWidth, innerHeight]]")
                self.assertTrue(reach[0] <= viewport[0] and reach[1] <= viewport[1],
                                f"the page reaches {reach} in {viewport}")
                self.pad.unplug()
                self.browser.wait_for(f"return document.getElementById('status').textContent === "
                                      f"{without!r}", timeout=2, what="the help line without the pad")

    def test_a_frame_that_forbids_pads_plays_without_one(self):
        # A host's page that holds the game in a frame whose policy forbids
        # pads: the browser then refuses to list them, by an exception.
        self.pad.remove()
        self.addCleanup(self.give_pads)
        host = tempfile.mkdtemp(prefix="vexa-host-")
        self.addCleanup(shutil.rmtree, host)
        shutil.copytree(WEB, os.path.join(host, "vexa"))
        with open(os.path.join(host, "index.html"), "w", encoding="utf-8") as front:
            front.write('<!doctype html><title>A host</title><link rel="icon" href="vexa/sdl-vexa.svg">'
                        '<iframe id="game" src="vexa/" allow="gamepad \'none\'" width="800" height="600">'
                        '</iframe>')
        server = self.serve(host)
        self.browser.open(server.url)
        self.browser.enter_frame("game")
        self.addCleanup(self.browser.leave_frame)
        self.assertEqual(self.browser.run("try { Navigator.prototype.getGamepads.call(navigator); }"
                                          " catch (e) { return e.name; }"), "SecurityError")
        self.browser.wait_for("return window.vexaRecord && vexaRecord.frames.length >= 30",
                              what="30 frames drawn")
        self.assertEqual(self.text("status"), KEYBOARD_HELP)
        self.assertEqual(self.problems(), [])


# Key and pad delays mean little beside other browsers at work: these run alone.
class PadTiming(PadTest):
    def test_a_noisy_stick_queues_nothing_and_delays_no_key(self):
        # Around the centre it holds nothing, and neither the keys nor the
        # d-pad wait behind it; held beyond the press it holds the arrow.
        self.open()
        self.pad.plug(0)
        self.start_at_rate("vexaNoise", NOISE, 0.0, INSIDE / 2)
        delays = {"keys": self.arrow_delays(), "d-pad": self.pad_delays()}
        queued = self.browser.run("return vexaNoise.queued")
        self.stop_at_rate("vexaNoise", "the stick's changes")
        self.assertEqual(queued, 0, "joystick events in SDL's queue")
        for source, frames in delays.items():
            self.assertTrue(all(delay is not None and delay <= field.ANSWER_FRAMES for delay in frames),
                            f"frames from each push of the {source} to the paddle's move: {frames}")
        self.paddle_to(0)
        self.start_at_rate("vexaNoise", NOISE, (BEYOND + 1) / 2, (1 - BEYOND) / 2)
        self.wait_for_layout(lambda found: found.get("left") == (0, PADDLE_Y_MAX),
                             "the paddle at the bottom")
        queued = self.browser.run("return vexaNoise.queued")
        self.stop_at_rate("vexaNoise", "the stick's changes")
        self.assertEqual(queued, 0, "joystick events in SDL's queue")

    def test_the_list_with_no_pad_changes_nothing_and_a_late_pad_is_taken(self):
        self.open(frames=50)
        self.assertEqual(self.browser.run("return navigator.getGamepads()"), [None] * self.browser.empty_pad_slots)
        asked = self.browser.run("return vexaPad.asked")
        delays = self.arrow_delays()
        self.assertTrue(all(delay is not None and delay <= field.ANSWER_FRAMES for delay in delays),
                        f"frames from each key to the paddle's move: {delays}")
        # Asking for the pads is dear, and no pad has been announced.
        self.assertEqual(self.browser.run("return vexaPad.asked") - asked, 0,
                         "the page's calls of navigator.getGamepads while the keys were pressed")
        self.assertEqual(self.text("status"), KEYBOARD_HELP)
        self.assertEqual(self.problems(), [])
        self.paddle_to(0)
        self.pad.plug(1)
        self.pad.button(DOWN, True)
        self.wait_for_layout(lambda found: found.get("left") == (0, PADDLE_Y_MAX),
                             "the paddle at the bottom")
        self.pad.button(DOWN, False)
        # Once it has gone, and the game has seen so, the pads are not asked
        # for again.
        self.pad.unplug()
        seen = self.frame_count() + 3
        self.browser.wait_for(f"return vexaRecord.frames.length >= {seen}", what="3 frames after the unplugging")
        asked = self.browser.run("return vexaPad.asked")
        self.browser.wait_for(f"return vexaRecord.frames.length >= {seen + 25}", what="25 frames more")
        self.assertEqual(self.browser.run("return vexaPad.asked") - asked, 0,
                         "the page's calls of navigator.getGamepads in 25 frames after the pad went")


if __name__ == "__main__":
    vexa_harness.run_browser_tests()
