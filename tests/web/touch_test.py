#!/usr/bin/env python3
"""The web page on phones and under fingers, in each browser engine (page.py
says how):

  Fit     on phones either way up, in a near-square window and on the
          desktop, the page fits the screen with the field as large as it
          allows, and its buttons
  Touch   fingers and the mouse's left button on the buttons hold the
          arrows, as the key table has them, wherever they went down and
          however often they slide off and on, and the buttons look pressed
          while they do; its other buttons hold none; nothing zooms or
          scrolls the page; a pointer racing over the buttons holds back no
          key
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import field  # noqa: E402
import fingers as touch  # noqa: E402
import vexa_harness  # noqa: E402
from page import FIRST_CAPTION, PHONES, PageTest  # noqa: E402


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
        self.show_as()

    def test_the_page_fits_each_screen(self):
        screens = [(name, width, height, scale, True) for name, width, height, scale in PHONES]
        # Near square either side of 11:10: in one column its height, beside
        # the column its width bounds the field.
        screens += [("near-square window", 800, 800, 1, False),
                    ("wider near-square window", 900, 800, 1, False), ("desktop", None, None, 1, False)]
        for name, width, height, scale, phone in screens:
            with self.subTest(screen=name):
                phone = self.show_as(width, height, scale, phone)
                self.open()
                facts = self.browser.run(FACTS)
                view_width, view_height = facts["viewport"]
                if width is not None:
                    self.assertEqual([view_width, view_height], [width, height])
                self.assertLessEqual(facts["reach"][0], view_width, "the page scrolls sideways")
                self.assertLessEqual(facts["reach"][1], view_height, "the page scrolls")
                canvas = facts["field"]
                self.assertTrue(inside(canvas, view_width, view_height),
                                f"the field {canvas} not wholly on the screen")
                self.assertGreaterEqual(canvas[2], 0.8 * min(view_width, view_height * 4 / 3),
                                        f"the field {canvas}")
                self.assertAlmostEqual(canvas[2] / canvas[3], 4 / 3, delta=0.01)
                self.assertEqual(facts["rendering"], "pixelated")
                for button, label in (("up", "Up"), ("down", "Down")):
                    box = facts[button]
                    self.assertIsNotNone(box, f"no {label} button")
                    self.assertGreaterEqual(min(box[2:]), 44, f"{label} is {box}")
                    self.assertTrue(inside(box, view_width, view_height),
                                    f"{label} {box} not wholly on the screen")
                    self.assertFalse(overlap(box, canvas), f"{label} {box} over the field {canvas}")
                    self.assertEqual(self.browser.accessible(button), (label, "button"))
                self.assertFalse(overlap(facts["up"], facts["down"]))
                # Beside the field on a screen wider than 11:10, below it on any other.
                up = facts["up"]
                beside, below = up[0] + up[2] <= canvas[0], up[1] >= canvas[1] + canvas[3]
                self.assertEqual((beside, below), (True, False) if view_width * 10 > view_height * 11
                                 else (False, True), f"the buttons {up} and the field {canvas}")
                self.assertTrue(inside(facts["score"], view_width, view_height))
                self.assertFalse(overlap(facts["score"], canvas))
                self.assertGreaterEqual(facts["scoreSize"], 16)
                self.assertEqual(self.text("score"), FIRST_CAPTION)
                self.assertEqual(self.text("status"), TOUCH_HELP if phone else KEYBOARD_HELP)


# Each script is a name, the wall the paddle is put against first, and its
# steps: when (at once, or "midway", once the paddle is on its way from the
# last wall it was at, which it must leave), what a finger or the mouse (its
# left button "mouse", its others "right" and "middle") does, where, and
# then where the paddle goes: to a wall, or nowhere ("still", clear of the
# walls, from two frames after the step on). Last, the arrows' presses (+)
# and releases (-) the page sent, in order.
SCRIPTS = [
    ("hold Up", field.PADDLE_Y_MAX, [("now", "down", "a", "Up", 0), ("now", "up", "a", None, None)], "+Up -Up"),
    ("hold Down", 0, [("now", "down", "a", "Down", field.PADDLE_Y_MAX), ("now", "up", "a", None, None)],
     "+Down -Down"),
    ("release", field.PADDLE_Y_MAX, [("now", "down", "a", "Up", None), ("midway", "up", "a", None, "still")],
     "+Up -Up"),
    ("two fingers, Up first", field.PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("midway", "down", "b", "Down", 0),
      ("now", "up", "a", None, None), ("midway", "up", "b", None, "still")],
     "+Up +Down -Up -Down"),
    ("two fingers, Down first", 0,
     [("now", "down", "a", "Down", None), ("midway", "down", "b", "Up", field.PADDLE_Y_MAX),
      ("now", "up", "a", None, None), ("midway", "up", "b", None, "still")],
     "+Down +Up -Down -Up"),
    ("two fingers on one button", field.PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("now", "down", "b", "Up", None), ("midway", "up", "a", None, 0),
      ("now", "up", "b", None, None)],
     "+Up -Up"),
    ("slide Up to Down", field.PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("midway", "move", "a", "Down", field.PADDLE_Y_MAX),
      ("now", "up", "a", None, None)],
     "+Up -Up +Down -Down"),
    ("slide off Up", field.PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("midway", "move", "a", "off", "still"),
      ("now", "up", "a", None, None)],
     "+Up -Up"),
    ("slide off Down", 0,
     [("now", "down", "a", "Down", None), ("midway", "move", "a", "off", "still"),
      ("now", "up", "a", None, None)],
     "+Down -Down"),
    ("slide off Up and back", field.PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("midway", "move", "a", "off", "still"),
      ("now", "move", "a", "Up", 0), ("now", "up", "a", None, None)],
     "+Up -Up +Up -Up"),
    ("down between the buttons, then onto Down", 0,
     [("now", "down", "a", "between", None), ("now", "move", "a", "Down", field.PADDLE_Y_MAX),
      ("now", "up", "a", None, None)],
     "+Down -Down"),
    ("cancel", field.PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("midway", "cancel", None, None, "still")],
     "+Up -Up"),
    ("a finger jittering on Up", field.PADDLE_Y_MAX,
     [("now", "down", "a", "Up", None), ("now", "move", "a", "Up nudged", None),
      ("now", "move", "a", "Up", None), ("now", "move", "a", "Up nudged", 0), ("now", "up", "a", None, None)],
     "+Up -Up"),
] + [
    # Two fingers spread apart, as for a zoom, wherever they start.
    (f"pinch on {what}", field.PADDLE_Y_MAX,
     [("now", "down", "a", f"{where}-left", None), ("now", "down", "b", f"{where}-right", None),
      ("now", "move", "a", f"{where}-near", None), ("now", "move", "b", f"{where}-far", None),
      ("now", "up", "a", None, None), ("now", "up", "b", None, None)],
     "")
    for where, what in (("field", "the field"), ("score", "the score"), ("status", "the help line"),
                        ("margin", "the margin above the score"))
]
MOUSE_SCRIPTS = [
    ("hold Up", field.PADDLE_Y_MAX, [("now", "down", "mouse", "Up", 0), ("now", "up", "mouse", None, None)],
     "+Up -Up"),
    ("release", field.PADDLE_Y_MAX,
     [("now", "down", "mouse", "Up", None), ("midway", "up", "mouse", None, "still")], "+Up -Up"),
    ("slide Up to Down and off", field.PADDLE_Y_MAX,
     [("now", "down", "mouse", "Up", None), ("midway", "move", "mouse", "Down", field.PADDLE_Y_MAX),
      ("now", "move", "mouse", "off", None), ("now", "up", "mouse", None, None)],
     "+Up -Up +Down -Down"),
    ("drag off Up", field.PADDLE_Y_MAX,
     [("now", "down", "mouse", "Up", None), ("midway", "move", "mouse", "off", "still"),
      ("now", "up", "mouse", None, None)],
     "+Up -Up"),
    ("drag off Up and back", field.PADDLE_Y_MAX,
     [("now", "down", "mouse", "Up", None), ("midway", "move", "mouse", "off", "still"),
      ("now", "move", "mouse", "Up", 0), ("now", "up", "mouse", None, None)],
     "+Up -Up +Up -Up"),
    ("down between the buttons, then onto Down", 0,
     [("now", "down", "mouse", "between", None), ("now", "move", "mouse", "Down", field.PADDLE_Y_MAX),
      ("now", "up", "mouse", None, None)],
     "+Down -Down"),
    # Only the primary button presses, as on any control of a page.
    ("a right click on Up", field.PADDLE_Y_MAX,
     [("now", "down", "right", "Up", None), ("now", "up", "right", None, None)], ""),
    ("a middle click on Up", field.PADDLE_Y_MAX,
     [("now", "down", "middle", "Up", None), ("now", "up", "middle", None, None)], ""),
    # The left button let go while the right is still down: no pointerup.
    ("chord", field.PADDLE_Y_MAX,
     [("now", "down", "mouse", "Up", None), ("now", "down", "right", None, None),
      ("midway", "up", "mouse", None, "still"), ("now", "up", "right", None, None)],
     "+Up -Up"),
]
MOUSE_BUTTONS = {"mouse": "left", "right": "right", "middle": "middle"}


class Touch(PageTest):
    def tearDown(self):
        self.show_as()

    def point(self, where):
        """The middle of a button, or a point a little from it ("Up
        nudged"), the middle of the gap between the two, a point clear of
        the buttons and the field, or points across an element or the
        margin above the score for a pinch, in CSS px."""
        if where in ("Up", "Down", "Up nudged"):
            left, top, width, height = self.rect(where.split()[0].lower())
            nudge = (6, 4) if where.endswith("nudged") else (0, 0)
            return left + width / 2 + nudge[0], top + height / 2 + nudge[1]
        if where == "between":
            (up_x, up_y), (down_x, down_y) = self.point("Up"), self.point("Down")
            return (up_x + down_x) / 2, (up_y + down_y) / 2
        if where == "off":
            return 2, 2
        element, place = where.split("-")
        if element == "margin":
            left, top, width, height = 0, 0, self.browser.run("return innerWidth"), self.rect("score")[1]
        else:
            left, top, width, height = self.rect(element)
        across = {"near": 0.1, "left": 0.4, "right": 0.6, "far": 0.9}[place]
        return left + width * across, top + height / 2

    def play(self, name, wall, steps, pressed, fingers):
        self.paddle_to(wall)
        before = self.browser.run("return vexaRecord.keys.length")

        def do(step):
            action, finger, where = step
            args = self.point(where) if where else ()
            if finger in MOUSE_BUTTONS:
                self.browser.mouse(action, *args, button=MOUSE_BUTTONS[finger])
                if action != "move":
                    getattr(self.mouse_down, "add" if action == "down" else "discard")(finger)
            elif action == "cancel":
                self.needs("cancel")
                fingers.cancel()
            else:
                getattr(fingers, action)(finger, *args)
            return f"{action} {finger} {where or ''}"

        def looks(what):
            # Each button looks pressed while its key is held, and only then.
            held = self.browser.run(f"var held = {{}}; vexaRecord.keys.slice({before}).forEach(function (k) {{"
                                    "  held[k.key.slice(5)] = k.type === 'keydown'; });"
                                    "return ['Up', 'Down'].filter(function (name) { return held[name]; })")
            self.assertEqual(self.pressed_looking(), held, f"the buttons that look pressed after {what}")

        self.play_steps(name, wall, [(when, (action, finger, where), then)
                                     for when, action, finger, where, then in steps], do, looks)
        sent = self.browser.run(f"return vexaRecord.keys.slice({before}).map(function (k) {{"
                                "  return (k.type === 'keydown' ? '+' : '-') + k.key.slice(5); })")
        self.assertEqual(" ".join(sent), pressed)
        self.assertEqual(self.browser.run("return [visualViewport.scale, scrollX, scrollY]"), [1, 0, 0],
                         f"zoomed or scrolled after {name!r}")

    def test_fingers_on_the_buttons_are_the_arrows(self):
        self.needs("touch")
        self.show_as(*PHONES[0][1:], phone=True)
        self.open()
        fingers = touch.Fingers(self.browser)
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
        self.needs("touch")
        self.show_as(*PHONES[0][1:], phone=True)
        self.open()
        stamps = [frame["t"] for frame in self.frames(5)]
        period = statistics.median(later - earlier for earlier, later in zip(stamps, stamps[1:]))
        fingers = touch.Fingers(self.browser)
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
        self.mouse_down = set()
        for name, wall, steps, pressed in MOUSE_SCRIPTS:
            with self.subTest(script=name):
                if steps[0][2] != "mouse":
                    # Begun with another button, which must be let go of
                    # for the scripts after it.
                    self.needs("buttons")
                try:
                    self.play(name, wall, steps, pressed, None)
                finally:
                    # A script cut short would hold its buttons in the next.
                    for finger in list(self.mouse_down):
                        self.browser.mouse("up", button=MOUSE_BUTTONS[finger])
                        self.mouse_down.discard(finger)

    def test_a_pointer_moving_over_the_buttons_delays_no_key(self):
        self.open()
        self.assert_no_key_held_back_by(BUTTON_FLOOD, "pointer moves", "the buttons")


# One pointer and mouse move over either button in turn, as a step of
# page.AT_RATE, with no button pressed; whether it is over that button.
BUTTON_FLOOD = """
var buttons = [document.getElementById("up"), document.getElementById("down")];
var i = n % 2, box = buttons[i].getBoundingClientRect();
// Clear of the rounded corners.
var x = box.left + 10 + n % (box.width - 20);
var y = box.top + 10 + (n * 7) % (box.height - 20);
var found = document.elementFromPoint(x, y);
var init = { bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, pointerId: 7,
             pointerType: "mouse" };
buttons[i].dispatchEvent(new PointerEvent("pointermove", init));
buttons[i].dispatchEvent(new MouseEvent("mousemove", init));
return Boolean(found && found.closest("button") === buttons[i]);
"""


if __name__ == "__main__":
    vexa_harness.run_browser_tests()
